#include "platform/portable_platform.h"

#include <ctime>

namespace balance {

std::int64_t portable_platform::clock_ms() {
  const auto elapsed = std::chrono::steady_clock::now() - started_;
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

std::int64_t portable_platform::calendar_seconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace balance
