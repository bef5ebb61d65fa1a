// Everything the program needs from the operating system: the console, the clocks and files.
// One implementation per system (platform_posix.cpp, platform_windows.cpp); files are plain binary
// files on both, and the text-file conventions (CR LF, 0x1A) are applied above this layer, so the
// bytes on disk are the same everywhere. Tests hand the program a fake to inject failures.
//
// Names of files are in the system's form: bytes on POSIX, UTF-8 on Windows; the typed name
// arrives in that form and every file call takes it so.
//
// Files the run makes are its own: create_file() makes a new file and never opens an existing
// name or follows a link. Until such a file is moved, removed or kept, an interrupt (Ctrl+C, a
// signal sent to end the process, a closed console) removes it before the process ends by that
// interrupt, and restores the terminal if the key wait has changed it. A file of the run's own is
// found in the directory it was made in even when that directory is renamed meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace balance {

// Why a file operation failed, where the caller acts on it.
enum class io_cause {
  other,
  missing,      // the file does not exist
  exists,       // a new name is taken already
  not_regular,  // a file to read is a directory, a pipe or a device
  denied,       // no permission, or a read-only file system or medium
  dangling,     // a file to read is a link to nothing (the link exists, its target does not)
};

// The system's explanation of a failure: its words (in the system's form of names), and, where the
// failure is one of the C library's error numbers, that number, so that the program can say it in
// its own words; 0 where the words are all there is.
struct failure_reason {
  std::string words;
  int error_number = 0;

  failure_reason() = default;
  failure_reason(std::string text, int number = 0) : words(std::move(text)), error_number(number) {}
  failure_reason(const char* text) : words(text) {}

  bool empty() const { return words.empty(); }
  friend bool operator==(const failure_reason& reason, std::string_view text) {
    return reason.words == text;
  }
  friend std::ostream& operator<<(std::ostream& out, const failure_reason& reason) {
    return out << reason.words;
  }
};

// The outcome of one file operation; reason is the system's explanation when ok is false.
struct io_result {
  bool ok = true;
  io_cause cause = io_cause::other;
  failure_reason reason;

  static io_result success() { return {}; }
  static io_result failure(failure_reason why, io_cause cause = io_cause::other) {
    return {false, cause, std::move(why)};
  }
};

// An open file. Destroying an open file closes it, ignoring errors; call close() to learn whether
// the close succeeded. Not copyable.
class raw_file {
 public:
  raw_file() = default;
  raw_file(const raw_file&) = delete;
  raw_file& operator=(const raw_file&) = delete;
  virtual ~raw_file() = default;

  // Reads up to size bytes into buffer; got is 0 at the end of the file.
  virtual io_result read(char* buffer, std::size_t size, std::size_t& got) = 0;
  // Writes all size bytes or fails.
  virtual io_result write(const char* bytes, std::size_t size) = 0;
  // Moves the position back to the start, so that what was written can be read.
  virtual io_result rewind() = 0;
  // Sets aside room on the disk for the next size bytes, where the system can, so that writing
  // them finds it ready; the file's size stays what is written, and room left unused is given
  // back by close(). Only a hint: where it cannot be done, the writes go as they would without it.
  virtual void reserve(std::uint64_t /*size*/) {}
  // Closes; after it the file accepts no more calls.
  virtual io_result close() = 0;
};

struct open_result {
  std::unique_ptr<raw_file> file;  // null when the open failed
  io_result error;                 // why it failed

  static open_result opened(std::unique_ptr<raw_file> file) { return {std::move(file), {}}; }
  static open_result failed(io_result why) { return {nullptr, std::move(why)}; }
};

// Where console bytes come from: the program's own texts (CP866), or text from outside the program
// (the typed name, paths, the system's reasons) in the system's form of names: bytes on POSIX,
// shown exactly as they are; UTF-8 on Windows, shown as its characters.
enum class text_origin { own, outside };

// The base name typed at the prompt: the first word of its line, and whether the line held more
// than white space after it (the rest, which is not used).
struct typed_name {
  std::string word;
  bool rest_ignored = false;
};

// A file that a run may have left behind: its path (the directory as it was given, then its
// name), its size, and its first bytes.
struct unheld_file {
  std::string path;
  std::uint64_t size = 0;
  std::string start;
};

// The free space of the file system that holds a file, and which file system that is.
struct space_result {
  io_result error;
  std::uint64_t free_bytes = 0;  // available to this process
  std::string volume;            // equal for two files on the same file system
};

class platform {
 public:
  virtual ~platform() = default;

