#include "support/memory_platform.h"

#include <algorithm>

#include "common/text_file.h"

namespace balance::testing {

namespace {

constexpr char INJECTED[] = "injected failure";

class memory_file final : public raw_file {
 public:
  memory_file(memory_platform& owner, std::string path, open_mode mode, int handle)
      : owner_(owner), path_(std::move(path)), mode_(mode), handle_(handle) {}

  io_result read(char* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (record(file_operation_kind::read)) return io_result::failure(INJECTED);
    const std::string& bytes = owner_.files[path_];
    if (pos_ < bytes.size()) got = std::min({size, bytes.size() - pos_, owner_.read_limit});
    std::copy_n(bytes.data() + pos_, got, buffer);
    pos_ += got;
    return io_result::success();
  }

  io_result write(const char* bytes, std::size_t size) override {
    if (record(file_operation_kind::write)) return io_result::failure(INJECTED);
    owner_.files[path_].append(bytes, size);
    return io_result::success();
  }

  io_result close() override {
    if (record(file_operation_kind::close)) return io_result::failure(INJECTED);
    return io_result::success();
  }

 private:
  bool record(file_operation_kind kind) {
    return owner_.record({kind, path_, mode_, handle_, false});
  }

  memory_platform& owner_;
  std::string path_;
  open_mode mode_;
  int handle_;
  std::size_t pos_ = 0;
};

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* kind_name(file_operation_kind kind) {
  switch (kind) {
    case file_operation_kind::open:
      return "open";
    case file_operation_kind::read:
      return "read";
    case file_operation_kind::write:
      return "write";
    case file_operation_kind::close:
      return "close";
    case file_operation_kind::remove:
      return "remove";
  }
  return "?";
}

const char* mode_name(open_mode mode) {
  switch (mode) {
    case open_mode::read:
      return "read";
    case open_mode::create:
      return "create";
    case open_mode::append:
      return "append";
  }
  return "?";
}

}  // namespace

std::string describe(int number, const file_operation& operation) {
  std::string text =
      std::to_string(number) + ": " + kind_name(operation.kind) + " " + operation.path;
  if (operation.kind != file_operation_kind::remove) {
    text += std::string(" (") + mode_name(operation.mode) + ", handle " +
            std::to_string(operation.handle) + ")";
  }
  if (operation.failed) text += ", failed";
  return text;
}

bool memory_platform::record(file_operation operation) {
  operation.failed = ++operations == fail_operation;
  log.push_back(operation);
  return operation.failed;
}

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
  if (record({file_operation_kind::open, path, mode, 0, false})) {
    result.reason = INJECTED;
    return result;
  }
  const bool exists = files.count(path) != 0;
  if (mode == open_mode::read && !exists) {
    result.missing = true;
    result.reason = "No such file or directory";
    return result;
  }
  log.back().handle = ++opens;
  if (mode == open_mode::create) files[path].clear();
  if (mode == open_mode::append && !exists) files[path];
  result.file = std::make_unique<memory_file>(*this, path, mode, opens);
  return result;
}

io_result memory_platform::remove_file(const std::string& path) {
  if (record({file_operation_kind::remove, path, open_mode::read, 0, false})) {
    return io_result::failure(INJECTED);
  }
  if (files.erase(path) == 0) return io_result::failure("No such file or directory");
  return io_result::success();
}

}  // namespace balance::testing
