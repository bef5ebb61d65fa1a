#include "platform/portable_platform.h"

#include <ctime>

#include "platform/stdio_files.h"

namespace balance {

std::int64_t portable_platform::clock_ms() {
  const auto elapsed = std::chrono::steady_clock::now() - started_;
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

std::int64_t portable_platform::calendar_seconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

open_result portable_platform::open_file(const std::string& path, open_mode mode) {
  return open_stdio_file(path, mode);
}

io_result portable_platform::remove_file(const std::string& path) {
  return remove_stdio_file(path);
}

}  // namespace balance
