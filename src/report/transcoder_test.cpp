#include "report/transcoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/text_file.h"
#include "support/golden.h"
#include "support/memory_platform.h"
#include "support/worked_example.h"

namespace balance {
namespace {

using testing::memory_platform;
using testing::to_cp1251;
using testing::to_cp866;
using testing::with_crlf;

const std::string FINAL = "dataallbin.txt";

// The conversion by ranges of CP866 bytes, in byte order: first byte of the output range, or -1
// when the range produces nothing.
struct byte_range {
  int first;
  int last;
  int output_first;
  const char* what;
};
constexpr byte_range RANGES[] = {
    {0x00, 0x7F, 0x00, "ASCII"},
    {0x80, 0xAF, 0xC0, "А..Я а..п"},
    {0xB0, 0xDF, -1, "shades, box drawing, blocks"},
    {0xE0, 0xEF, 0xF0, "р..я"},
    {0xF0, 0xF0, 0xA8, "Ё"},
    {0xF1, 0xF1, 0xB8, "ё"},
    {0xF2, 0xFB, -1, "Є є Ї ї Ў ў ° ∙ · √"},
    {0xFC, 0xFC, 0xB9, "№"},
    {0xFD, 0xFF, -1, "¤ ■ no-break space"},
};

int expected_output(int byte) {
  for (const byte_range& range : RANGES) {
    if (byte >= range.first && byte <= range.last) {
      return range.output_first < 0 ? -1 : range.output_first + (byte - range.first);
    }
  }
  ADD_FAILURE() << "byte " << byte << " in no range";
  return -1;
}

// What the transcoder returned, and what writing out the rest of the final report gave after it.
struct transcoding {
  status result;
  io_result flushed;
};

// Runs the transcoder on a working report holding `report` bytes, into a new final report, and
// writes out the rest of that unless the transcoder failed.
transcoding transcode(const std::string& report, memory_platform& sys) {
  sys.files["outdos"] = report;
  const std::unique_ptr<raw_file> working = std::move(sys.open_file("outdos").file);
  const std::unique_ptr<raw_file> final_report = std::move(sys.create_file(FINAL).file);
  text_writer writer(*final_report);
  transcoding done{transcode_report(*working, "outdos", writer), {}};
  if (done.result.ok()) done.flushed = writer.flush();
  return done;
}

std::string transcoded(const std::string& report, memory_platform& sys) {
  const transcoding done = transcode(report, sys);
  EXPECT_TRUE(done.result.ok());
  EXPECT_TRUE(done.flushed.ok);
  return sys.files[FINAL];
}

std::string transcoded(const std::string& report) {
  memory_platform sys;
  return transcoded(report, sys);
}

TEST(Transcoder, TableMapsEveryByteByItsRule) {
  int mapped = 0;
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(CP866_TO_CP1251[static_cast<std::size_t>(byte)], expected_output(byte));
    if (expected_output(byte) >= 0) ++mapped;
  }
  EXPECT_EQ(mapped, 195);
}

TEST(Transcoder, CopiesEveryByteValueOfAReport) {
  // Every byte but 0x1A, in order: 0x0A alone reads as a newline and is written as CR LF, and
  // 0x0D, followed by 0x0E, is a lone CR that passes unchanged.
  std::string report;
  std::string expected;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == 0x1A) continue;
    report.push_back(static_cast<char>(byte));
    if (byte == '\n') {
      expected += "\r\n";
    } else if (expected_output(byte) >= 0) {
      expected.push_back(static_cast<char>(expected_output(byte)));
    }
  }
  EXPECT_EQ(transcoded(report), expected);
}

TEST(Transcoder, SpotValues) {
  EXPECT_EQ(transcoded("\x90\xA5\xE8\xA5\xAD\xA8\xA5 12 : \r\n"),
            "\xD0\xE5\xF8\xE5\xED\xE8\xE5 12 : \r\n");  // Решение
  EXPECT_EQ(transcoded("\xF0\xF1\xFC"), "\xA8\xB8\xB9");
  EXPECT_EQ(transcoded("\x80\xAF\xE0\xEF"), "\xC0\xEF\xF0\xFF");
  EXPECT_EQ(transcoded("\xB0\xDF\xF2\xFB\xFD\xFF"), "");
  EXPECT_EQ(transcoded(""), "");
  EXPECT_EQ(transcoded(to_cp866("Ёлка, ёж и № 5\n")), with_crlf(to_cp1251("Ёлка, ёж и № 5\n")));
}