  // Writes bytes to standard output and flushes. On POSIX, under a UTF-8 locale (a pipe or a file
  // too) and on a terminal under the classic locale, own text goes out as UTF-8 and each '\n' as
  // it is; otherwise own text goes out unchanged, text from outside in CP866 where it is UTF-8
  // that CP866 holds (else unchanged), and each '\n' as CR LF. On Windows each '\n' is CR LF; a
  // console shows the text as its characters (UTF-16), and a file or a pipe gets CP866, '?' for a
  // character of text from outside that CP866 cannot hold.
  virtual void write_console(std::string_view bytes, text_origin origin) = 0;
  // Writes bytes to standard error by the same rules, whatever that is (a terminal or not).
  virtual void write_error(std::string_view bytes, text_origin origin) = 0;
  // Whether standard error is a terminal or console, where a progress line can be shown.
  virtual bool shows_progress() = 0;
  // Shows own text, one short line, as the progress line on standard error in place of the one
  // before; empty text erases it. Does nothing unless shows_progress().
  virtual void write_progress(std::string_view text) = 0;
  // Reads the base name from standard input, in pieces, up to the end of the line that holds it
  // (see name_scanner.h): its first word, empty when the input ends first.
  virtual typed_name read_name() = 0;
  // Waits for one key press on the console keyboard itself (not standard input), without echo.
  // Returns at once when there is no console keyboard or reading it fails. On POSIX, once the key
  // is read, a terminal on standard output gets a line end, so that what follows starts a line.
  virtual void wait_for_key() = 0;
  // Whole milliseconds elapsed since the process started, from a steady clock.
  virtual std::int64_t clock_ms() = 0;
  // Whole seconds since 1970-01-01 00:00:00 UTC.
  virtual std::int64_t calendar_seconds() = 0;
  // A number that differs between runs, even between runs started at once: seeds the names of
  // the run's own files.
  virtual std::uint64_t unique_seed() = 0;

  // Opens an existing file for reading, following links. Fails with missing when nothing has the
  // name, with dangling when a link has it but leads nowhere, or with not_regular (without waiting
  // on a pipe or device) for anything but a regular file.
  virtual open_result open_file(const std::string& path) = 0;
  // Creates a new, empty file for writing and reading. Fails with exists when the name is taken
  // by anything, a link included; never opens an existing file. The file is the run's own, and
  // held as such until it is moved, removed or kept: another run's unheld_files passes it over.
  virtual open_result create_file(const std::string& path) = 0;
  // Removes a file of the run's own.
  virtual io_result remove_file(const std::string& path) = 0;
  // Gives a closed file of the run's own the name to, in the directory it was made in, which then
  // stays after the run. With replace, whatever to names is replaced (a link itself, never the
  // file it points to); without, fails with exists when to is taken. Fails when to's directory
  // is no longer the one the file was made in (renamed or removed meanwhile).
  virtual io_result move_file(const std::string& from, const std::string& to, bool replace) = 0;
  // Lets a file of the run's own stay after the run under its own name. Fails, and the file stays
  // the run's own, when path no longer leads to it (its directory renamed or removed meanwhile).
  virtual io_result keep_file(const std::string& path) = 0;
  // The regular files (not links) in each of directories ("" for the current one, else as
  // directory_part gives it; a directory given twice, under any names, is looked at once) whose
  // names wanted accepts, and that no run holds: a file of a live run's own is passed over (see
  // create_file), and so is one changed in the last few seconds (a run may have made it a moment
  // ago and not hold it yet) or one that cannot be opened for reading. Each comes with its first
  // start_bytes bytes, or all of a shorter one. A directory that cannot be read gives nothing.
  virtual std::vector<unheld_file> unheld_files(const std::vector<std::string>& directories,
                                                bool (*wanted)(std::string_view name),
                                                std::size_t start_bytes) = 0;
  // The free space where the existing file path lies.
  virtual space_result free_space(const std::string& path) = 0;
  // Whether the file system can give a file this name: fails (with the system's reason) when the
  // last part of the name is longer than its directory allows, or the name is a directory's, or a
  // read-only file's (by its attribute on Windows, by its mode on POSIX: no write permission for
  // anyone), whoever runs: opening that file for writing would be refused.
  virtual io_result check_new_name(const std::string& path) = 0;
};

// Makes sure that standard input, output and error are open, opening each closed one on the null
// device, so that no file the run opens later takes one of their numbers (and a report written
// there would get the console's text). False when one is closed and the null device cannot be
// opened: then the run must not open any file. Call before anything else.
bool open_standard_streams();

// The arguments after the program's name, in the system's form of names: argv's bytes on POSIX;
// on Windows the command line's own characters (argv, in the ANSI code page, may have lost
// some), as UTF-8.
std::vector<std::string> program_arguments(int argc, char** argv);

// Where the habits of the systems differ, as the system the program was built for has them.
struct system_habits {
  bool names_ignore_case = false;  // DATA.TXT and data.txt name one file (Windows)
  bool manual_page = true;         // the English help is a manual page, not README.txt beside it
};
system_habits this_system();

// The platform of the system the program was built for.
platform& system_platform();

}  // namespace balance
