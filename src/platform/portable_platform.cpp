/*
 * Reports errno values as failures with a cause, and tells time by two independent clocks, steady
 * and calendar.
 */
#include "platform/portable_platform.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace balance {

// An unlisted number such as ENOSPC keeps the cause other.
io_result failure_from_errno(int error) {
  io_cause cause = io_cause::other;
  if (error == ENOENT) cause = io_cause::missing;
  if (error == EEXIST) cause = io_cause::exists;
  if (error == EACCES || error == EPERM || error == EROFS) cause = io_cause::denied;
  return io_result::failure({std::strerror(error), error}, cause);
}

// Setting the system clock does not disturb this count; fractions are dropped, so 1.9 ms gives 1.
std::int64_t portable_platform::clock_ms() {
  const auto elapsed = std::chrono::steady_clock::now() - started_;
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

// Can step backwards when the system clock is set; -1 if the time is unavailable.
std::int64_t portable_platform::calendar_seconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace balance
