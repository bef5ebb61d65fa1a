// The system platform's files on a real file system.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "support/golden.h"
#include "support/temporary_directory.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace balance {
namespace {

using testing::read_disk_file;
using testing::temporary_directory;

// Room reserved ahead of writing changes nothing of what the file holds, wherever it is reserved
// and however much of it is used, and what is left unused is given back at close.
TEST(SystemFiles, ReservedRoomLeavesTheFileAsWritten) {
  constexpr std::uint64_t MIB = std::uint64_t{1} << 20;
  const struct {
    const char* what;
    std::size_t before;  // bytes written before the room is reserved
    std::uint64_t reserved;
    std::size_t after;
  } rows[] = {
      {"nothing written", 0, 4 * MIB, 0},  // the whole room given back
      {"a little of the room used", 0, 4 * MIB, 10},
      {"the room used exactly", 0, MIB, MIB},
      {"more written than reserved", 0, 1000, 5000},
      {"reserved after a start", 3000, 4 * MIB, 7},
      {"no room", 5, 0, 5},
  };
  temporary_directory dir;
  int number = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = dir.file("file" + std::to_string(++number));
    const std::string before(row.before, 'a');
    const std::string after(row.after, 'b');
    open_result created = system_platform().create_file(path);
    ASSERT_NE(created.file, nullptr) << created.error.reason;
    ASSERT_TRUE(created.file->write(before.data(), before.size()).ok);
    created.file->reserve(row.reserved);
    ASSERT_TRUE(created.file->write(after.data(), after.size()).ok);
    ASSERT_TRUE(created.file->close().ok);

    EXPECT_TRUE(read_disk_file(path) == before + after);
#if !defined(_WIN32)
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // A few blocks of the file system at most past what was written.
    EXPECT_LT(static_cast<std::uint64_t>(info.st_blocks) * 512, before.size() + after.size() + MIB);
#endif
  }
}

}  // namespace
}  // namespace balance
