// Everything the program needs from the operating system: the console, the clocks and files.
// One implementation per system (platform_posix.cpp, platform_windows.cpp); files are plain binary
// files on both, and the text-file conventions (CR LF, 0x1A) are applied above this layer, so the
// bytes on disk are the same everywhere. Tests hand the program a fake to inject failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace balance {

// The outcome of one file operation; reason is the system's explanation when ok is false.
struct io_result {
  bool ok = true;
  std::string reason;

  static io_result success() { return {}; }
  static io_result failure(std::string why) { return {false, std::move(why)}; }
};

// A file opened in binary mode. Destroying an open file closes it, ignoring errors; call close()
// to learn whether the close succeeded. Not copyable.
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
  // Flushes and closes; after it the file accepts no more calls.
  virtual io_result close() = 0;
};

enum class open_mode {
  read,    // the file must exist
  create,  // created when missing, truncated to empty when present
  append,  // created when missing, every write goes to the end
};

struct open_result {
  std::unique_ptr<raw_file> file;  // null when the open failed
  bool missing = false;            // the open failed because the file does not exist
  std::string reason;              // the system's explanation of a failure
};

class platform {
 public:
  virtual ~platform() = default;

  // Writes bytes to the console unchanged except that each '\n' goes out as CR LF, and flushes.
  virtual void write_console(std::string_view bytes) = 0;
  // Reads one white-space-delimited token from standard input: skips space, \t, \n, \v, \f, \r,
  // then takes bytes up to the next white space, zero byte or end of input. Reads nothing more.
  // Empty when the input ends first.
  virtual std::string read_token() = 0;
  // Waits for one key press on the console keyboard itself (not standard input), without echo.
  // Returns at once when there is no console keyboard or reading it fails.
  virtual void wait_for_key() = 0;
  // Whole milliseconds elapsed since the process started, from a steady clock.
  virtual std::int64_t clock_ms() = 0;
  // Whole seconds since 1970-01-01 00:00:00 UTC.
  virtual std::int64_t calendar_seconds() = 0;

  virtual open_result open_file(const std::string& path, open_mode mode) = 0;
  virtual io_result remove_file(const std::string& path) = 0;
};

// The platform of the system the program was built for.
platform& system_platform();

}  // namespace balance
