#include "report/transcoder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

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

// The working report is read in pieces of this size, so memory stays the same whatever the size
// of the report; a converted piece (at most twice as long) fits the writer's buffer at once.
constexpr std::size_t CHUNK_SIZE = TEXT_FILE_BUFFER_SIZE / 2;

// 0x80 in each byte of word that equals value, 0 in the others (exact, no carries between bytes).
constexpr std::uint64_t bytes_equal(std::uint64_t word, unsigned char value) {
  constexpr std::uint64_t LOW_BITS = 0x7F7F7F7F7F7F7F7F;
  const std::uint64_t x = word ^ (0x0101010101010101 * value);
  return ~(((x & LOW_BITS) + LOW_BITS) | x | LOW_BITS);
}

// Turns raw bytes of the working report into raw bytes of the final report, by the table and the
// text-file rules: a CR LF pair stays CR LF, a lone LF gains a CR, a lone CR stays a CR. Only
// whether the last byte was a CR carries over, so a pair split between two pieces still counts.
// Runs of eight bytes that need no work (all ASCII, every LF after a CR) are copied as they are,
// which covers most of a report: its item lines are ASCII.
class report_converter {
 public:
  // Converts in[0, size) into out and returns the bytes written, at most 2 * size.
  // REQUIRES: in holds no END_OF_TEXT.
  std::size_t convert(const char* in, std::size_t size, char* out) {
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < size) {
      if (size - i >= 8 && copy_word_unchanged(in + i, out + written)) {
        i += 8;
        written += 8;
        continue;
      }
      for (const std::size_t stop = std::min(size, i + 8); i < stop; ++i) {
        written += convert_byte(static_cast<unsigned char>(in[i]), out + written);
      }
    }
    return written;
  }

 private:
  // Writes the bytes for one byte; returns how many (0 to 2).
  std::size_t convert_byte(unsigned char byte, char* out) {
    std::size_t written = 0;
    out[written] = '\r';
    written += static_cast<std::size_t>(byte == '\n' && !after_cr_);
    const short converted = CP866_TO_CP1251[byte];
    out[written] = static_cast<char>(converted);
    written += static_cast<std::size_t>(converted != LEFT_OUT);
    after_cr_ = byte == '\r';
    return written;
  }

  // Copies eight bytes when they pass unchanged; false, copying nothing, when they do not.
  bool copy_word_unchanged(const char* in, char* out) {
    if constexpr (std::endian::native != std::endian::little) return false;
    std::uint64_t word;
    std::memcpy(&word, in, sizeof word);
    const std::uint64_t cr = bytes_equal(word, '\r');
    const std::uint64_t after_cr = (cr << 8) | (after_cr_ ? 0x80 : 0);
    const std::uint64_t lone_lf = bytes_equal(word, '\n') & ~after_cr;
    if (((word & 0x8080808080808080) | lone_lf) != 0) return false;
    std::memcpy(out, &word, sizeof word);
    after_cr_ = (cr >> 63) != 0;
    return true;
  }

  bool after_cr_ = false;
};

// Copies the text of the working report into writer: up to 0x1A, the end of the file or a read
// error, which it returns. Stops early once the writer fails.
io_result copy_converted(raw_file& working, text_writer& writer) {
  const auto input = std::make_unique_for_overwrite<char[]>(CHUNK_SIZE);
  report_converter converter;
  while (writer.ok()) {
    std::size_t got = 0;
    io_result read = working.read(input.get(), CHUNK_SIZE, got);
    const void* end_of_text = std::memchr(input.get(), END_OF_TEXT, got);
    const std::size_t size =
        end_of_text ? static_cast<std::size_t>(static_cast<const char*>(end_of_text) - input.get())
                    : got;
    writer.commit(converter.convert(input.get(), size, writer.room(2 * size)));
    if (!read.ok) return read;
    if (got == 0 || end_of_text) break;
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