TEST(Transcoder, WorkedExampleReport) {
  const std::string text =
      std::string(testing::EXAMPLE_BLOCKS) + std::string(testing::EXAMPLE_TRAILER);
  EXPECT_EQ(transcoded(with_crlf(to_cp866(text))), with_crlf(to_cp1251(text)));
}

TEST(Transcoder, LineEndsAndEndOfText) {
  struct row {
    std::string report;
    std::string final_report;
  };
  const row rows[] = {
      {"p[ 1] =   1.000\r\n\r\n", "p[ 1] =   1.000\r\n\r\n"},  // CR LF unchanged
      {"a\nb\n", "a\r\nb\r\n"},                                // a bare LF gains its CR
      {"a\rb\r\r\n", "a\rb\r\r\n"},                            // lone CRs pass
      {"end\r", "end\r"},
      {std::string("ab\x1A"
                   "cd\r\n"),
       "ab"},  // 0x1A ends the copy
      {std::string("\x1A\x80"), ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.report);
    EXPECT_EQ(transcoded(r.report), r.final_report);
  }
}

TEST(Transcoder, LargeReportCrossesEveryBufferBoundary) {
  const std::string line = "Решение 1234 : \n";  // 17 bytes on disk: line ends fall anywhere
  std::string report;
  std::string expected;
  while (report.size() <= 3 * TEXT_FILE_BUFFER_SIZE) {
    report += with_crlf(to_cp866(line));
    expected += with_crlf(to_cp1251(line));
  }
  ASSERT_GT(report.size(), 3 * TEXT_FILE_BUFFER_SIZE);
  EXPECT_EQ(transcoded(report), expected);
}

// The copy one byte at a time, as the text-file rules state it: CR LF is one newline, a lone LF
// is a newline too, a lone CR stays, 0x1A ends the text; each newline is written as CR LF.
std::string per_byte_reference(const std::string& report) {
  std::string out;
  for (std::size_t i = 0; i < report.size(); ++i) {
    const auto byte = static_cast<unsigned char>(report[i]);
    if (byte == 0x1A) break;
    if (byte == '\n' || (byte == '\r' && i + 1 < report.size() && report[i + 1] == '\n')) {
      out += "\r\n";
      if (byte == '\r') ++i;
    } else if (expected_output(byte) >= 0) {
      out.push_back(static_cast<char>(expected_output(byte)));
    }
  }
  return out;
}

// A report that differs from the per-byte copy in the middle of megabytes: the sizes, then the
// whole bytes, which are too large to print on a mismatch.
struct report_case {
  const char* what;
  std::string report;
};

void expect_per_byte_copy(const report_case& r) {
  SCOPED_TRACE(r.what);
  const std::string final_report = transcoded(r.report);
  const std::string expected = per_byte_reference(r.report);
  ASSERT_EQ(final_report.size(), expected.size());
  EXPECT_TRUE(final_report == expected);
}

