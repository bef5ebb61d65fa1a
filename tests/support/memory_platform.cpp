/*
 * Carries out file and console operations on strings and sets in memory instead of the disk.
 * Opening or creating a file checks its name against those sets, then hands out an object that
 * refers back to the platform and finds its bytes by path when it reads or writes. Numbered
 * operations go through record first, which counts and logs them and decides whether one fails,
 * throws or ends the run. Its result and then the interrupted flag must be looked at before a file
 * is touched, since record itself can set that flag.
 */
#include "support/memory_platform.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>

#include "common/run_file.h"
#include "platform/allocation_failure.h"
#include "platform/name_scanner.h"
#include "platform/text_bytes.h"

namespace balance::testing {

namespace {

constexpr char INJECTED[] = "injected failure";
// Failures as the C library reports them: its words and its error number.
const failure_reason NO_SUCH_FILE{"No such file or directory", ENOENT};
const failure_reason PERMISSION_DENIED{"Permission denied", EACCES};
const failure_reason FILE_EXISTS{"File exists", EEXIST};
const failure_reason IS_A_DIRECTORY{"Is a directory", EISDIR};
const failure_reason NAME_TOO_LONG{"File name too long", ENAMETOOLONG};

// Files are read and written from more than one thread when a report is converted while it is
// written: their operations take turns.
std::mutex file_lock;

// Keeps a reference to the platform, which must outlive it, and no copy of the bytes: two handles
// on one path see the same content. The file is known by its path alone, so a move is not
// followed.
class memory_file final : public raw_file {
 public:
  memory_file(memory_platform& owner, std::string path, bool created, int handle)
      : owner_(owner), path_(std::move(path)), created_(created), handle_(handle) {}

  io_result read(char* buffer, std::size_t size, std::size_t& got) override {
    // Taken before record, because record changes the operation counter and the log that all files
    // share.
    const std::lock_guard held(file_lock);
    got = 0;
    if (record(file_operation_kind::read)) return io_result::failure(INJECTED);
    if (owner_.dead()) return io_result::success();
    const std::string& bytes = owner_.files[path_];
    // A read gives the least of the space asked for, the bytes left and read_limit. With 10 bytes
    // on disk, a limit of 4 and a buffer of 8, successive reads give 4, 4, 2 and then 0, which is
    // a success with nothing got: the end of the file.
    if (pos_ < bytes.size()) got = std::min({size, bytes.size() - pos_, owner_.read_limit});
    std::copy_n(bytes.data() + pos_, got, buffer);
    pos_ += got;
    return io_result::success();
  }

  io_result write(const char* bytes, std::size_t size) override {
    const std::lock_guard held(file_lock);
    if (record(file_operation_kind::write)) return io_result::failure(INJECTED);
    if (owner_.dead()) return io_result::success();
    const std::string& prefix = owner_.failing_writes_prefix;
    // This failure is decided after record, so the logged operation is not marked as failed, and
    // none of the bytes are stored.
    if (!prefix.empty() && path_.starts_with(prefix)) return io_result::failure(INJECTED);
    // Writes go to the end of the file whatever pos_ is; only reads and rewind move pos_.
    owner_.files[path_].append(bytes, size);
    return io_result::success();
  }

  io_result rewind() override {
    if (record(file_operation_kind::rewind)) return io_result::failure(INJECTED);
    if (owner_.dead()) return io_result::success();
    pos_ = 0;
    return io_result::success();
  }

  io_result close() override {
    if (record(file_operation_kind::close)) return io_result::failure(INJECTED);
    return io_result::success();
  }

 private:
  bool record(file_operation_kind kind) {
    file_operation operation{kind, path_};
    operation.created = created_;
    operation.handle = handle_;
    return owner_.record(operation);
  }

