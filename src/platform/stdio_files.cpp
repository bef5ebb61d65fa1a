/*
 * Opens, reads, writes, closes and removes files through C streams, turning each failure into a
 * result with the system's reason. An opened stream belongs to one file object, which closes it on
 * destruction unless close() already has. The calls clear errno first, so that a nonzero value
 * afterwards comes from the call itself; EIO stands in where the library sets none.
 */
#include "platform/stdio_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace balance {

namespace {

std::string system_reason(int error) { return std::strerror(error); }

class stdio_file final : public raw_file {
 public:
  explicit stdio_file(std::FILE* stream) : stream_(stream) {}
  ~stdio_file() override {
    if (stream_) std::fclose(stream_);
  }

  io_result read(char* buffer, std::size_t size, std::size_t& got) override {
    errno = 0;
    got = std::fread(buffer, 1, size, stream_);
    // Zero bytes without a stream error is the end of the file, a success. Bytes that arrive
    // before an error are also returned as a success.
    if (got == 0 && std::ferror(stream_))
      return io_result::failure(system_reason(errno ? errno : EIO));
    return io_result::success();
  }

  io_result write(const char* bytes, std::size_t size) override {
    errno = 0;
    if (std::fwrite(bytes, 1, size, stream_) != size) {
      return io_result::failure(system_reason(errno ? errno : EIO));
    }
    return io_result::success();
  }

  io_result close() override {
    errno = 0;
    const int result = std::fclose(stream_);
    // fclose ends the stream even when it fails, so the pointer is cleared before the result is
    // checked; otherwise the destructor would close it again.
    stream_ = nullptr;
    if (result != 0) return io_result::failure(system_reason(errno ? errno : EIO));
    return io_result::success();
  }

 private:
  std::FILE* stream_;
};

const char* stdio_mode(open_mode mode) {
  switch (mode) {
    case open_mode::read:
      return "rb";
    case open_mode::create:
      // Empties a file that already exists.
      return "wb";
    case open_mode::append:
      return "ab";
  }
  return "rb";
}

}  // namespace

open_result open_stdio_file(const std::string& path, open_mode mode) {
  open_result result;
  errno = 0;
  std::FILE* stream = std::fopen(path.c_str(), stdio_mode(mode));
  if (!stream) {
    const int error = errno ? errno : EIO;
    result.missing = error == ENOENT;
    result.reason = system_reason(error);
    return result;
  }
  // The text layer above buffers in large blocks; unbuffered here, a failed write is reported by
  // the write that failed rather than later by the close.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  result.file = std::make_unique<stdio_file>(stream);
  return result;
}

io_result remove_stdio_file(const std::string& path) {
  errno = 0;
  if (std::remove(path.c_str()) != 0) return io_result::failure(system_reason(errno ? errno : EIO));
  return io_result::success();
}

}  // namespace balance
