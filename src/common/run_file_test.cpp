#include "common/run_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/memory_platform.h"

namespace balance {
namespace {

using testing::file_operation_kind;
using testing::memory_platform;

// A file named directory_part(path) + name lies beside path, on Windows as on POSIX.
TEST(RunFile, DirectoryPartIsWhereFilesBesideAPathGo) {
  const struct {
    const char* path;
    const char* directory;
  } rows[] = {
      {"data", ""},
      {"", ""},
      {"sub/data", "sub/"},
      {"/data", "/"},
      {"sub\\data", "sub\\"},
      {"C:\\dir\\data", "C:\\dir\\"},
      {"Y:drel", "Y:"},
      {"y:", "y:"},
      {"Y:sub\\data", "Y:sub\\"},
      {"\\\\server\\share\\data", "\\\\server\\share\\"},
      {"1:data", ""},
      {"data:stream", ""},
      {"\xD0\x94:data", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(directory_part(row.path), row.directory) << row.path;
  }
}

// Finishing a written file: the outcome names the file as the user knows it, not by its
// temporary name, and nothing is tried after the first failure.
TEST(RunFile, FinishingAWrittenFileReportsWriteThenClose) {
  // File operations: create (1), then the writes (2 for a short text, or for a full buffer
  // written out before the flush), then close.
  const std::string short_text = "30\n";
  const std::string full_buffer(TEXT_FILE_BUFFER_SIZE, 'a');
  struct row {
    const char* what;
    const std::string& text;
    int fail_operation;
    failure_kind kind;
    int operations;  // the last one tried
  };
  const row rows[] = {
      {"both succeed", short_text, 0, failure_kind::none, 3},
      {"the write when finishing fails", short_text, 2, failure_kind::cannot_write, 2},
      {"an earlier write failed", full_buffer, 2, failure_kind::cannot_write, 2},
      {"the close fails", short_text, 3, failure_kind::cannot_close, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    memory_platform sys;
    sys.fail_operation = r.fail_operation;
    run_file file;
    ASSERT_TRUE(file.create(sys, "", "~", 3).ok);
    text_writer writer(file.file());
    writer.write(r.text);

    const status finished = finish_written_file(writer, file, "d.txt");

    EXPECT_EQ(finished.kind, r.kind);
    if (r.kind == failure_kind::none) {
      EXPECT_EQ(sys.files[file.path()], "30\r\n");
      EXPECT_EQ(sys.log.back().kind, file_operation_kind::close);
    } else {
      EXPECT_EQ(finished.path, "d.txt");
      EXPECT_EQ(finished.reason, "injected failure");
    }
    EXPECT_EQ(sys.operations, r.operations);
  }
}

}  // namespace
}  // namespace balance
