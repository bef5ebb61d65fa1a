// The platform on POSIX systems: the console is file descriptors 0 and 1 read and written with
// read(2) and write(2), so nothing is buffered behind the program's back and standard input is
// never read past the token asked for; the key press comes from the controlling terminal.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "common/text_file.h"
#include "platform/platform.h"
#include "platform/portable_platform.h"

namespace balance {

namespace {

constexpr int STANDARD_INPUT = 0;
constexpr int STANDARD_OUTPUT = 1;
constexpr unsigned char ESCAPE = 0x1B;
// How long the rest of an escape sequence may take to arrive after its ESC. Terminals send a
// sequence in one write, so only a slow link spreads it out.
constexpr int ESCAPE_SEQUENCE_TIMEOUT_MS = 100;

// Reads one byte into c, retrying interrupted reads. False at the end of input or on an error.
bool read_byte(int fd, unsigned char& c) {
  for (;;) {
    const ssize_t got = ::read(fd, &c, 1);
    if (got == 1) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

// Reads one byte that arrives within timeout_ms. False when none does, or on an error.
bool read_byte_within(int fd, unsigned char& c, int timeout_ms) {
  pollfd waiting{fd, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&waiting, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  return ready > 0 && read_byte(fd, c);
}

// Writes all bytes to fd; gives up silently on an error, since the console has no one to tell.
void write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, bytes, size);
    if (done > 0) {
      bytes += done;
      size -= static_cast<std::size_t>(done);
    } else if (done < 0 && errno == EINTR) {
      continue;
    } else if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd waiting{fd, POLLOUT, 0};
      ::poll(&waiting, 1, -1);
    } else {
      return;
    }
  }
}

// After an ESC, takes the rest of a terminal escape sequence (ESC [ ... final, ESC O final, or
// ESC and one character for Alt with a key), so that none of it is left for the shell.
void consume_escape_sequence(int tty) {
  unsigned char c = 0;
  if (!read_byte_within(tty, c, ESCAPE_SEQUENCE_TIMEOUT_MS)) return;  // a lone ESC
  if (c != '[' && c != 'O') return;
  const bool control_sequence = c == '[';
  // Parameter and intermediate bytes (0x20-0x3F) run up to a final byte (0x40-0x7E).
  bool first = true;
  while (read_byte_within(tty, c, ESCAPE_SEQUENCE_TIMEOUT_MS)) {
    // The Linux console sends its function keys F1-F5 as ESC [ [ letter.
    if (control_sequence && first && c == '[') {
      first = false;
      continue;
    }
    first = false;
    if (c >= 0x40 && c <= 0x7E) return;
    if (c < 0x20 || c > 0x3F) return;  // not part of a sequence after all
  }
}

// Sets the terminal mode, retrying when a signal interrupts the wait for pending output.
bool set_terminal_mode(int tty, const termios& mode) {
  for (;;) {
    if (::tcsetattr(tty, TCSAFLUSH, &mode) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Reads one key press from the terminal, whose mode is already set for it.
void read_key_press(int tty) {
  unsigned char c = 0;
  if (!read_byte(tty, c)) return;
  if (c == ESCAPE) consume_escape_sequence(tty);
}

// A run allocates a few large blocks (the search's subset lists, file buffers) and frees them
// soon after. glibc would map each block separately and unmap it on release, and on virtual
// machines unmapping and touching fresh pages cost more than a small search itself. Serving
// them from the heap and keeping freed memory lets later stages reuse the pages.
void keep_freed_memory() {
#if defined(__GLIBC__)
  constexpr int LARGEST_HEAP_BLOCK = 64 * 1024 * 1024;
  constexpr int KEPT_FREE_MEMORY = 256 * 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, LARGEST_HEAP_BLOCK);
  mallopt(M_TRIM_THRESHOLD, KEPT_FREE_MEMORY);
#endif
}

class posix_platform final : public portable_platform {
 public:
  posix_platform() {
    // A console whose reader has gone away must not end the program: writes then just fail.
    std::signal(SIGPIPE, SIG_IGN);
    keep_freed_memory();
  }

  void write_console(std::string_view bytes) override {
    std::string out;
    append_crlf(out, bytes);
    write_all(STANDARD_OUTPUT, out.data(), out.size());
  }

  std::string read_token() override {
    return assemble_token([&](unsigned char& c) { return read_byte(STANDARD_INPUT, c); });
  }

  void wait_for_key() override {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return;
    termios saved{};
    if (::tcgetattr(tty, &saved) == 0) {
      termios waiting = saved;
      waiting.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      waiting.c_cc[VMIN] = 1;
      waiting.c_cc[VTIME] = 0;
      // Flushing drops what was typed ahead (the rest of the line typed at the prompt), so only
      // a key pressed from now on ends the wait; on restoring, whatever follows the key goes too.
      if (set_terminal_mode(tty, waiting)) read_key_press(tty);
      set_terminal_mode(tty, saved);
    }
    ::close(tty);
  }
};

}  // namespace

platform& system_platform() {
  static posix_platform instance;
  return instance;
}

}  // namespace balance
