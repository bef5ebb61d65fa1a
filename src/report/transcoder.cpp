#include "report/transcoder.h"

#include <string_view>

#include "common/text_file.h"
#include "common/types.h"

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

// Converted bytes are handed to the writer in blocks of this size, so memory stays the same
// whatever the size of the report.
constexpr std::size_t CHUNK_SIZE = 64 * 1024;

// Copies the text of reader into writer through the table; stops early once the writer fails.
void copy_converted(text_reader& reader, text_writer& writer) {
  std::string chunk;
  chunk.reserve(CHUNK_SIZE);
  for (int byte = reader.get(); byte >= 0 && writer.ok(); byte = reader.get()) {
    const short out = CP866_TO_CP1251[static_cast<std::size_t>(byte)];
    if (out == LEFT_OUT) continue;
    chunk.push_back(static_cast<char>(out));
    if (chunk.size() == CHUNK_SIZE) {
      writer.write(chunk);
      chunk.clear();
    }
  }
  writer.write(chunk);
}

// Closes the working report and returns the first failure of reading or closing it: a report
// whose close fails may not have been read in full either.
io_result finish_reading(raw_file& file, const text_reader& reader) {
  io_result closed = file.close();
  return reader.error().ok ? closed : reader.error();
}

}  // namespace

constexpr std::array<short, 256> CP866_TO_CP1251 = make_cp866_to_cp1251();

status transcode_report(platform& sys, const std::string& final_report_path) {
  open_result working = sys.open_file(WORKING_REPORT_NAME, open_mode::read);
  if (!working.file) {
    return status::file_failure(failure_kind::cannot_open, WORKING_REPORT_NAME, working.reason);
  }
  open_result final_report = sys.open_file(final_report_path, open_mode::create);
  if (!final_report.file) {
    return status::file_failure(failure_kind::cannot_create, final_report_path,
                                final_report.reason);
  }
  text_writer writer(std::move(final_report.file));
  text_reader reader(*working.file);
  copy_converted(reader, writer);
  io_result read = finish_reading(*working.file, reader);

  bool failed_at_close = false;
  io_result closed = writer.close(&failed_at_close);
  if (!read.ok) {
    return status::file_failure(failure_kind::cannot_read, WORKING_REPORT_NAME,
                                std::move(read.reason));
  }
  if (!closed.ok) {
    return status::file_failure(
        failed_at_close ? failure_kind::cannot_close : failure_kind::cannot_write,
        final_report_path, std::move(closed.reason));
  }
  sys.remove_file(WORKING_REPORT_NAME);  // a report left behind harms nothing; not examined
  return status::success();
}

}  // namespace balance
