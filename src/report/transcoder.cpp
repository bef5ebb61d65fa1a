#include "report/transcoder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The working report is read in pieces of the writer's piece size, each straight into the
// writer's buffer, converted there and written from there: memory stays the same whatever the
// size of the report, and the bytes are copied by nothing but the file reads and writes.

bool is_left_out(unsigned char byte) { return CP866_TO_CP1251[byte] == LEFT_OUT; }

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
#if defined(__SSE2__)
    for (; size - i >= 16; i += 16) {
      if (!convert_sixteen(bytes + i)) break;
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

#if defined(__SSE2__)
  // Sixteen bytes in place when each turns into one byte; false, changing nothing, when one does
  // not. ASCII and the Russian letters of the ranges 0x80..0xAF and 0xE0..0xEF, which make up
  // nearly all of a report, are converted by whole vectors.
  bool convert_sixteen(char* bytes) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const auto mask = [](__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); };
    const unsigned cr = mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
    const unsigned lf = mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    const unsigned end = mask(_mm_cmpeq_epi8(v, _mm_set1_epi8(END_OF_TEXT)));
    const unsigned lone_lf = lf & ~((cr << 1) | (after_cr_ ? 1U : 0U));
    if ((lone_lf | end) != 0) return false;
    const unsigned high = mask(v);
    if (high != 0) {
      // Bytes within [first, first + count) of the letter ranges: v - first <= count - 1.
      const auto within = [&v](char first, char last_offset) {
        const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8(first));
        return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(last_offset)), offset);
      };
      const __m128i a_to_p = within(static_cast<char>(0x80), 0x2F);   // + 0x40
      const __m128i r_to_ya = within(static_cast<char>(0xE0), 0x0F);  // + 0x10
      const unsigned letters = mask(_mm_or_si128(a_to_p, r_to_ya));
      // The other high bytes (Ё, ё, № or left-out ones) go by the table, unless one is left out.
      const unsigned others = high & ~letters;
      for (unsigned rest = others; rest != 0; rest &= rest - 1) {
        if (is_left_out(static_cast<unsigned char>(bytes[std::countr_zero(rest)]))) return false;
      }
      __m128i converted = _mm_add_epi8(v, _mm_and_si128(a_to_p, _mm_set1_epi8(0x40)));
      converted = _mm_add_epi8(converted, _mm_and_si128(r_to_ya, _mm_set1_epi8(0x10)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), converted);
      for (unsigned rest = others; rest != 0; rest &= rest - 1) {
        char& byte = bytes[std::countr_zero(rest)];
        byte = static_cast<char>(CP866_TO_CP1251[static_cast<unsigned char>(byte)]);
      }
    }
    after_cr_ = (cr >> 15) != 0;
    return true;
  }
#endif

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
// error, which it returns. Stops early once the writer fails.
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

}  // namespace balance
