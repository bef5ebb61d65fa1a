// The I/O floor of a whole run: a process that does only the file I/O of a `balance` run, so that
// whole runs can be judged against the cost of that I/O alone. It starts as `balance` does (reads
// the typed base name from standard input and the whole data file `<base>.txt`), writes the given
// number of bytes of report-like text to a working file of its own in the current directory,
// copies them through one 64 KiB buffer into the final report `<base>allbin.txt` and deletes the
// working file. Plain read and write calls, as a report conversion would make them.
//
// Usage: balance_io_floor <bytes>   (the base name on standard input)
// Exit status 0 when done; 1, with a message on standard error, on any failure.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t WRITE_CHUNK = 1 << 20;  // the writes of the working file
constexpr std::size_t COPY_CHUNK = 1 << 16;   // the one buffer of the copy into the final report

// Thrown on any failure: what failed, with the system's reason.
struct failure {
  std::string message;
};

failure system_failure(const std::string& what, const std::string& path) {
  return {what + " " + path + ": " + std::strerror(errno)};
}

std::optional<std::uint64_t> parse_byte_count(const char* text) {
  if (text[0] < '0' || text[0] > '9') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The typed base name: the first word of the first line of standard input.
std::string read_base_name() {
  std::string line;
  char c = 0;
  ssize_t got = 0;
  while ((got = read(0, &c, 1)) == 1 && c != '\n') line.push_back(c);
  if (got < 0) throw system_failure("cannot read", "standard input");
  std::size_t begin = 0;
  while (begin < line.size() && is_space(line[begin])) ++begin;
  std::size_t end = begin;
  while (end < line.size() && !is_space(line[end])) ++end;
  if (begin == end) throw failure{"no base name on standard input"};
  return line.substr(begin, end - begin);
}

// An open file descriptor, closed when it goes away unless closed before.
class descriptor {
 public:
  explicit descriptor(int fd) : fd_(fd) {}
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  ~descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  void close(const std::string& path) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw system_failure("cannot close", path);
  }

 private:
  int fd_;
};

int open_or_fail(const std::string& path, int flags, const char* what) {
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) throw system_failure(what, path);
  return fd;
}

// Reads what the file holds, in the same 64 KiB steps as the copy, and drops it.
void read_whole_file(const std::string& path) {
  descriptor in(open_or_fail(path, O_RDONLY, "cannot open"));
  std::vector<char> buffer(COPY_CHUNK);
  ssize_t got = 0;
  while ((got = read(in.get(), buffer.data(), buffer.size())) != 0) {
    if (got < 0 && errno != EINTR) throw system_failure("cannot read", path);
  }
  in.close(path);
}

void write_all(int fd, const char* bytes, std::size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t put = write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw system_failure("cannot write", path);
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
}

// Report-like text of the given size: lines of masses with CR LF ends. Filled by doubling copies,
// so that making the buffer costs next to nothing beside the writes.
std::vector<char> report_like_text(std::size_t size) {
  const std::string_view line =
      "     1     2     3  100.000  100.000  100.000  100.000  100.000\r\n";
  std::vector<char> text(size);
  std::size_t filled = std::min(size, line.size());
  std::memcpy(text.data(), line.data(), filled);
  while (filled < size) {
    const std::size_t step = std::min(filled, size - filled);
    std::memcpy(text.data() + filled, text.data(), step);
    filled += step;
  }
  return text;
}

// Writes bytes in writes of at most 1 MiB from one buffer (no larger than the whole).
void write_working_file(int fd, std::uint64_t bytes, const std::string& path) {
  const std::vector<char> chunk =
      report_like_text(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, WRITE_CHUNK)));
  while (bytes > 0) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, chunk.size()));
    write_all(fd, chunk.data(), step, path);
    bytes -= step;
  }
}

// Reads the working file from its start and writes what each read returned to the final report.
void copy_to_final(int working, const std::string& working_path, int final_report,
                   const std::string& final_path) {
  if (lseek(working, 0, SEEK_SET) != 0) throw system_failure("cannot rewind", working_path);
  std::vector<char> buffer(COPY_CHUNK);
  ssize_t got = 0;
  while ((got = read(working, buffer.data(), buffer.size())) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw system_failure("cannot read", working_path);
    write_all(final_report, buffer.data(), static_cast<std::size_t>(got), final_path);
  }
}

void run(const char* byte_count_text) {
  const std::optional<std::uint64_t> bytes = parse_byte_count(byte_count_text);
  if (!bytes) throw failure{std::string("not a byte count: ") + byte_count_text};
  const std::string base_name = read_base_name();
  read_whole_file(base_name + ".txt");

  const std::string working_path = "io_floor_working_" + std::to_string(getpid()) + ".tmp";
  const std::string final_path = base_name + "allbin.txt";
  descriptor working(open_or_fail(working_path, O_RDWR | O_CREAT | O_EXCL, "cannot create"));
  try {
    write_working_file(working.get(), *bytes, working_path);
    descriptor final_report(
        open_or_fail(final_path, O_WRONLY | O_CREAT | O_TRUNC, "cannot create"));
    copy_to_final(working.get(), working_path, final_report.get(), final_path);
    final_report.close(final_path);
    working.close(working_path);
  } catch (...) {
    unlink(working_path.c_str());
    throw;
  }
  if (unlink(working_path.c_str()) != 0) throw system_failure("cannot delete", working_path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <bytes>   (the base name on standard input)\n", argv[0]);
    return 1;
  }
  try {
    run(argv[1]);
  } catch (const failure& failed) {
    std::fprintf(stderr, "balance_io_floor: %s\n", failed.message.c_str());
    return 1;
  } catch (const std::exception& failed) {
    std::fprintf(stderr, "balance_io_floor: %s\n", failed.what());
    return 1;
  }
  return 0;
}
