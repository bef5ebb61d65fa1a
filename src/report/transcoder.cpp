#include "report/transcoder.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "platform/vector_unit.h"
#include "platform/worker_thread.h"

namespace balance {

namespace {

constexpr short LEFT_OUT = -1;

// The rules in the order they are tested; the ranges do not overlap. Above 0x7F only the Russian
// alphabet and the sign No. are kept, even where CP1251 has a character for another CP866 byte.
constexpr std::array<short, 256> make_cp866_to_cp1251() {
  std::array<short, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    short out = LEFT_OUT;  // shades, box drawing, blocks, Є є Ї ї Ў ў ° ∙ · √ ¤ ■, no-break space
    if (byte <= 0x7F) {
      out = static_cast<short>(byte);  // 1: ASCII unchanged
    } else if (byte <= 0xAF) {
      out = static_cast<short>(byte + 0x40);  // 2: А..Я, а..п
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      out = static_cast<short>(byte + 0x10);  // 3: р..я
    } else if (byte == 0xF0) {
      out = 0xA8;  // 4: Ё
    } else if (byte == 0xF1) {
      out = 0xB8;  // 5: ё
    } else if (byte == 0xFC) {
      out = 0xB9;  // 6: №
    }
    table[static_cast<std::size_t>(byte)] = out;
  }
  return table;
}

}  // namespace

constexpr std::array<short, 256> CP866_TO_CP1251 = make_cp866_to_cp1251();

namespace {

bool is_left_out(unsigned char byte) { return CP866_TO_CP1251[byte] == LEFT_OUT; }

#if defined(BALANCE_AVX2)
// Converts bytes in place, 32 at a time, as long as each of them turns into one byte: ASCII
// (unchanged), the Russian letters of the ranges 0x80..0xAF and 0xE0..0xEF,
// which shift by a constant, and Ё, ё and № by the table. Returns where it stopped: at the end of
// the last whole group, or at the start of a group with a lone LF, 0x1A or a left-out byte.
// after_cr says whether the byte before bytes[0] was a CR.
__attribute__((target("avx2"))) std::size_t convert_groups(char* bytes, std::size_t size,
                                                           bool after_cr) {
  const __m256i cr_byte = _mm256_set1_epi8('\r');
  const __m256i lf_byte = _mm256_set1_epi8('\n');
  const __m256i end_byte = _mm256_set1_epi8(END_OF_TEXT);
  const __m256i a_first = _mm256_set1_epi8(static_cast<char>(0x80));  // А..п: + 0x40
  const __m256i a_last = _mm256_set1_epi8(0x2F);
  const __m256i r_first = _mm256_set1_epi8(static_cast<char>(0xE0));  // р..я: + 0x10
  const __m256i r_last = _mm256_set1_epi8(0x0F);
  std::uint32_t carry = after_cr ? 1U : 0U;  // a CR just before the group
  std::size_t i = 0;
  for (; size - i >= 32; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
    const auto cr = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, cr_byte)));
    const auto lf = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf_byte)));
    const std::uint32_t lone_lf = lf & ~((cr << 1) | carry);
    const auto end =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, end_byte)));
    // Bytes within [first, first + last]: their offset from first is at most last.
    const __m256i a_offset = _mm256_sub_epi8(v, a_first);
    const __m256i a_to_p = _mm256_cmpeq_epi8(_mm256_min_epu8(a_offset, a_last), a_offset);
    const __m256i r_offset = _mm256_sub_epi8(v, r_first);
    const __m256i r_to_ya = _mm256_cmpeq_epi8(_mm256_min_epu8(r_offset, r_last), r_offset);
    // High bytes outside the two ranges: Ё, ё, № or left-out ones, none of them in the program's
    // own reports.
    const auto others = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_andnot_si256(_mm256_or_si256(a_to_p, r_to_ya), v)));
    if ((lone_lf | end | others) != 0) {
      if ((lone_lf | end) != 0) break;
      bool all_kept = true;
      for (std::uint32_t rest = others; rest != 0; rest &= rest - 1) {
        all_kept =
            all_kept && !is_left_out(static_cast<unsigned char>(bytes[i + std::countr_zero(rest)]));
      }
      if (!all_kept) break;
    }
    // Every group is stored, changed or not: a branch on whether it holds letters would be
    // mispredicted at every line of Russian text.
    __m256i converted = _mm256_add_epi8(v, _mm256_and_si256(a_to_p, _mm256_set1_epi8(0x40)));
    converted = _mm256_add_epi8(converted, _mm256_and_si256(r_to_ya, _mm256_set1_epi8(0x10)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), converted);
    for (std::uint32_t rest = others; rest != 0; rest &= rest - 1) {
      char& byte = bytes[i + std::countr_zero(rest)];
      byte = static_cast<char>(CP866_TO_CP1251[static_cast<unsigned char>(byte)]);
    }
    carry = cr >> 31;
  }
  return i;
}
#endif