// Reports of several MiB whose special bytes sit at the ends and starts of pieces of 1 MiB, and so
// of any smaller power of two, that a reader working in large blocks sees.
TEST(Transcoder, BlockBoundariesMatchThePerByteCopy) {
  constexpr std::size_t MIB = 1024 * 1024;
  // Bytes without 0x1A, rich in CR, LF and letters, from a fixed linear congruential sequence.
  std::string filler(3 * MIB + 12345, ' ');
  std::uint32_t state = 12345;
  const char alphabet[] = {'\r', '\n', '\r', '\n', 'a', '\x80', '\xB0', '\xF1', '7', '\xFF'};
  for (char& c : filler) {
    state = state * 1103515245u + 12345u;
    c = alphabet[(state >> 16) % sizeof alphabet];
  }
  const auto with = [&](std::initializer_list<std::pair<std::size_t, const char*>> patches) {
    std::string report = filler;
    for (const auto& [at, bytes] : patches) report.replace(at, std::string(bytes).size(), bytes);
    return report;
  };
  const report_case rows[] = {
      {"random bytes over several blocks", filler},
      {"CR at a block end, LF next", with({{MIB - 1, "\r\n"}, {2 * MIB - 1, "\r\n"}})},
      {"CR at a block end, no LF next", with({{MIB - 1, "\rx"}, {2 * MIB - 1, "\r\r"}})},
      {"lone LF at a block start", with({{MIB - 1, "x\n"}, {2 * MIB - 1, "\n\n"}})},
      {"CR CR LF across a block end", with({{MIB - 2, "\r\r\n"}})},
      {"0x1A in a later block", with({{2 * MIB + 100, "\x1A"}})},
      {"0x1A right after a block end CR", with({{MIB - 1, "\r\x1A\n"}})},
      {"0x1A first in a block", with({{2 * MIB, "\x1A"}})},
      {"exactly one block", filler.substr(0, MIB)},
      {"one block ending in CR", filler.substr(0, MIB - 1) + "\r"},
  };
  for (const report_case& r : rows) expect_per_byte_copy(r);
}

// Most of a report is converted in groups of up to 32 bytes, in place, and a piece of the working
// report stops being converted that way at its first lone LF, left-out byte or 0x1A. Each such
// byte here sits at every position of a group, first in a piece, among letters that would be
// converted with it, and every kept byte value passes at every position of a group.
TEST(Transcoder, EveryKindOfByteAtEveryPositionOfAGroup) {
  constexpr std::size_t GROUP = 32;
  std::string kept;  // every byte value that gives one byte, but LF
  for (int byte = 0; byte < 256; ++byte) {
    if (byte != '\n' && byte != 0x1A && expected_output(byte) >= 0) {
      kept.push_back(static_cast<char>(byte));
    }
  }
  std::string every_kept_byte;
  for (std::size_t shift = 0; shift < GROUP; ++shift) {
    every_kept_byte += std::string(shift, ' ') + kept + "\r\n";
  }

  // Groups of letters (е, А, я and Ё ё №) with one special byte at each position, each group the
  // start of a piece, the rest of the piece plain lines.
  const auto special_in_each_position = [](char special) {
    const std::string letters =
        "\xA5\x80\xEF\xF0\xF1\xFC\xA5\xA5\x80\xEF\xE0\xAF\xA5\xA5\xA5\xA5"
        "\xE0\xAF\x80\x8F\xF0\xA5\xA5\xFC\xE5\xA5\xA5\xA5\xEF\xA5\xF1\xA5";
    const std::string line = "p[ 1] =   1.000\r\n";
    std::string report;
    for (std::size_t at = 0; at < GROUP; ++at) {
      std::string piece = letters;
      piece[at] = special;
      while (piece.size() + line.size() <= TEXT_FILE_FIRST_PIECE) piece += line;
      piece.resize(TEXT_FILE_FIRST_PIECE, ' ');
      report += piece;
    }
    return report;
  };
  const report_case rows[] = {
      {"every kept byte at every position", every_kept_byte},
      {"a left-out byte", special_in_each_position('\xB0')},
      {"another left-out byte", special_in_each_position('\xFF')},
      {"a lone LF", special_in_each_position('\n')},
      {"a lone CR", special_in_each_position('\r')},
      {"0x1A", special_in_each_position('\x1A')},
  };
  for (const report_case& r : rows) expect_per_byte_copy(r);
}

