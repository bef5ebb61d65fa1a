// A platform held in memory for tests: files are byte strings in a map, the console is a string,
// standard input is a string, and the clocks return what the test sets. Every file operation is
// numbered and logged with the file it concerns, and a test can make any single one of them fail
// by its number (fail_operation) to check the failure paths.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace balance::testing {

enum class file_operation_kind { open, read, write, close, remove };

// One file operation as the platform saw it.
struct file_operation {
  file_operation_kind kind = file_operation_kind::open;
  std::string path;
  open_mode mode = open_mode::read;  // of the open that the operation belongs to (not for remove)
  int handle = 0;                    // numbers the successful opens from 1; 0 for a failed open
  bool failed = false;
};

// For traces: "3: write outdos (append, handle 2), failed".
std::string describe(int number, const file_operation& operation);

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
  // The most bytes one read returns, so that tests can deliver a file in small pieces.
  std::size_t read_limit = std::numeric_limits<std::size_t>::max();

  // File operations (open, read, write, close, remove) are numbered from 1 in the order they
  // happen; the one numbered fail_operation fails with reason "injected failure". log[i] is
  // operation i + 1.
  int operations = 0;
  int fail_operation = 0;
  std::vector<file_operation> log;
  int opens = 0;  // successful opens so far: the handle of the latest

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

  // Numbers and logs the next file operation; true when it is the one to fail.
  bool record(file_operation operation);
};

}  // namespace balance::testing
