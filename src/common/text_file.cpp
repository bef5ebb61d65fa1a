#include "common/text_file.h"

#include <cstring>

#include "platform/text_bytes.h"

namespace balance {

text_reader::text_reader(raw_file& file)
    : file_(file), buffer_(std::make_unique_for_overwrite<char[]>(TEXT_FILE_BUFFER_SIZE)) {}

// The raw byte `ahead` positions past the read position, refilling the buffer as needed; -1 at
// the end of the file or on a read error.
int text_reader::raw_peek(std::size_t ahead) {
  while (begin_ + ahead >= end_ && !end_of_file_) {
    // Keep the unread bytes, move them to the front and fill the rest.
    const std::size_t kept = end_ - begin_;
    for (std::size_t i = 0; i < kept; ++i) buffer_[i] = buffer_[begin_ + i];
    begin_ = 0;
    end_ = kept;
    std::size_t got = 0;
    io_result result = file_.read(buffer_.get() + end_, TEXT_FILE_BUFFER_SIZE - end_, got);
    if (!result.ok) {
      error_ = std::move(result);
      end_of_file_ = true;
    } else if (got == 0) {
      end_of_file_ = true;
    }
    end_ += got;
  }
  if (begin_ + ahead >= end_) return -1;
  return static_cast<unsigned char>(buffer_[begin_ + ahead]);
}

bool text_reader::take_prefix(std::string_view prefix) {
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (raw_peek(i) != static_cast<unsigned char>(prefix[i])) return false;
  }
  begin_ += prefix.size();
  has_next_ = false;
  return true;
}

void text_reader::fetch_next() {
  has_next_ = true;
  next_width_ = 0;
  next_ = raw_peek(0);
  if (next_ < 0 || next_ == END_OF_TEXT) {
    next_ = -1;
    return;
  }
  next_width_ = 1;
  if (next_ == '\r' && raw_peek(1) == '\n') {
    next_ = '\n';
    next_width_ = 2;
  }
}

void text_reader::consume() {
  begin_ += next_width_;
  has_next_ = false;
}

// Room for a full piece on top of what may wait unwritten, so that room() for up to a piece
// never needs a write first.
text_writer::text_writer(raw_file& file) : file_(file) { make_buffer(2 * piece_); }

void text_writer::make_buffer(std::size_t capacity) {
  buffer_ = large_vector<char>();  // the old one goes first, so that its memory can be reused
  buffer_ = large_vector<char>(capacity);
}

void text_writer::write(std::string_view text) {
  // Each byte becomes at most two, so half a piece always has room.
  while (!text.empty() && error_.ok) {
    const std::string_view piece = text.substr(0, TEXT_FILE_FIRST_PIECE / 2);
    char* const begin = room(2 * piece.size());
    commit(static_cast<std::size_t>(copy_with_crlf(piece, begin) - begin));
    text.remove_prefix(piece.size());
  }
}

char* text_writer::room(std::size_t size) {
  if (used_ + size > buffer_.size()) write_buffer();
  if (size > buffer_.size()) make_buffer(size);
  return buffer_.data() + used_;
}

void text_writer::commit(std::size_t used) {
  used_ += used;
  if (used_ >= piece_) write_buffer();
}

void text_writer::write_on_disk(std::string_view bytes) {
  if (bytes.size() < piece_ / 2) {
    char* const begin = room(bytes.size());
    std::memcpy(begin, bytes.data(), bytes.size());
    commit(bytes.size());
    return;
  }
  write_buffer();
  if (error_.ok) error_ = file_.write(bytes.data(), bytes.size());
  written_ += bytes.size();
  grow_piece();
}

void text_writer::write_buffer() {
  if (error_.ok && used_ > 0) error_ = file_.write(buffer_.data(), used_);
  written_ += used_;
  used_ = 0;
  grow_piece();
}

void text_writer::grow_piece() {
  if (text_writer_piece(written_) > piece_) {
    piece_ = text_writer_piece(written_);
    if (buffer_.size() < 2 * piece_) make_buffer(2 * piece_);
  }
}

io_result text_writer::flush() {
  write_buffer();
  return error_;
}

}  // namespace balance