  memory_platform& owner_;
  std::string path_;
  bool created_;
  int handle_;
  std::size_t pos_ = 0;
};

// No default case, so that a compiler can warn when a new kind has no name here; the "?" is for
// values outside the enumeration.
const char* kind_name(file_operation_kind kind) {
  switch (kind) {
    case file_operation_kind::open:
      return "open";
    case file_operation_kind::create:
      return "create";
    case file_operation_kind::read:
      return "read";
    case file_operation_kind::write:
      return "write";
    case file_operation_kind::rewind:
      return "rewind";
    case file_operation_kind::close:
      return "close";
    case file_operation_kind::remove:
      return "remove";
    case file_operation_kind::move:
      return "move";
    case file_operation_kind::space:
      return "space";
    case file_operation_kind::name_check:
      return "name check";
  }
  return "?";
}

// The directory of path as the map of directories names it: without its last separator, and a
// drive as "Y:".
std::string directory_of(const std::string& path) {
  const std::string directory = directory_part(path);
  // "sub/a" gives "sub" and "Y:a" gives "Y:", while a bare "a" gives the empty name of the current
  // directory.
  if (directory.empty() || directory.back() == ':') return directory;
  return directory.substr(0, directory.size() - 1);
}

open_result failed_open(failure_reason reason, io_cause cause = io_cause::other) {
  return open_result::failed(io_result::failure(std::move(reason), cause));
}

}  // namespace

std::string describe(int number, const file_operation& operation) {
  std::string text =
      std::to_string(number) + ": " + kind_name(operation.kind) + " " + operation.path;
  if (operation.kind == file_operation_kind::move) text += " to " + operation.target;
  if (operation.handle != 0) {
    text += " (handle " + std::to_string(operation.handle);
    text += operation.created ? ", created)" : ")";
  }
  if (operation.failed) text += ", failed";
  return text;
}

bool memory_platform::record(file_operation operation) {
  // Once interrupted, operations are neither counted nor logged, so both stay as they were at the
  // interruption.
  if (interrupted) return false;
  ++operations;
  // Numbers start at 1, so the default 0 of the three chosen operations matches none. The
  // interrupted operation is counted but not logged: with interrupt_operation 3, operations ends
  // at 3 and the log holds two entries.
  if (operations == interrupt_operation) {
    // What the interrupt handler does: the run's own files go, and the run ends.
    for (const std::string& path : owned) files.erase(path);
    owned.clear();
    interrupted = true;
    return false;
  }
  operation.failed = operations == fail_operation;
  log.push_back(operation);
  // The entry is already in the log when this throws, and the caller has not yet changed any file.
  if (operations == exhaust_memory_operation) {
    note_failed_allocation(EXHAUSTED_BYTES);
    throw std::bad_alloc();
  }
  return operation.failed;
}

bool memory_platform::exists(const std::string& path) const {
  return files.count(path) != 0 || directories.count(path) != 0 || special_files.count(path) != 0 ||
         dangling_links.count(path) != 0;
}

void memory_platform::write_console(std::string_view bytes, text_origin origin) {
  if (interrupted) return;
  append_crlf(console, bytes);
  // Kept as passed in, without the line end conversion that console gets.
  if (origin == text_origin::outside) console_outside.emplace_back(bytes);
}

void memory_platform::write_error(std::string_view bytes, text_origin) {
  if (!interrupted) append_crlf(error_output, bytes);
}

void memory_platform::write_progress(std::string_view text) {
  if (!interrupted && progress_terminal) progress.emplace_back(console.size(), text);
}

typed_name memory_platform::read_name() {
  name_scanner<char> scanner;
  scanner.take(input);
  return {scanner.word(), scanner.rest_ignored()};
}

open_result memory_platform::open_file(const std::string& path) {
  // An interruption makes record return false, so the flag is tested second; log.back() below is
  // this operation's entry only when neither holds.
  if (record({file_operation_kind::open, path}) || interrupted) return failed_open(INJECTED);
  if (special_files.count(path) != 0 || directories.count(path) != 0) {
    return failed_open("not a regular file", io_cause::not_regular);
  }
  if (dangling_links.count(path) != 0) return failed_open(NO_SUCH_FILE, io_cause::dangling);
  if (files.count(path) == 0) return failed_open(NO_SUCH_FILE, io_cause::missing);
  // The handle is filled in after the checks, so a refused open stays in the log with handle 0.
  log.back().handle = ++opens;
  return open_result::opened(std::make_unique<memory_file>(*this, path, false, opens));
}

open_result memory_platform::create_file(const std::string& path) {
  if (record({file_operation_kind::create, path}) || interrupted) return failed_open(INJECTED);
  const std::string directory = directory_of(path);
  // A missing directory is reported before a refusing one, and that before a name already taken;
  // the empty name needs no entry in directories.
  if (!directory.empty() && directories.count(directory) == 0) {
    return failed_open(NO_SUCH_FILE, io_cause::missing);
  }
  if (refusing_directories.count(directory) != 0) {
    return failed_open(PERMISSION_DENIED, io_cause::denied);
  }
  if (exists(path)) return failed_open(FILE_EXISTS, io_cause::exists);
  log.back().handle = ++opens;
  log.back().created = true;
  // Makes an empty entry, so the file exists before its first write; being in owned, it goes if
  // the run is interrupted.
  files[path];
  owned.insert(path);
  return open_result::opened(std::make_unique<memory_file>(*this, path, true, opens));
}

io_result memory_platform::remove_file(const std::string& path) {
  if (record({file_operation_kind::remove, path})) return io_result::failure(INJECTED);
  if (interrupted) return io_result::success();
  if (files.erase(path) == 0) return io_result::failure(NO_SUCH_FILE, io_cause::missing);
  owned.erase(path);
  return io_result::success();
}

io_result memory_platform::move_file(const std::string& from, const std::string& to, bool replace) {
  file_operation operation{file_operation_kind::move, from};
  operation.target = to;
  if (record(operation)) return io_result::failure(INJECTED);
  if (interrupted) return io_result::success();
  if (files.count(from) == 0) return io_result::failure(NO_SUCH_FILE, io_cause::missing);
  if (directories.count(to) != 0) return io_result::failure(IS_A_DIRECTORY);
  if (!replace && exists(to)) return io_result::failure("File exists", io_cause::exists);
  // A move onto a special file's name takes its place, so that the name opens as a regular file
  // afterwards.
  special_files.erase(to);
  files[to] = std::move(files[from]);
  files.erase(from);
  // The new name is not entered in owned, so an interruption after the move leaves the result in
  // place.
  owned.erase(from);
  return io_result::success();
}

// Not passed through record, so it has no number and cannot be made to fail by one. The file
// stays; it only stops being removed by an interruption.
io_result memory_platform::keep_file(const std::string& path) {
  if (interrupted) return io_result::success();
  // A file removed from outside meanwhile is no longer there to keep.
  if (files.count(path) == 0) return io_result::failure(NO_SUCH_FILE, io_cause::missing);
  owned.erase(path);
  return io_result::success();
}

// The parameter directories hides the member of that name and holds directories as directory_part
// gives them, with the separator. Files are walked once, in path order, so a directory given twice
// does not repeat its files.
std::vector<unheld_file> memory_platform::unheld_files(const std::vector<std::string>& directories,
                                                       bool (*wanted)(std::string_view name),
                                                       std::size_t start_bytes) {
  std::vector<unheld_file> found;
  if (interrupted) return found;
  const std::set<std::string> distinct(directories.begin(), directories.end());
  for (const auto& [path, bytes] : files) {
    const std::string directory = directory_part(path);
    if (distinct.count(directory) == 0 || owned.count(path) != 0 || held_files.count(path) != 0 ||
        !wanted(std::string_view(path).substr(directory.size()))) {
      continue;
    }
    found.push_back({path, bytes.size(), bytes.substr(0, start_bytes)});
  }
  return found;
}

space_result memory_platform::free_space(const std::string& path) {
  space_result result;
  if (record({file_operation_kind::space, path}) || interrupted) {
    result.error = io_result::failure(INJECTED);
    return result;
  }
  const std::string directory = directory_part(path);
  // A directory not listed in free_bytes shares the volume "": with only "" listed, files in two
  // directories report the same volume and the same free bytes.
  result.volume = free_bytes.count(directory) != 0 ? directory : "";
  result.free_bytes = free_bytes[result.volume];
  return result;
}

io_result memory_platform::check_new_name(const std::string& path) {
  if (record({file_operation_kind::name_check, path})) return io_result::failure(INJECTED);
  // Only the last part counts, and a name of exactly name_limit bytes passes: with 255, the 256th
  // byte is refused.
  if (path.size() - directory_part(path).size() > name_limit) {
    return io_result::failure(NAME_TOO_LONG);
  }
  if (directories.count(path) != 0) return io_result::failure(IS_A_DIRECTORY);
  // A read-only entry matters only while the file exists.
  if (read_only_files.count(path) != 0 && files.count(path) != 0) {
    return io_result::failure(PERMISSION_DENIED, io_cause::denied);
  }
  return io_result::success();
}

}  // namespace balance::testing
