// Runs the built program as a user would, for the end-to-end tests: in a given directory, with
// the given bytes on standard input (or none open at all), without a console keyboard (a new
// session without a controlling terminal on POSIX, a process detached from any console on
// Windows), so the final wait for a key returns at once, capturing standard output. One
// implementation per system (process.cpp for POSIX, process_windows.cpp), each with the few
// expectations that differ.
#pragma once

#include <string>

#include "support/temporary_directory.h"

namespace balance::testing {

struct process_result {
  int exit_status = -1;  // -1 when it did not exit normally in time
  std::string output;    // standard output, byte for byte
  // The peak resident memory in KiB. On POSIX the count starts in the test process, which forks
  // the run, so it is never below the test's own resident size at that moment; on Windows it is
  // the run's own peak working set, sampled while it runs. 0 when it could not be measured.
  long max_rss_kb = 0;
};

// Runs BALANCE_EXECUTABLE in directory with input on standard input; kills it after
// timeout_seconds.
process_result run_balance(const std::string& directory, const std::string& input,
                           int timeout_seconds = 120);
// The same with standard input closed: the program finds no file descriptor 0.
process_result run_balance_input_closed(const std::string& directory, int timeout_seconds = 120);

// What the end-to-end tests expect that differs from one system to another.
struct system_specifics {
  // The console after the prompt (UTF-8) when the final report's name, written "{name}" here, is
  // longer than the system accepts.
  const char* name_too_long;
};

const system_specifics& this_system();

}  // namespace balance::testing
