#include "platform/platform.h"
#include "platform/stdio_files.h"

namespace balance {

namespace {

class posix_platform final : public platform {
 public:
  void write_console(std::string_view) override {}
  std::string read_token() override { return {}; }
  void wait_for_key() override {}
  std::int64_t clock_ms() override { return 0; }
  std::int64_t calendar_seconds() override { return 0; }
  open_result open_file(const std::string& path, open_mode mode) override {
    return open_stdio_file(path, mode);
  }
  io_result remove_file(const std::string& path) override { return remove_stdio_file(path); }
};

}  // namespace

platform& system_platform() {
  static posix_platform instance;
  return instance;
}

}  // namespace balance
