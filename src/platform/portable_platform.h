// The parts of the platform that standard C++ covers alike on every system: the clocks and the C
// library's words for an error number. Each system's platform
// derives from it and adds the console and files.
#pragma once

#include <chrono>
#include <string>

#include "platform/platform.h"

namespace balance {

// The failure an error number stands for, in the C library's words and with the number itself;
// ENOENT, EEXIST, EACCES, EPERM and EROFS also give their cause.
io_result failure_from_errno(int error);

class portable_platform : public platform {
 public:
  // The millisecond clock counts from here: the platform is made once, when the program starts.
  portable_platform() : started_(std::chrono::steady_clock::now()) {}

  std::int64_t clock_ms() override;
  std::int64_t calendar_seconds() override;

 private:
  std::chrono::steady_clock::time_point started_;
};

}  // namespace balance
