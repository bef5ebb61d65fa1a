// Text files as the program stores them, the same on every system: on writing, each '\n' goes to
// disk as CR LF; on reading, each CR LF comes back as '\n', a lone CR comes back unchanged, and a
// byte 0x1A ends the text. Both sides buffer, so single-byte calls stay cheap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/large_memory.h"
#include "platform/platform.h"

namespace balance {

// Text files are read and written in pieces of this many bytes: a reader asks its file for this
// many at a time, and a writer writes out what it holds once that reaches its piece size (and on
// flush()). System calls are expensive, so large files go in large pieces.
inline constexpr std::size_t TEXT_FILE_BUFFER_SIZE = 1024 * 1024;

// A writer's pieces are smaller at first: every page of a buffer touched for the first time
// costs a fault, and a file of a few megabytes would spend more on that than on its writes. Its
// first TEXT_FILE_SMALL_BYTES bytes go in pieces of TEXT_FILE_FIRST_PIECE bytes.
inline constexpr std::size_t TEXT_FILE_FIRST_PIECE = 64 * 1024;
inline constexpr std::uint64_t TEXT_FILE_SMALL_BYTES = 4 * 1024 * 1024;

// The piece size of a writer that has written out `written` bytes.
constexpr std::size_t text_writer_piece(std::uint64_t written) {
  return written < TEXT_FILE_SMALL_BYTES ? TEXT_FILE_FIRST_PIECE : TEXT_FILE_BUFFER_SIZE;
}

// The byte that ends the text of a file; what follows it is not read.
inline constexpr char END_OF_TEXT = 0x1A;

// Reads the text of an open file. Does not own the file.
class text_reader {
 public:
  explicit text_reader(raw_file& file);

  // The next byte of the text (0..255), or -1 when the text has ended: at 0x1A, at the end of
  // the file, or at a read error (then error() says why).
  int get() {
    const int c = peek();
    if (c >= 0) consume();
    return c;
  }
  // The next byte without taking it, or -1 as for get().
  int peek() {
    if (!has_next_) fetch_next();
    return next_;
  }
  // Takes prefix when the text goes on with exactly those bytes; true when it did.
  // REQUIRES: prefix holds no CR and no END_OF_TEXT, so its raw bytes are its text.
  bool take_prefix(std::string_view prefix);
  // The read error that ended the text; ok when it ended normally or has not ended.
  const io_result& error() const { return error_; }

 private:
  int raw_peek(std::size_t ahead);
  void fetch_next();
  void consume();

  raw_file& file_;
  std::unique_ptr<char[]> buffer_;  // not zeroed: a short file touches little of it
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool end_of_file_ = false;
  bool has_next_ = false;
  int next_ = -1;
  std::size_t next_width_ = 0;  // raw bytes that the next text byte stands for (2 for CR LF)
  io_result error_;
};

// Writes text to a file, gathered in a buffer and written in large pieces. Errors are sticky:
// after the first failed write nothing more is written and flush() reports that failure. Does
// not own the file: whoever opened it closes it, after flush().
class text_writer {
 public:
  explicit text_writer(raw_file& file);
  text_writer(const text_writer&) = delete;
  text_writer& operator=(const text_writer&) = delete;

  // Writes text with each '\n' as CR LF.
  void write(std::string_view text);
  // For callers that build bytes already in their on-disk form: room() gives space for up to
  // size bytes, and commit() stores the first `used` of them exactly as they were put there.
  // REQUIRES: commit(used) with used <= size follows each room(size) before any other call.
  char* room(std::size_t size);
  void commit(std::size_t used);
  // Stores bytes already in their on-disk form, as room() and commit() would; a run of them as
  // large as half a piece goes straight to the file, after what the buffer holds, without a copy.
  void write_on_disk(std::string_view bytes);
  // Writes out what the buffer holds. Returns the first failure of any write so far. Bytes not
  // flushed when the writer goes away are lost.
  io_result flush();
  bool ok() const { return error_.ok; }
  // Bytes taken so far, in their on-disk form, whether written out yet or not.
  std::uint64_t bytes_taken() const { return written_ + used_; }
  // How many bytes the writer now holds before it writes them out: text_writer_piece().
  std::size_t piece_size() const { return piece_; }

 private:
  void write_buffer();
  void grow_piece();
  void make_buffer(std::size_t capacity);

  raw_file& file_;
  large_vector<char> buffer_;  // not zeroed, and its pages in place at once
  std::size_t piece_ = TEXT_FILE_FIRST_PIECE;
  std::size_t used_ = 0;       // bytes of buffer_ waiting to be written
  std::uint64_t written_ = 0;  // bytes handed to the file before those
  io_result error_;
};

}  // namespace balance