// Turns raw bytes of the working report into raw bytes of the final report, by the table and the
// text-file rules: a CR LF pair stays CR LF, a lone LF gains a CR, a lone CR stays a CR, 0x1A ends
// the text. Only whether the last byte was a CR carries over, so a pair split between two pieces
// still counts. Most bytes become one byte each, in place; the program's own reports hold no
// others. A lone LF, a left-out byte or 0x1A ends the work in place, and the rest of the piece
// is converted byte by byte from a copy.
class report_converter {
 public:
  report_converter() = default;

  // Converts bytes[0, size) where they are and returns how many bytes of output they give, at
  // most 2 * size; true in ended when the text has ended (at 0x1A).
  // REQUIRES: bytes has room for 2 * size bytes.
  std::size_t convert(char* bytes, std::size_t size, bool& ended) {
    const std::size_t in_place = convert_in_place(bytes, size);
    if (in_place == size) return size;
    std::size_t rest = size - in_place;
    const void* end_of_text = std::memchr(bytes + in_place, END_OF_TEXT, rest);
    ended = end_of_text != nullptr;
    if (ended)
      rest = static_cast<std::size_t>(static_cast<const char*>(end_of_text) - bytes) - in_place;
    const std::string copy(bytes + in_place, rest);
    return in_place + convert_copy(copy.data(), rest, bytes + in_place);
  }

 private:
  // Converts the bytes that turn into one byte each, in place, up to the first that does not;
  // returns how many.
  std::size_t convert_in_place(char* bytes, std::size_t size) {
    std::size_t i = 0;
#if defined(BALANCE_AVX2)
    if (avx2_available()) {
      i = convert_groups(bytes, size, after_cr_);
      if (i > 0) after_cr_ = bytes[i - 1] == '\r';
    }
#endif
    for (; i < size; ++i) {
      if (!convert_one_in_place(bytes[i])) break;
    }
    return i;
  }

  // One byte in place; false, leaving it, when it does not turn into exactly one byte.
  bool convert_one_in_place(char& byte) {
    const auto value = static_cast<unsigned char>(byte);
    if ((value == '\n' && !after_cr_) || value == END_OF_TEXT || is_left_out(value)) return false;
    byte = static_cast<char>(CP866_TO_CP1251[value]);
    after_cr_ = value == '\r';
    return true;
  }

  // Converts in[0, size) into out, byte by byte; returns the bytes written, at most 2 * size.
  // REQUIRES: in holds no END_OF_TEXT.
  std::size_t convert_copy(const char* in, std::size_t size, char* out) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const auto byte = static_cast<unsigned char>(in[i]);
      out[written] = '\r';
      written += static_cast<std::size_t>(byte == '\n' && !after_cr_);
      const short converted = CP866_TO_CP1251[byte];
      out[written] = static_cast<char>(converted);
      written += static_cast<std::size_t>(converted != LEFT_OUT);
      after_cr_ = byte == '\r';
    }
    return written;
  }

  bool after_cr_ = false;
};

