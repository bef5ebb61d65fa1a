#include "common/run_file.h"

#include <cstdint>

namespace balance {

namespace {

// Gives up after this many taken names: only a directory full of leftovers takes so many.
constexpr int CREATE_ATTEMPTS = 100;
constexpr std::string_view NAME_LETTERS = "0123456789abcdefghijklmnopqrstuvwxyz";

// A small, well-mixed generator for the random part of names (splitmix64).
class name_randomness {
 public:
  explicit name_randomness(std::uint64_t seed) : state_(seed) {}

  char next_letter() {
    state_ += 0x9E3779B97F4A7C15u;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    return NAME_LETTERS[z % NAME_LETTERS.size()];
  }

 private:
  std::uint64_t state_;
};

}  // namespace

std::string directory_part(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  if (separator != std::string::npos) return path.substr(0, separator + 1);
  // A drive-relative Windows name, "Y:data": the directory is the current one of drive Y. A
  // POSIX system sees one name in the current directory, and the prefix keeps it there too.
  const bool drive_letter = path.size() >= 2 && ((path[0] >= 'A' && path[0] <= 'Z') ||
                                                 (path[0] >= 'a' && path[0] <= 'z'));
  return drive_letter && path[1] == ':' ? path.substr(0, 2) : std::string();
}

run_file::~run_file() {
  if (file_) file_->close();
  if (owned_) sys_->remove_file(path_);
}

io_result run_file::create(platform& sys, const std::string& directory, std::string_view prefix,
                           int random_letters) {
  sys_ = &sys;
  name_randomness random(sys.unique_seed());
  io_result last;
  for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
    std::string candidate = directory;
    candidate.append(prefix);
    for (int i = 0; i < random_letters; ++i) candidate.push_back(random.next_letter());
    path_ = std::move(candidate);
    open_result created = sys.create_file(path_);
    if (created.file) {
      file_ = std::move(created.file);
      owned_ = true;
      return io_result::success();
    }
    last = std::move(created.error);
    if (last.cause != io_cause::exists) break;
  }
  return last;
}

io_result run_file::close() {
  if (!file_) return io_result::success();
  io_result closed = file_->close();
  file_.reset();
  return closed;
}

io_result run_file::move_to(const std::string& target, bool replace) {
  close();
  io_result moved = sys_->move_file(path_, target, replace);
  if (moved.ok) owned_ = false;
  return moved;
}

io_result run_file::keep() {
  close();
  if (!owned_) return io_result::success();
  io_result kept = sys_->keep_file(path_);
  if (kept.ok) owned_ = false;
  return kept;
}

status flush_written(text_writer& writer, const std::string& name) {
  if (io_result written = writer.flush(); !written.ok) {
    return status::file_failure(failure_kind::cannot_write, name, written.reason);
  }
  return status::success();
}

status finish_written_file(text_writer& writer, run_file& file, const std::string& name) {
  if (status flushed = flush_written(writer, name); !flushed.ok()) return flushed;
  if (io_result closed = file.close(); !closed.ok) {
    return status::file_failure(failure_kind::cannot_close, name, closed.reason);
  }
  return status::success();
}

}  // namespace balance
