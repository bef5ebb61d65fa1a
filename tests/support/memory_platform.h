// A platform held in memory for tests: files are byte strings in a map, the console is a string,
// standard input is a string, and the clocks return what the test sets. Every file operation is
// numbered and logged with the file it concerns, and a test can make any single one of them fail
// by its number (fail_operation), or have the run interrupted just before it
// (interrupt_operation), as a signal would: the run's own files are removed, and from then on
// nothing the run does reaches the files or the console, as if the process had ended.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace balance::testing {

enum class file_operation_kind {
  open,    // an existing file, for reading
  create,  // a new file of the run's own
  read,
  write,
  rewind,
  close,
  remove,
  move,
  space,       // free_space
  name_check,  // check_new_name
};

// One file operation as the platform saw it.
struct file_operation {
  file_operation_kind kind = file_operation_kind::open;
  std::string path = {};
  std::string target = {};  // where a move goes
  bool created = false;     // read, write, rewind, close: on a file the run created
  int handle = 0;           // numbers the successful opens and creates from 1; 0 for the rest
  bool failed = false;
};

// For traces: "3: write outdos-000001 (handle 2, created), failed".
std::string describe(int number, const file_operation& operation);

class memory_platform : public platform {
 public:
  static constexpr std::uint64_t PLENTY = std::uint64_t{1} << 60;

  std::map<std::string, std::string> files;  // path -> bytes on disk
  // "sub" for files named "sub/...", a drive "Y:" for "Y:..."; "" always exists.
  std::set<std::string> directories;
  std::set<std::string> special_files;   // pipes and devices: open_file refuses them
  std::set<std::string> dangling_links;  // links to nothing: open_file fails with dangling
  // Directories, as in directories, in which create_file fails with io_cause::denied.
  std::set<std::string> refusing_directories;
  // Files, as in files, that are read-only: check_new_name refuses their names.
  std::set<std::string> read_only_files;
  std::set<std::string> owned;  // the run's own files, removed by an interrupt
  // Files, as in files, that another run holds as its own, or that are too young to tell:
  // unheld_files passes them over, as it does the run's own.
  std::set<std::string> held_files;
  std::string console;                       // bytes written to the console, CR LF included
  std::vector<std::string> console_outside;  // the pieces of it written as bytes from outside
  std::string error_output;                  // bytes written to standard error, CR LF included
  // Whether standard error is a terminal; the progress lines written there, each with the size
  // console had at the time, an empty line for erasing.
  bool progress_terminal = false;
  std::vector<std::pair<std::size_t, std::string>> progress;
  std::string input;  // what standard input holds
  int key_waits = 0;
  // Successive clock_ms() results; the last repeats.
  std::vector<std::int64_t> clock_readings = {0, 0};
  int clock_calls = 0;
  std::int64_t calendar = 0;
  std::uint64_t next_seed = 0;  // unique_seed() returns it and counts up
  // The most bytes one read returns, so that tests can deliver a file in small pieces.
  std::size_t read_limit = std::numeric_limits<std::size_t>::max();
  // Free bytes by directory (as directory_part gives it, "" for the current one); each directory
  // listed is a file system of its own, the others share that of "".
  std::map<std::string, std::uint64_t> free_bytes = {{"", PLENTY}};
  std::size_t name_limit = 255;  // the longest last part of a name
  // Writes to files whose paths begin with this fail with reason "injected failure", when it is
  // not empty: a way to fail one file's writes whatever their order among other files'.
  std::string failing_writes_prefix;

  // File operations (see file_operation_kind) are numbered from 1 in the order they happen; the
  // one numbered fail_operation fails with reason "injected failure", and the run is interrupted
  // just before the one numbered interrupt_operation. log[i] is operation i + 1.
  int operations = 0;
  int fail_operation = 0;
  int interrupt_operation = 0;
  bool interrupted = false;
  // The operation numbered exhaust_memory_operation throws std::bad_alloc, as the allocation of
  // EXHAUSTED_BYTES would that it records (platform/allocation_failure.h). Only for operations
  // that are not made while the run cleans up, which must not throw.
  int exhaust_memory_operation = 0;
  static constexpr std::size_t EXHAUSTED_BYTES = 12345678;
  std::vector<file_operation> log;
  int opens = 0;  // successful opens and creates so far: the handle of the latest

  void write_console(std::string_view bytes, text_origin origin) override;
  void write_error(std::string_view bytes, text_origin origin) override;
  bool shows_progress() override { return progress_terminal; }
  void write_progress(std::string_view text) override;
  typed_name read_name() override;
  void wait_for_key() override { ++key_waits; }
  std::int64_t clock_ms() override {
    const auto last = static_cast<int>(clock_readings.size()) - 1;
    const int index = clock_calls < last ? clock_calls : last;
    ++clock_calls;
    return clock_readings[static_cast<std::size_t>(index)];
  }
  std::int64_t calendar_seconds() override { return calendar; }
  std::uint64_t unique_seed() override { return next_seed++; }

  open_result open_file(const std::string& path) override;
  open_result create_file(const std::string& path) override;
  io_result remove_file(const std::string& path) override;
  io_result move_file(const std::string& from, const std::string& to, bool replace) override;
  io_result keep_file(const std::string& path) override;
  // The files of files in the directories, not held (owned or held_files); not numbered as an
  // operation, since its failure changes nothing.
  std::vector<unheld_file> unheld_files(const std::vector<std::string>& directories,
                                        bool (*wanted)(std::string_view name),
                                        std::size_t start_bytes) override;
  space_result free_space(const std::string& path) override;
  io_result check_new_name(const std::string& path) override;

  // Numbers and logs the next file operation; true when it is the one to fail. From the one to
  // be interrupted on, false and nothing logged: the caller then leaves the files alone (dead()).
  bool record(file_operation operation);
  bool dead() const { return interrupted; }
  // True when a file, a directory or something else has this name.
  bool exists(const std::string& path) const;
};

}  // namespace balance::testing