// A failed read is the transcoder's failure, naming the working report; a failed write stops the
// copy, and the final report's writer reports it.
TEST(Transcoder, FailuresStopTheCopy) {
  // File operations: open "outdos" (1), create the final report (2), then for a small report
  // read the text (3), write it to the final report (4) before the next read needs the writer's
  // buffer, read the end (5); for a large one read a full piece (3) and write it (4).
  const std::string small = with_crlf(to_cp866("Решение 1 : \n"));
  const std::string large(3 * TEXT_FILE_BUFFER_SIZE, 'a');
  struct row {
    const char* what;
    const std::string& report;
    int fail_operation;
    bool read_fails;  // else the write fails
  };
  const row rows[] = {
      {"first read", small, 3, true},
      {"the one write", small, 4, false},
      {"read at the end", small, 5, true},
      {"first write of a large report", large, 4, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    memory_platform sys;
    sys.fail_operation = r.fail_operation;

    const transcoding done = transcode(r.report, sys);

    if (r.read_fails) {
      EXPECT_EQ(done.result.kind, failure_kind::cannot_read);
      EXPECT_EQ(done.result.path, "outdos");
      EXPECT_EQ(done.result.reason, "injected failure");
    } else {
      EXPECT_TRUE(done.result.ok());
      EXPECT_FALSE(done.flushed.ok);
      EXPECT_EQ(done.flushed.reason, "injected failure");
    }
    EXPECT_EQ(sys.files["outdos"], r.report);
    EXPECT_EQ(sys.operations, r.fail_operation);  // nothing after the failure
  }
}

// A file held in a string, whose write numbered fail_write (from 1) fails, or throws
// std::bad_alloc as exhausted memory would; each is used by one thread at a time, so that the
// converting thread needs no platform of its own.
class string_file final : public raw_file {
 public:
  explicit string_file(int fail_write = 0, bool throws = false)
      : fail_write_(fail_write), throws_(throws) {}

  io_result read(char*, std::size_t, std::size_t& got) override {
    got = 0;
    return io_result::success();
  }
  io_result write(const char* bytes, std::size_t size) override {
    if (++writes_ == fail_write_) {
      if (throws_) throw std::bad_alloc();
      return io_result::failure("injected failure");
    }
    bytes_.append(bytes, size);
    return io_result::success();
  }
  io_result rewind() override { return io_result::success(); }
  io_result close() override { return io_result::success(); }

  const std::string& bytes() const { return bytes_; }

 private:
  int fail_write_;
  bool throws_;
  int writes_ = 0;
  std::string bytes_;
};

// Bytes rich in CR, LF, letters and left-out bytes, without 0x1A, from a fixed sequence.
std::string mixed_bytes(std::size_t size, std::uint32_t state) {
  const char alphabet[] = {'\r',   '\n',   '\r', '\n',   'a',   '\x80',
                           '\xB0', '\xF1', '7',  '\xFF', '\xE5'};
  std::string bytes(size, ' ');
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = alphabet[(state >> 16) % sizeof alphabet];
  }
  return bytes;
}

// Writes report through a converting file in pieces of the given sizes, cycled; the last piece
// takes what is left. Each piece goes from one buffer that is scribbled over with 0x1A as soon as
// its write returns, as the report's writer reuses its buffers.
void write_in_pieces(raw_file& file, const std::string& report,
                     const std::vector<std::size_t>& sizes) {
  std::string piece;
  std::size_t at = 0;
  for (std::size_t i = 0; at < report.size(); ++i) {
    const std::size_t size = std::min(sizes[i % sizes.size()], report.size() - at);
    piece.assign(report, at, size);
    ASSERT_TRUE(file.write(piece.data(), size).ok);
    std::fill(piece.begin(), piece.end(), '\x1A');
    at += size;
  }
}

