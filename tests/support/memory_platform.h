// A platform held in memory for tests: files are byte strings in a map, the console is a string,
// standard input is a string, and the clocks return what the test sets. A test can make any
// single file operation fail by its number (fail_operation) to check the failure paths.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace balance::testing {

class memory_platform final : public platform {
 public:
  std::map<std::string, std::string> files;  // path -> bytes on disk
  std::string console;                       // bytes written to the console, CR LF included
  std::string input;                         // what standard input holds
  std::size_t input_pos = 0;
  int key_waits = 0;
  std::int64_t clock_readings[2] = {0, 0};  // successive clock_ms() results; the last repeats
  int clock_calls = 0;
  std::int64_t calendar = 0;

  // File operations (open, read, write, close, remove) are numbered from 1 in the order they
  // happen; the one numbered fail_operation fails with reason "injected failure".
  int operations = 0;
  int fail_operation = 0;

  void write_console(std::string_view bytes) override;
  std::string read_token() override;
  void wait_for_key() override { ++key_waits; }
  std::int64_t clock_ms() override {
    const int index = clock_calls < 2 ? clock_calls : 1;
    ++clock_calls;
    return clock_readings[index];
  }
  std::int64_t calendar_seconds() override { return calendar; }

  open_result open_file(const std::string& path, open_mode mode) override;
  io_result remove_file(const std::string& path) override;

  // True when the next file operation is the one to fail; counts it.
  bool next_operation_fails() { return ++operations == fail_operation; }
};

}  // namespace balance::testing