// Copies the text of the working report into writer: up to 0x1A, the end of the file or a read
// error, which it returns. Stops early once the writer fails. The report is read in pieces of the
// writer's piece size, each straight into the writer's buffer, converted there and written from
// there: memory stays the same whatever the size of the report, and the bytes are copied by
// nothing but the file reads and writes. Most of a piece is converted 32 bytes at a time where
// the processor can, the rest one byte at a time.
io_result copy_converted(raw_file& working, text_writer& writer) {
  report_converter converter;
  while (true) {
    const std::size_t size = writer.piece_size();
    char* const piece = writer.room(2 * size);  // may write out what the writer holds
    if (!writer.ok()) break;
    std::size_t got = 0;
    io_result read = working.read(piece, size, got);
    bool ended = false;
    writer.commit(converter.convert(piece, got, ended));
    if (!read.ok) return read;
    if (got == 0 || ended) break;
  }
  return io_result::success();
}

}  // namespace

status transcode_report(raw_file& working, const std::string& working_path,
                        text_writer& final_report) {
  io_result read = copy_converted(working, final_report);
  if (!read.ok) return status::file_failure(failure_kind::cannot_read, working_path, read.reason);
  return status::success();
}

// Two threads share the work. The filler copies each write, a chunk at a time, into a free one
// of a few buffers and converts it there, while the writer that called write() puts the same
// bytes in the working report; the final writer writes the filled buffers out in the order they
// were filled. The report's writer so only writes its own file, and waits only until the filler
// has taken its bytes or when every buffer is still to be written.
struct converting_file::conversion {
  static constexpr std::size_t CHUNK = TEXT_FILE_BUFFER_SIZE;
  static constexpr std::size_t SLOTS = 4;
  static constexpr std::size_t SLOT_BYTES = 2 * CHUNK;  // a chunk converted takes at most twice

  conversion(raw_file& final_report, std::unique_ptr<char[]> buffers)
      : final_report(final_report), buffers(std::move(buffers)) {}

  char* slot(std::size_t index) { return buffers.get() + index * SLOT_BYTES; }

  // Hands bytes[0, size) to the filler; taken() waits until it has copied them all.
  void hand_over(const char* bytes, std::size_t size) {
    const std::lock_guard held(lock);
    source = bytes;
    source_left = size;
    changed.notify_all();
  }
  void taken() {
    std::unique_lock held(lock);
    changed.wait(held, [&] { return source_left == 0; });
  }

  void stop() {
    {
      const std::lock_guard held(lock);
      stopping = true;
      changed.notify_all();
    }
    filler->join();
    if (writer) writer->join();
  }

  // The filler's body: each chunk handed over goes into the next free buffer, converted.
  void fill() {
    std::unique_lock held(lock);
    while (true) {
      changed.wait(held, [&] {
        return (source_left > 0 && filled < SLOTS) || (stopping && source_left == 0);
      });
      if (source_left == 0) break;  // stopping, with nothing handed over
      // The final writer only empties buffers, which leaves this one, the next free, where it is.
      const std::size_t at = (first + filled) % SLOTS;
      const char* const bytes = source;
      const std::size_t chunk = std::min(source_left, CHUNK);
      held.unlock();
      std::memcpy(slot(at), bytes, chunk);
      const std::size_t converted = convert(slot(at), chunk);
      held.lock();
      source += chunk;
      source_left -= chunk;
      if (converted > 0) {
        sizes[at] = converted;
        ++filled;
      }
      changed.notify_all();
    }
    filler_done = true;
    changed.notify_all();
  }

  // What the conversion throws (no memory for a piece with bytes of other kinds) ends it, and is
  // thrown again by finish() on the writer's side. Returns the bytes to write out.
  std::size_t convert(char* bytes, std::size_t size) {
    if (failed.load(std::memory_order_relaxed) || ended || thrown) return 0;
    try {
      return converter.convert(bytes, size, ended);
    } catch (...) {
      thrown = std::current_exception();
      return 0;
    }
  }