// The final report, converted while the working report is written, is the per-byte copy of the
// working report, whatever pieces the writes come in: pieces that split CR LF, empty ones, and
// ones larger than the conversion's buffer.
TEST(ConvertingFile, ConvertsWhatIsWrittenAsTheTranscoderWould) {
  constexpr std::size_t MIB = 1024 * 1024;
  const std::string report_text = with_crlf(
      to_cp866(std::string(testing::EXAMPLE_BLOCKS) + std::string(testing::EXAMPLE_TRAILER)));
  std::string with_end = mixed_bytes(2 * MIB + 99, 7);
  with_end[MIB + 5] = '\x1A';
  struct row {
    const char* what;
    std::string report;
    std::vector<std::size_t> pieces;
  };
  const row rows[] = {
      {"a report, byte by byte", report_text, {1}},
      {"a report in uneven pieces", report_text, {7, 0, 3, 64}},
      {"mixed bytes in odd pieces", mixed_bytes(3 * MIB + 17, 1), {1, 2, 4095, 65537, 0}},
      {"mixed bytes in whole pieces", mixed_bytes(4 * MIB, 2), {MIB}},
      {"one write larger than the buffer", mixed_bytes(3 * MIB + 1, 3), {5 * MIB}},
      {"pieces of a buffer and one more", mixed_bytes(5 * MIB, 4), {MIB + 1, MIB - 1}},
      {"0x1A ends the text", with_end, {1000, MIB}},
      {"nothing at all", "", {1}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    string_file working;
    string_file final_report;
    {
      converting_file file(working);
      ASSERT_TRUE(file.start(final_report));
      write_in_pieces(file, r.report, r.pieces);
      EXPECT_TRUE(file.finish().ok);
    }
    EXPECT_TRUE(working.bytes() == r.report);
    const std::string expected = per_byte_reference(r.report);
    ASSERT_EQ(final_report.bytes().size(), expected.size());
    EXPECT_TRUE(final_report.bytes() == expected);
  }
}

// A failed write of the final report is finish()'s result and ends the conversion; the working
// report is written in full all the same. Exhausted memory in the conversion comes out of
// finish() as std::bad_alloc. A failed write of the working report is its write's.
TEST(ConvertingFile, FailuresOfEitherFile) {
  const std::string report = mixed_bytes(3 * TEXT_FILE_BUFFER_SIZE, 5);
  {
    string_file working;
    string_file final_report(2);
    converting_file file(working);
    ASSERT_TRUE(file.start(final_report));
    write_in_pieces(file, report, {TEXT_FILE_BUFFER_SIZE});
    const io_result finished = file.finish();
    EXPECT_FALSE(finished.ok);
    EXPECT_EQ(finished.reason, "injected failure");
    EXPECT_TRUE(working.bytes() == report);
    EXPECT_TRUE(final_report.bytes() ==
                per_byte_reference(report.substr(0, TEXT_FILE_BUFFER_SIZE)));
  }
  {
    string_file working;
    string_file final_report(2, true);
    converting_file file(working);
    ASSERT_TRUE(file.start(final_report));
    write_in_pieces(file, report, {TEXT_FILE_BUFFER_SIZE});
    EXPECT_THROW(file.finish(), std::bad_alloc);
    EXPECT_TRUE(working.bytes() == report);
    EXPECT_FALSE(file.started());
  }
  {
    string_file working(2);
    string_file final_report;
    converting_file file(working);
    ASSERT_TRUE(file.start(final_report));
    EXPECT_TRUE(file.write(report.data(), 10).ok);
    const io_result failed = file.write(report.data() + 10, 10);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.reason, "injected failure");
    EXPECT_TRUE(file.finish().ok);
  }
}

// Conversion alongside starts only on a file not yet written to, and once; otherwise, and before
// it starts, the file is the working report's alone.
TEST(ConvertingFile, StartsOnlyBeforeTheFirstWrite) {
  string_file working;
  string_file final_report;
  converting_file file(working);
  EXPECT_FALSE(file.started());
  ASSERT_TRUE(file.write("ab\r\n", 4).ok);
  EXPECT_FALSE(file.start(final_report));
  EXPECT_FALSE(file.started());
  ASSERT_TRUE(file.write("cd", 2).ok);
  EXPECT_EQ(working.bytes(), "ab\r\ncd");
  EXPECT_EQ(final_report.bytes(), "");

  string_file other_working;
  converting_file other(other_working);
  ASSERT_TRUE(other.start(final_report));
  EXPECT_FALSE(other.start(final_report));
  EXPECT_TRUE(other.started());
  // Going away unfinished waits for the thread, converting what was handed over.
  ASSERT_TRUE(other.write("\x80\r\n", 3).ok);
}

}  // namespace
}  // namespace balance
