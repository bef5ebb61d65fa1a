// Runs the built program as a user would, for the end-to-end tests: in a given directory, with
// the given bytes on standard input (or none open at all), without a console keyboard (a new
// session without a controlling terminal on POSIX, a process detached from any console on
// Windows), so the final wait for a key returns at once, capturing standard output; on POSIX in
// the classic locale unless a test asks for another (see run_limits). One
// implementation per system (process.cpp for POSIX, process_windows.cpp). POSIX adds runs that a
// test steers while they work: started without waiting, stopped, signalled, and with a limit on the
// size of the files they write.
#pragma once

#include <string>
#include <vector>

#include "support/temporary_directory.h"

namespace balance::testing {

struct process_result {
  int exit_status = -1;      // -1 when it did not exit normally in time
  std::string output;        // standard output, byte for byte
  std::string error_output;  // standard error, byte for byte (a file, never a terminal)
  // The peak resident memory in KiB. On POSIX the count starts in the test process, which forks
  // the run, so it is never below the test's own resident size at that moment; on Windows it is
  // the run's own peak working set, sampled while it runs. 0 when it could not be measured.
  long max_rss_kb = 0;
  // The signal that ended it (POSIX; SIGKILL after a timeout), 0 when it exited or on Windows.
  int end_signal = 0;
};

// Runs BALANCE_EXECUTABLE in directory with input on standard input; kills it after
// timeout_seconds.
process_result run_balance(const std::string& directory, const std::string& input,
                           int timeout_seconds = 120);
// The same with standard input closed: the program finds no file descriptor 0.
process_result run_balance_input_closed(const std::string& directory, int timeout_seconds = 120);
// The same with these arguments after the program's name (UTF-8 on Windows, passed as Unicode).
process_result run_balance_with_arguments(const std::string& directory,
                                          const std::vector<std::string>& arguments,
                                          const std::string& input, int timeout_seconds = 120);

// Holds an existing file as a live run holds its own, for its lifetime: an exclusive lock
// (flock) on POSIX, a handle open for writing that shares no writing on Windows.
class file_held_as_live {
 public:
  explicit file_held_as_live(const std::string& path);
  file_held_as_live(const file_held_as_live&) = delete;
  file_held_as_live& operator=(const file_held_as_live&) = delete;
  ~file_held_as_live();

  bool held() const { return held_; }

 private:
  bool held_ = false;
  long long handle_ = -1;  // the descriptor on POSIX, the HANDLE's value on Windows
};

#if !defined(_WIN32)

// In a child before exec: makes fd its descriptor target, open across exec. When the test itself
// was started without standard input, a new descriptor may be 0 already and close-on-exec, which
// dup2 would leave set. False when that fails.
bool place_descriptor(int fd, int target);

// In a child before exec: starts program with the arguments after its name, and with environment
// (NAME=value strings) as its whole environment when that is given, else the test's; returns only
// when that fails.
void exec_with_arguments(const char* program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>* environment = nullptr);

// In a child before exec: gives the program its locale as LC_ALL, or with an empty name none of
// the locale variables at all (LC_ALL, LC_CTYPE and LANG unset).
void set_child_locale(const std::string& locale);

// In a child before exec: every signal with its default action and unblocked, whatever the test
// was started with (nohup, a background job), so that the program's own handling is what the
// tests see, and no core files (a run ended by SIGQUIT would leave one in its directory).
void start_signals_afresh();

// What a started run is given besides its input.
struct run_limits {
  // RLIMIT_FSIZE in bytes, set in the child before the program starts; -1 keeps the test's own.
  long long file_size = -1;
  // RLIMIT_AS in bytes, the most memory the run may map; -1 keeps the test's own.
  long long address_space = -1;
  // RLIMIT_STACK in bytes, the stack the system gives the run's first thread (ulimit -s); -1
  // keeps the test's own.
  long long stack = -1;
  // The run's whole environment (NAME=value strings) instead of the test's, when use_environment.
  // The stack limit holds the environment too, so a test of a small stack gives a small one.
  bool use_environment = false;
  std::vector<std::string> environment = {};
  // Standard output, or standard error, closed when the program starts; closed output is not
  // captured (the test's output is then empty).
  bool output_closed = false;
  bool error_closed = false;
  // Starts the run in a mount namespace of its own with an empty /dev, where the null device
  // cannot be opened (after its standard streams are set). Needs root; the run then exits 123
  // before the program starts when the system refuses.
  bool without_null_device = false;
  // The executable to start, when not the program built with the tests (BALANCE_EXECUTABLE).
  std::string program = {};
  // Starts the run as this user (and the group of the same number, no other groups); -1 keeps
  // the test's own. Needs the privilege to change user.
  int user = -1;
  // The arguments after the program's name.
  std::vector<std::string> arguments = {};
  // The locale the run is given as LC_ALL: the classic one, where standard output and error
  // (never a terminal here) get CP866 with CR LF whatever the test's own locale; empty: none set
  // at all (LC_ALL, LC_CTYPE and LANG unset).
  std::string locale = "C";
};

// A run of BALANCE_EXECUTABLE started in directory with input on standard input, as run_balance
// starts it, that the test steers while it works. Going away, it kills (SIGKILL) and reaps a run
// that has not been finished.
class started_run {
 public:
  started_run(const std::string& directory, const std::string& input,
              const run_limits& limits = {});
  // The same with input_fd as standard input (-1: none), which the run takes over: a pipe lets
  // the test hold runs at their prompt and release them together.
  started_run(const std::string& directory, int input_fd, const run_limits& limits = {});
  started_run(const started_run&) = delete;
  started_run& operator=(const started_run&) = delete;
  ~started_run();

  // The output so far, taking what the pipe holds now without waiting.
  const std::string& output_so_far();
  // True once the run has ended; its end is kept for finish.
  bool ended();
  // Stops the run with SIGSTOP and waits until it is stopped. False when it ended first.
  bool stop();
  // Sends signal_number to the run (a stopped run gets it when continued).
  void send(int signal_number);
  // Reads the output to its end and waits for the run to end, killing it after timeout_seconds.
  process_result finish(int timeout_seconds = 120);

 private:
  void take_end(int wait_status, long max_rss_kb);

  int pid_ = -1;
  int output_fd_ = -1;
  int error_fd_ = -1;  // the file that takes standard error
  bool reaped_ = false;
  process_result result_;
};

#endif

}  // namespace balance::testing
