#include "support/memory_platform.h"

#include <algorithm>

#include "common/text_file.h"

namespace balance::testing {

namespace {

constexpr char INJECTED[] = "injected failure";

class memory_file final : public raw_file {
 public:
  memory_file(memory_platform& owner, std::string path) : owner_(owner), path_(std::move(path)) {}

  io_result read(char* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (owner_.next_operation_fails()) return io_result::failure(INJECTED);
    const std::string& bytes = owner_.files[path_];
    if (pos_ < bytes.size()) got = std::min(size, bytes.size() - pos_);
    std::copy_n(bytes.data() + pos_, got, buffer);
    pos_ += got;
    return io_result::success();
  }

  io_result write(const char* bytes, std::size_t size) override {
    if (owner_.next_operation_fails()) return io_result::failure(INJECTED);
    owner_.files[path_].append(bytes, size);
    return io_result::success();
  }

  io_result close() override {
    if (owner_.next_operation_fails()) return io_result::failure(INJECTED);
    return io_result::success();
  }

 private:
  memory_platform& owner_;
  std::string path_;
  std::size_t pos_ = 0;
};

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void memory_platform::write_console(std::string_view bytes) { append_crlf(console, bytes); }

std::string memory_platform::read_token() {
  while (input_pos < input.size() && is_white_space(input[input_pos])) ++input_pos;
  std::string token;
  while (input_pos < input.size() && !is_white_space(input[input_pos]) && input[input_pos] != 0) {
    token.push_back(input[input_pos++]);
  }
  return token;
}

open_result memory_platform::open_file(const std::string& path, open_mode mode) {
  open_result result;
  if (next_operation_fails()) {
    result.reason = INJECTED;
    return result;
  }
  const bool exists = files.count(path) != 0;
  if (mode == open_mode::read && !exists) {
    result.missing = true;
    result.reason = "No such file or directory";
    return result;
  }
  if (mode == open_mode::create) files[path].clear();
  if (mode == open_mode::append && !exists) files[path];
  result.file = std::make_unique<memory_file>(*this, path);
  return result;
}

io_result memory_platform::remove_file(const std::string& path) {
  if (next_operation_fails()) return io_result::failure(INJECTED);
  if (files.erase(path) == 0) return io_result::failure("No such file or directory");
  return io_result::success();
}

}  // namespace balance::testing