  // The final writer's body: writes out the filled buffers until the filler has ended and none
  // is left.
  void write_out() {
    std::unique_lock held(lock);
    while (true) {
      changed.wait(held, [&] { return filled > 0 || filler_done; });
      if (filled == 0) return;
      const std::size_t at = first;
      held.unlock();
      write_one(slot(at), sizes[at]);
      held.lock();
      first = (first + 1) % SLOTS;
      --filled;
      changed.notify_all();
    }
  }

  // A failed write, or what it throws (no memory), is kept for finish(); the rest is dropped.
  void write_one(const char* bytes, std::size_t size) {
    if (failed.load(std::memory_order_relaxed)) return;
    try {
      error = final_report.write(bytes, size);
    } catch (...) {
      write_thrown = std::current_exception();
    }
    if (!error.ok || write_thrown) failed.store(true, std::memory_order_relaxed);
  }

  // What either thread threw, to throw again on the writer's side.
  std::exception_ptr thrown_by_either() const { return thrown ? thrown : write_thrown; }

  raw_file& final_report;
  std::unique_ptr<char[]> buffers;  // SLOTS buffers of SLOT_BYTES
  std::size_t sizes[SLOTS] = {};
  report_converter converter;  // the filler's alone, as are ended and thrown until it is joined
  bool ended = false;          // the text ended at 0x1A: the rest is not converted
  std::exception_ptr thrown;
  io_result error;  // the final writer's alone until it is joined, as is write_thrown
  std::exception_ptr write_thrown;
  std::atomic<bool> failed{false};  // error is a failure: the filler stops converting
  std::optional<worker_thread> filler;
  std::optional<worker_thread> writer;

  std::mutex lock;
  std::condition_variable changed;
  const char* source = nullptr;  // what is handed over and not yet copied
  std::size_t source_left = 0;
  std::size_t first = 0;   // the oldest filled buffer
  std::size_t filled = 0;  // buffers filled and not yet written out
  bool stopping = false;
  bool filler_done = false;
};

converting_file::converting_file(raw_file& working) : working_(working) {}

converting_file::~converting_file() {
  if (started()) conversion_->stop();
}

bool converting_file::start(raw_file& final_report) {
  if (started() || written_ > 0) return false;
  std::unique_ptr<char[]> buffer(
      new (std::nothrow) char[conversion::SLOTS * conversion::SLOT_BYTES]);
  if (!buffer) return false;
  try {
    auto made = std::make_unique<conversion>(final_report, std::move(buffer));
    conversion* const shared = made.get();
    made->filler.emplace(start_worker_thread([shared] { shared->fill(); }));
    try {
      made->writer.emplace(start_worker_thread([shared] { shared->write_out(); }));
    } catch (...) {
      made->stop();
      throw;
    }
    conversion_ = std::move(made);
  } catch (const std::exception&) {  // no memory or no thread: converted afterwards
    return false;
  }
  return true;
}

bool converting_file::started() const { return conversion_ != nullptr; }

io_result converting_file::finish() {
  conversion_->stop();
  const std::unique_ptr<conversion> done = std::move(conversion_);
  if (const std::exception_ptr thrown = done->thrown_by_either()) std::rethrow_exception(thrown);
  return done->error;
}

io_result converting_file::read(char* buffer, std::size_t size, std::size_t& got) {
  return working_.read(buffer, size, got);
}

io_result converting_file::write(const char* bytes, std::size_t size) {
  written_ += size;
  if (!started() || size == 0) return working_.write(bytes, size);
  conversion_->hand_over(bytes, size);
  io_result written = working_.write(bytes, size);
  conversion_->taken();
  return written;
}

io_result converting_file::rewind() { return working_.rewind(); }

io_result converting_file::close() { return working_.close(); }

}  // namespace balance
