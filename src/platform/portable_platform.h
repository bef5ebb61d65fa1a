// The parts of the platform that standard C++ covers alike on every system: the clocks, the
// assembly of the typed token and the C library's words for an error number. Each system's platform
// derives from it and adds the console and files.
#pragma once

#include <chrono>
#include <string>

#include "platform/platform.h"
#include "platform/text_bytes.h"

namespace balance {

// Assembles the base-name token from bytes that next_byte (bool(unsigned char&), false at the end
// of input) reads one at a time: skips white space (is_white_space), then takes bytes up to the
// next white space, a zero byte or the end of input. Reads nothing past the byte that ends the
// token.
template <typename NextByte>
std::string assemble_token(NextByte next_byte) {
  unsigned char c = 0;
  do {
    if (!next_byte(c)) return {};
  } while (is_white_space(c));
  std::string token;
  while (c != 0 && !is_white_space(c)) {
    token.push_back(static_cast<char>(c));
    if (!next_byte(c)) break;
  }
  return token;
}

// The failure an error number stands for, in the C library's words; ENOENT and EEXIST also give
// their cause.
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
