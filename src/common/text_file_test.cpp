#include "common/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/memory_platform.h"

namespace balance {
namespace {

using testing::memory_platform;

// Every byte the reader delivers, up to the end of the text.
std::string read_all(text_reader& reader) {
  std::string text;
  for (int c; (c = reader.get()) >= 0;) text.push_back(static_cast<char>(c));
  return text;
}

std::string read_text(const std::string& bytes) {
  memory_platform sys;
  sys.files["f"] = bytes;
  open_result opened = sys.open_file("f");
  text_reader reader(*opened.file);
  std::string text = read_all(reader);
  EXPECT_TRUE(reader.error().ok);
  return text;
}

struct translation {
  std::string text;  // as the program sees it
  std::string disk;  // as stored
};

TEST(TextFile, ReaderTranslatesLineEndsAndStopsAtEndOfText) {
  const translation rows[] = {
      {"", ""},
      {"a\nb", "a\r\nb"},
      {"a\nb\n", "a\nb\n"},
      {"\r", "\r"},
      {"a\rb", "a\rb"},
      {"\r\n", "\r\r\n"},
      {"\n\r", "\n\r"},
      {"\n\n", "\r\n\r\n"},
      {"ab",
       "ab\x1A"
       "cd\r\n"},
      {"\r", "\r\x1A\n"},
      {"", "\x1A"},
      {std::string("\0\x80\xFF\n", 4), std::string("\0\x80\xFF\r\n", 5)},
  };
  for (const translation& row : rows) {
    SCOPED_TRACE(row.disk);
    EXPECT_EQ(read_text(row.disk), row.text);
  }
}

TEST(TextFile, ReaderCrossesBufferBoundaries) {
  // A CR LF split between two blocks, and a CR at the end of a block followed by a plain byte.
  const std::string before(TEXT_FILE_BUFFER_SIZE - 1, 'a');
  EXPECT_EQ(read_text(before + "\r\nz"), before + "\nz");
  EXPECT_EQ(read_text(before + "\rz"), before + "\rz");
  EXPECT_EQ(read_text(before + "\r"), before + "\r");

  std::string many;
  for (int i = 0; i < 100000; ++i) many += "line\r\n";
  std::string expected;
  for (int i = 0; i < 100000; ++i) expected += "line\n";
  EXPECT_EQ(read_text(many), expected);
}

TEST(TextFile, PeekDoesNotTakeAndTheEndIsFinal) {
  memory_platform sys;
  sys.files["f"] =
      "a\r\n\x1A"
      "b";
  open_result opened = sys.open_file("f");
  text_reader reader(*opened.file);
  EXPECT_EQ(reader.peek(), 'a');
  EXPECT_EQ(reader.peek(), 'a');
  EXPECT_EQ(reader.get(), 'a');
  EXPECT_EQ(reader.peek(), '\n');
  EXPECT_EQ(reader.get(), '\n');
  EXPECT_EQ(reader.get(), -1);
  EXPECT_EQ(reader.peek(), -1);
  EXPECT_EQ(reader.get(), -1);
  EXPECT_TRUE(reader.error().ok);
}

// A prefix is taken whole or not at all, also after a peek and across a block boundary.
TEST(TextFile, PrefixIsTakenOnlyWhenItIsThereWhole) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string far(TEXT_FILE_BUFFER_SIZE - 2, 'a');
  struct row {
    std::string bytes;
    std::size_t skipped;  // raw bytes before the prefix is tried
    bool peeked;
    bool taken;
  };
  for (const row& r : {
           row{bom + "3 4", 0, false, true},
           row{bom + "3 4", 0, true, true},
           row{"\xEF\xBB" + std::string("3"), 0, true, false},
           row{"\xEF\xBB", 0, false, false},
           row{"", 0, false, false},
           row{far + bom + "3", far.size(), true, true},
       }) {
    SCOPED_TRACE(r.bytes.substr(0, 8));
    memory_platform sys;
    sys.files["f"] = r.bytes;
    open_result opened = sys.open_file("f");
    text_reader reader(*opened.file);
    for (std::size_t k = 0; k < r.skipped; ++k) reader.get();
    if (r.peeked) reader.peek();
    EXPECT_EQ(reader.take_prefix(bom), r.taken);
    const std::string rest = read_all(reader);
    EXPECT_EQ(rest, r.taken ? r.bytes.substr(r.skipped + bom.size()) : r.bytes.substr(r.skipped));
  }
}

// File operations: 1 open, then one per block read.
TEST(TextFile, ReadErrorEndsTheTextAndIsReported) {
  const std::string bytes = std::string(TEXT_FILE_BUFFER_SIZE, 'a') + "tail";
  for (const int failing : {2, 3}) {
    SCOPED_TRACE(failing);
    memory_platform sys;
    sys.files["f"] = bytes;
    sys.fail_operation = failing;
    open_result opened = sys.open_file("f");
    text_reader reader(*opened.file);
    const std::string text = read_all(reader);
    EXPECT_EQ(text.size(), failing == 2 ? 0u : TEXT_FILE_BUFFER_SIZE);
    EXPECT_FALSE(reader.error().ok);
    EXPECT_EQ(reader.error().reason, "injected failure");
    EXPECT_EQ(reader.get(), -1);
  }
}

// A new file "f" on sys, open for writing.
std::unique_ptr<raw_file> create_file(memory_platform& sys) {
  return std::move(sys.create_file("f").file);
}

TEST(TextFile, WriterStoresNewlinesAsCrLf) {
  memory_platform sys;
  const auto file = create_file(sys);
  text_writer writer(*file);
  writer.write("30\n");
  writer.write("");
  writer.write("2.125\n\r\n");
  EXPECT_TRUE(writer.flush().ok);
  EXPECT_EQ(sys.files["f"], "30\r\n2.125\r\n\r\r\n");
}

TEST(TextFile, WriterKeepsEveryByteOfLongTexts) {
  memory_platform sys;
  const auto file = create_file(sys);
  text_writer writer(*file);
  std::string expected;
  for (int i = 0; i < 50000; ++i) {
    writer.write("line\n");
    expected += "line\r\n";
  }
  const std::string long_run(TEXT_FILE_SMALL_BYTES + 3 * TEXT_FILE_BUFFER_SIZE, 'b');
  writer.write(long_run);
  expected += long_run;
  EXPECT_TRUE(writer.flush().ok);
  EXPECT_EQ(sys.files["f"], expected);
}

// A file that keeps the size of each write.
class write_sizes_file final : public raw_file {
 public:
  std::vector<std::size_t> sizes;
  io_result read(char*, std::size_t, std::size_t& got) override {
    got = 0;
    return io_result::success();
  }
  io_result write(const char*, std::size_t size) override {
    sizes.push_back(size);
    return io_result::success();
  }
  io_result rewind() override { return io_result::success(); }
  io_result close() override { return io_result::success(); }
};

// A writer writes small pieces while its file is small and large ones after that, each once it
// holds a full piece.
TEST(TextFile, WriterPiecesGrowWithTheFile) {
  write_sizes_file file;
  text_writer writer(file);
  constexpr std::size_t STEP = 1000;
  const std::uint64_t total = TEXT_FILE_SMALL_BYTES + 5 * TEXT_FILE_BUFFER_SIZE / 2;
  for (std::uint64_t taken = 0; taken < total; taken += STEP) {
    std::fill_n(writer.room(STEP), STEP, 'x');
    writer.commit(STEP);
  }
  ASSERT_TRUE(writer.flush().ok);

  std::uint64_t written = 0;
  for (std::size_t i = 0; i < file.sizes.size(); ++i) {
    SCOPED_TRACE(i);
    const std::size_t piece = text_writer_piece(written);
    if (i + 1 < file.sizes.size()) {
      EXPECT_GE(file.sizes[i], piece);
      EXPECT_LT(file.sizes[i], piece + STEP);
    }
    written += file.sizes[i];
  }
  EXPECT_EQ(written, writer.bytes_taken());
  EXPECT_EQ(writer.piece_size(), TEXT_FILE_BUFFER_SIZE);
  EXPECT_EQ(text_writer_piece(0), TEXT_FILE_FIRST_PIECE);
  EXPECT_EQ(text_writer_piece(TEXT_FILE_SMALL_BYTES), TEXT_FILE_BUFFER_SIZE);
  EXPECT_GE(file.sizes.size(), TEXT_FILE_SMALL_BYTES / TEXT_FILE_FIRST_PIECE / 2);
}

// File operations: 1 create, 2 the first block written, 3 the next one.
TEST(TextFile, WriteFailureIsStickyAndReportedByFlush) {
  memory_platform sys;
  sys.fail_operation = 2;
  const auto file = create_file(sys);
  text_writer writer(*file);
  writer.write(std::string(TEXT_FILE_BUFFER_SIZE, 'a'));
  EXPECT_FALSE(writer.ok());
  writer.write("more\n");
  const io_result flushed = writer.flush();
  EXPECT_FALSE(flushed.ok);
  EXPECT_EQ(flushed.reason, "injected failure");
  EXPECT_EQ(sys.files["f"], "");
  EXPECT_EQ(sys.operations, 2);  // nothing more was written
}

// Text written after a flush goes out with the next flush, and what was written can be read back
// through the same file after a rewind.
TEST(TextFile, WrittenTextReadsBackAfterRewind) {
  memory_platform sys;
  const auto file = create_file(sys);
  text_writer writer(*file);
  writer.write("3\n1.5");
  ASSERT_TRUE(writer.flush().ok);
  writer.write(" 2\n");
  ASSERT_TRUE(writer.flush().ok);
  ASSERT_TRUE(file->rewind().ok);
  text_reader reader(*file);
  EXPECT_EQ(read_all(reader), "3\n1.5 2\n");
}

}  // namespace
}  // namespace balance
