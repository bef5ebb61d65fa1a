// The parts of the platform that standard C++ covers alike on every system: the clocks and binary
// files. Each system's platform derives from it and adds the console.
#pragma once

#include <chrono>

#include "platform/platform.h"

namespace balance {

class portable_platform : public platform {
 public:
  // The millisecond clock counts from here: the platform is made once, when the program starts.
  portable_platform() : started_(std::chrono::steady_clock::now()) {}

  std::int64_t clock_ms() override;
  std::int64_t calendar_seconds() override;
  open_result open_file(const std::string& path, open_mode mode) override;
  io_result remove_file(const std::string& path) override;

 private:
  std::chrono::steady_clock::time_point started_;
};

}  // namespace balance
