// The Windows platform's file calls on a real file system (under Wine in CI).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/windows_api.h"
#include "platform/windows_text.h"
#include "support/golden.h"
#include "support/temporary_directory.h"

namespace balance {
namespace {

using testing::read_disk_file;
using testing::temporary_directory;
using testing::write_disk_file;

// A file of the run's own named path, holding text.
void create_own_file(const std::string& path, const std::string& text) {
  open_result created = system_platform().create_file(path);
  ASSERT_NE(created.file, nullptr) << created.error.reason;
  ASSERT_TRUE(created.file->write(text.data(), text.size()).ok);
  ASSERT_TRUE(created.file->close().ok);
}

// Another process's handle on a file that lets nobody delete or replace it, as a virus scanner's
// or another run's may, closed after a while.
class file_held_open {
 public:
  explicit file_held_open(const std::string& path, DWORD held_ms) {
    handle_ = CreateFileW(system_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    releaser_ = std::thread([this, held_ms] {
      Sleep(held_ms);
      CloseHandle(handle_);
    });
  }
  file_held_open(const file_held_open&) = delete;
  file_held_open& operator=(const file_held_open&) = delete;
  ~file_held_open() { releaser_.join(); }

  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::thread releaser_;
};

// A replace held up for a moment by another process's handle succeeds once the handle is closed.
TEST(WindowsPlatform, ReplaceHeldUpForAMomentIsTriedAgain) {
  temporary_directory dir;
  write_disk_file(dir.file("dallbin.txt"), "earlier\r\n");
  create_own_file(dir.file("~report"), "new\r\n");
  const file_held_open holder(dir.file("dallbin.txt"), 300);
  ASSERT_TRUE(holder.held());

  const io_result moved =
      system_platform().move_file(dir.file("~report"), dir.file("dallbin.txt"), true);

  EXPECT_TRUE(moved.ok) << moved.reason;
  EXPECT_EQ(read_disk_file(dir.file("dallbin.txt")), "new\r\n");
  EXPECT_EQ(testing::directory_listing(dir.path()), std::vector<std::string>{"dallbin.txt"});
}

}  // namespace
}  // namespace balance
