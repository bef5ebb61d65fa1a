// The platform on POSIX systems: the console is file descriptors 0 and 1 read and written with
// read(2) and write(2), so nothing is buffered behind the program's back and a terminal's input is
// never read past the line that holds the name; under a UTF-8 locale, and on a terminal under the
// classic one, the program's own texts go out in UTF-8. The key press comes from the controlling
// terminal. Files are file descriptors too, so that a new file is made with O_EXCL and a file to
// read is checked with fstat before anything waits on it.
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/allocation_failure.h"
#include "platform/console_encoding.h"
#include "platform/large_memory.h"
#include "platform/name_scanner.h"
#include "platform/owned_files.h"
#include "platform/platform.h"
#include "platform/portable_platform.h"
#include "platform/processors.h"
#include "platform/text_bytes.h"
#include "platform/worker_thread.h"

namespace balance {

namespace {

constexpr int STANDARD_INPUT = 0;
constexpr int STANDARD_OUTPUT = 1;
constexpr int STANDARD_ERROR = 2;
constexpr unsigned char ESCAPE = 0x1B;
// The most bytes of standard input one read takes while the name is read.
constexpr std::size_t NAME_PIECE = 64 * 1024;
// How long the rest of an escape sequence may take to arrive after its ESC. Terminals send a
// sequence in one write, so only a slow link spreads it out.
constexpr int ESCAPE_SEQUENCE_TIMEOUT_MS = 100;

// Reads up to size bytes into buffer, retrying interrupted reads. 0 at the end of input or on an
// error.
std::size_t read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
}

// Reads one byte into c. False at the end of input or on an error.
bool read_byte(int fd, unsigned char& c) {
  return read_some(fd, reinterpret_cast<char*>(&c), 1) == 1;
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

// The largest arrays are mapped on their own (allocate_large below). Below them, a search of many
// items allocates and frees its lists and tables pass after pass, up to tens of megabytes at a
// time; glibc would map and unmap each one, and on virtual machines touching fresh pages costs
// more than a short pass. Serving them from the heap and keeping freed memory lets each pass
// reuse the pages of the one before.
void keep_freed_memory() {
#if defined(__GLIBC__)
  constexpr int LARGEST_HEAP_BLOCK = 64 * 1024 * 1024;
  constexpr int KEPT_FREE_MEMORY = 256 * 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, LARGEST_HEAP_BLOCK);
  mallopt(M_TRIM_THRESHOLD, KEPT_FREE_MEMORY);
#endif
}

// Where a file of the run's own lies: the directory it was made in, held open so that the file is
// reached through it however that directory is renamed or removed meanwhile, where its name begins
// in its path, and which file it is; and a descriptor of the file that holds its lock (see
// hold_file), -1 when it has none.
struct file_place {
  int directory = -1;
  std::size_t name_at = 0;
  dev_t device = 0;
  ino_t inode = 0;
  int hold = -1;
};

// A file changed this recently may have been made by a run a moment ago, before its lock.
constexpr std::int64_t YOUNG_FILE_SECONDS = 5;

// Marks a new file of the run's own as live with an exclusive advisory lock (flock), which other
// runs test for. The lock belongs to a descriptor of its own, so that it lasts past the file's
// close until the file is moved, removed or kept; it goes with the process however that ends.
// Returns that descriptor, or -1 where the file system takes no locks.
int hold_file(int fd) {
  const int hold = ::fcntl(fd, F_DUPFD_CLOEXEC, STANDARD_ERROR + 1);
  if (hold < 0) return -1;
  if (::flock(hold, LOCK_EX | LOCK_NB) != 0) {
    ::close(hold);
    return -1;
  }
  return hold;
}

// Reads what unheld_files gives of the file name in directory into file: false, and nothing
// read, when it is no regular file, is young, is held by a live run, or cannot be read.
bool read_unheld(int directory, const char* name, std::size_t start_bytes, unheld_file& file) {
  const int fd =
      ::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // A lock taken for a moment only, to learn whether a run holds the file.
  const bool unheld = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      now.tv_sec - info.st_mtime >= YOUNG_FILE_SECONDS &&
                      ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  if (unheld) {
    file.size = static_cast<std::uint64_t>(info.st_size);
    file.start.assign(std::min<std::uint64_t>(start_bytes, file.size), '\0');
    std::size_t got = 0;
    while (got < file.start.size()) {
      const ssize_t done =
          ::pread(fd, file.start.data() + got, file.start.size() - got, static_cast<off_t>(got));
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) break;
      got += static_cast<std::size_t>(done);
    }
    file.start.resize(got);
  }
  ::close(fd);
  return unheld;
}

// The terminal that the key wait has set for itself: tty is -1 outside the wait; mode_set tells
// whether the wait's mode is on now (not while the process is stopped, nor after it was continued
// in the background).
struct key_wait_terminal {
  int tty = -1;
  termios before{};
  termios waiting{};
  volatile sig_atomic_t mode_set = 0;
};

// What the signal handlers need: the run's own files, which an interrupt removes, and the terminal
// of the key wait, which an interrupt or a stop restores. Changed only with the handled signals
// blocked (interrupt_guard), so a handler never sees half an update; the program's other threads
// block every signal.
owned_files<char, file_place> own_files;
key_wait_terminal wait_terminal;

// The signals sent from outside whose default action ends the process. Each ends the run through
// end_by_interrupt. SIGPIPE and SIGXFSZ are ignored.
constexpr int INTERRUPTING_SIGNALS[] = {
    SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#if defined(SIGPOLL)
    SIGPOLL,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
};

// The signals that report a fault of the program itself. Sent by another process (kill), they
// end the run through end_by_interrupt as the interrupting signals do; raised by the program's
// own fault, they get what they had before (their default action, or a sanitizer's report).
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// The interrupting signals, the fault signals, the real-time ones included (those the C library
// keeps below SIGRTMIN for itself are left alone), and the stop and continue signals of the key
// wait.
sigset_t handled_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : INTERRUPTING_SIGNALS) sigaddset(&set, signal_number);
  for (const int signal_number : FAULT_SIGNALS) sigaddset(&set, signal_number);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    sigaddset(&set, signal_number);
  }
#endif
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  return set;
}

// Blocks the handled signals for its lifetime.
class interrupt_guard {
 public:
  interrupt_guard() {
    const sigset_t blocked = handled_signals();
    sigprocmask(SIG_BLOCK, &blocked, &before_);
  }
  interrupt_guard(const interrupt_guard&) = delete;
  interrupt_guard& operator=(const interrupt_guard&) = delete;
  ~interrupt_guard() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

// Whether the process is in the terminal's foreground, where it may change the terminal's mode:
// from the background that would stop it.
bool in_foreground(int tty) { return ::tcgetpgrp(tty) == ::getpgrp(); }

// Puts the terminal back as the key wait found it, when the wait's mode is on. Async-signal-safe.
void restore_terminal_before_wait() {
  if (wait_terminal.tty < 0 || wait_terminal.mode_set == 0 || !in_foreground(wait_terminal.tty)) {
    return;
  }
  ::tcsetattr(wait_terminal.tty, TCSANOW, &wait_terminal.before);
  wait_terminal.mode_set = 0;
}

// Removes the run's own files, each through the directory it was made in, and restores the
// terminal, then ends the process by the same signal with its default action, so that whoever
// started the run sees how it ended. Uses only async-signal-safe calls.
extern "C" void end_by_interrupt(int signal_number) {
  own_files.for_each([](const char* path, const file_place& place) {
    ::unlinkat(place.directory, path + place.name_at, 0);
  });
  restore_terminal_before_wait();
  ::signal(signal_number, SIG_DFL);
  // The signal is blocked while its handler runs: it ends the process when the handler returns.
  ::raise(signal_number);
}

// What each fault signal had before the run took it over, by its place in FAULT_SIGNALS.
struct sigaction fault_before[std::size(FAULT_SIGNALS)] = {};

// Whether a signal came from another process: sent by kill, sigqueue or tgkill (si_code SI_USER,
// SI_QUEUE, SI_TKILL) by a process other than this one. The system's own reports of a fault have
// a positive si_code; abort() and raise() send from this process.
bool sent_from_outside(const siginfo_t* info) {
  if (info == nullptr) return false;
  bool sent = info->si_code == SI_USER || info->si_code == SI_QUEUE;
#if defined(SI_TKILL)
  sent = sent || info->si_code == SI_TKILL;
#endif
  return sent && info->si_pid != ::getpid();
}

// A fault signal: sent from outside, it ends the run as an interrupt; raised by the program's own
// fault, it gets the action it had before. A fault of the hardware (a bad address, a bad
// instruction, a division by zero) happens again when the handler returns, now with that action;
// any other is raised again, and comes when the handler returns.
extern "C" void end_by_fault_signal(int signal_number, siginfo_t* info, void*) {
  if (sent_from_outside(info)) {
    end_by_interrupt(signal_number);
    return;
  }
  for (std::size_t k = 0; k < std::size(FAULT_SIGNALS); ++k) {
    if (FAULT_SIGNALS[k] == signal_number) ::sigaction(signal_number, &fault_before[k], nullptr);
  }
  const bool recurs = signal_number == SIGSEGV || signal_number == SIGBUS ||
                      signal_number == SIGFPE || signal_number == SIGILL;
  if (!recurs || info == nullptr || info->si_code <= 0) ::raise(signal_number);
}

// The key wait's handler of SIGTSTP (Ctrl+Z), set up when the wait begins.
struct sigaction stop_action {};

// Ctrl+Z in the key wait: the terminal is given back as it was before the process stops, by the
// signal's default action; the handler is set up again once the process is continued.
extern "C" void stop_with_terminal_restored(int) {
  const int saved_errno = errno;
  restore_terminal_before_wait();
  ::signal(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);  // pending: the handler runs with SIGTSTP blocked
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here until continued
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  ::sigaction(SIGTSTP, &stop_action, nullptr);
  errno = saved_errno;
}

// A continued key wait takes up its mode again, but only in the terminal's foreground (fg): a
// job continued in the background (bg) leaves the terminal to the shell, and its read stops it
// again until it is brought to the foreground.
extern "C" void resume_key_wait(int) {
  const int saved_errno = errno;
  if (wait_terminal.tty >= 0 && wait_terminal.mode_set == 0 && in_foreground(wait_terminal.tty) &&
      ::tcsetattr(wait_terminal.tty, TCSANOW, &wait_terminal.waiting) == 0) {
    wait_terminal.mode_set = 1;
  }
  errno = saved_errno;
}

// Whether the run was started with signal_number ignored (nohup, a background job): it stays so.
bool ignored_at_start(int signal_number) {
  struct sigaction before {};
  return sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN;
}

struct sigaction handler_action(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = handled_signals();
  action.sa_flags = SA_RESTART;
  return action;
}

// Interrupts end the run through end_by_interrupt, except those the run was started to ignore.
// A size limit (SIGXFSZ) makes the write fail instead of killing the run without a word, and a
// console whose reader has gone away (SIGPIPE) just fails writes.
void install_signal_handling() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction fault_action = handler_action(nullptr);
  fault_action.sa_sigaction = end_by_fault_signal;
  fault_action.sa_flags |= SA_SIGINFO;
  for (std::size_t k = 0; k < std::size(FAULT_SIGNALS); ++k) {
    if (ignored_at_start(FAULT_SIGNALS[k])) continue;
    sigaction(FAULT_SIGNALS[k], &fault_action, &fault_before[k]);
  }
  const struct sigaction action = handler_action(end_by_interrupt);
  const sigset_t handled = handled_signals();
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number == SIGTSTP || signal_number == SIGCONT) continue;
    if (std::find(std::begin(FAULT_SIGNALS), std::end(FAULT_SIGNALS), signal_number) !=
        std::end(FAULT_SIGNALS)) {
      continue;
    }
    if (sigismember(&handled, signal_number) != 1 || ignored_at_start(signal_number)) continue;
    sigaction(signal_number, &action, nullptr);
  }
}

// The stop and continue handlers of the key wait, in place for its lifetime; outside it a stop
// and a continue do what they do by default. A stop signal ignored from the start stays ignored.
class key_wait_stop_handling {
 public:
  key_wait_stop_handling() {
    stop_action = handler_action(stop_with_terminal_restored);
    stop_handled_ = !ignored_at_start(SIGTSTP);
    if (stop_handled_) sigaction(SIGTSTP, &stop_action, &stop_before_);
    const struct sigaction resume = handler_action(resume_key_wait);
    sigaction(SIGCONT, &resume, &continue_before_);
  }
  key_wait_stop_handling(const key_wait_stop_handling&) = delete;
  key_wait_stop_handling& operator=(const key_wait_stop_handling&) = delete;
  ~key_wait_stop_handling() {
    if (stop_handled_) sigaction(SIGTSTP, &stop_before_, nullptr);
    sigaction(SIGCONT, &continue_before_, nullptr);
  }

 private:
  bool stop_handled_ = false;
  struct sigaction stop_before_ {};
  struct sigaction continue_before_ {};
};

}  // namespace

int processors_available() {
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) return std::max(CPU_COUNT(&allowed), 1);
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

struct worker_thread::native {
  std::function<void()> body;
  pthread_t id{};
  bool joined = false;
};

worker_thread::worker_thread(std::unique_ptr<native> thread) : thread_(std::move(thread)) {}
worker_thread::worker_thread(worker_thread&& other) noexcept = default;
worker_thread& worker_thread::operator=(worker_thread&& other) noexcept {
  if (this != &other) {
    join();
    thread_ = std::move(other.thread_);
  }
  return *this;
}
worker_thread::~worker_thread() { join(); }

void worker_thread::join() {
  if (!thread_ || thread_->joined) return;
  pthread_join(thread_->id, nullptr);
  thread_->joined = true;
}

namespace {

extern "C" void* run_thread_body(void* thread) {
  static_cast<worker_thread::native*>(thread)->body();
  return nullptr;
}

// Blocks every signal on the calling thread for its lifetime, then restores its mask.
class signals_blocked {
 public:
  signals_blocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before_);
  }
  signals_blocked(const signals_blocked&) = delete;
  signals_blocked& operator=(const signals_blocked&) = delete;
  ~signals_blocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  const sigset_t& before() const { return before_; }

 private:
  sigset_t before_;
};

// Starts body on a thread of THREAD_STACK_BYTES with the calling thread's signal mask; the error
// number when it cannot.
int start_thread(worker_thread::native& thread) {
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0) return error;
  int error = pthread_attr_setstacksize(&attributes, THREAD_STACK_BYTES);
  if (error == 0) error = pthread_create(&thread.id, &attributes, run_thread_body, &thread);
  pthread_attr_destroy(&attributes);
  return error;
}

}  // namespace

worker_thread start_worker_thread(std::function<void()> body) {
  auto thread = std::make_unique<worker_thread::native>();
  thread->body = std::move(body);
  // The new thread starts with the mask of the one that makes it.
  const signals_blocked blocked;
  if (const int error = start_thread(*thread); error != 0) {
    throw std::system_error(error, std::generic_category(), "pthread_create");
  }
  return worker_thread(std::move(thread));
}

int run_on_program_thread(const std::function<int()>& body) {
  int result = 0;
  std::exception_ptr failure;
  worker_thread::native thread;
  {
    // The caller waits with every signal blocked; the new thread starts so too and takes the
    // caller's mask first, so that no signal meets the caller once the thread is there.
    const signals_blocked blocked;
    thread.body = [&] {
      pthread_sigmask(SIG_SETMASK, &blocked.before(), nullptr);
      try {
        result = body();
      } catch (...) {
        failure = std::current_exception();
      }
    };
    if (start_thread(thread) == 0) {
      pthread_join(thread.id, nullptr);
      thread.joined = true;
    }
  }
  if (!thread.joined) return body();
  if (failure) std::rethrow_exception(failure);
  return result;
}

namespace {

class posix_file final : public raw_file {
 public:
  explicit posix_file(int fd) : fd_(fd) {}
  ~posix_file() override {
    if (fd_ >= 0) ::close(fd_);
  }

  io_result read(char* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    for (;;) {
      const ssize_t done = ::read(fd_, buffer, size);
      if (done >= 0) {
        got = static_cast<std::size_t>(done);
        return io_result::success();
      }
      if (errno != EINTR) return failure_from_errno(errno);
    }
  }

  io_result write(const char* bytes, std::size_t size) override {
    while (size > 0) {
      const ssize_t done = ::write(fd_, bytes, size);
      if (done > 0) {
        bytes += done;
        size -= static_cast<std::size_t>(done);
      } else if (done < 0 && errno != EINTR) {
        return failure_from_errno(errno);
      } else if (done == 0) {
        return failure_from_errno(EIO);
      }
    }
    return io_result::success();
  }

  io_result rewind() override {
    if (::lseek(fd_, 0, SEEK_SET) != 0) return failure_from_errno(errno);
    return io_result::success();
  }

  // Blocks allocated ahead spare the file system finding them write by write: two large reports
  // written at once spend much less time in the kernel.
  void reserve(std::uint64_t size) override {
#if defined(__linux__)
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0 || size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max() - at)) return;
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, at, static_cast<off_t>(size)) == 0) reserved_ = true;
#else
    (void)size;
#endif
  }

  io_result close() override {
    const int fd = fd_;
    fd_ = -1;
    if (reserved_) give_back_unused(fd);
    // After an interrupted close the descriptor is gone on Linux: it is not closed again.
    if (::close(fd) != 0 && errno != EINTR) return failure_from_errno(errno);
    return io_result::success();
  }

 private:
  // Cutting a file at its own size drops the room reserved past its end; its bytes are whole
  // whether that works or not.
  static void give_back_unused(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return;
    const int cut = ::ftruncate(fd, info.st_size);
    (void)cut;
  }

  int fd_;
  bool reserved_ = false;
};

// Renames from to to in one directory without replacing: fails with EEXIST when to is taken.
// Where the system lacks the atomic call, a hard link to the new name followed by the removal of
// the old one does the same.
int rename_without_replacing(int directory, const char* from, const char* to) {
#if defined(RENAME_NOREPLACE)
  if (::renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  if (::linkat(directory, from, directory, to, 0) == 0) {
    ::unlinkat(directory, from, 0);
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return -1;
  // A file system without hard links: the last resort looks before it renames.
  struct stat existing {};
  if (::fstatat(directory, to, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(directory, from, directory, to);
}

// How the user's locale shapes console text: whether it is UTF-8, and whether it is the classic
// one. The locale is set only to read its code set and put back at once, so that nothing else the
// C library does changes with it.
struct console_locale {
  bool utf8 = false;
  bool classic = false;
};

console_locale user_console_locale() {
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    codeset = ::nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, "C");
  }
  const char* lc_all = std::getenv("LC_ALL");
  const char* lc_ctype = std::getenv("LC_CTYPE");
  const char* lang = std::getenv("LANG");
  return {locale_speaks_utf8(codeset, lc_all, lc_ctype, lang),
          names_classic_locale(lc_all, lc_ctype, lang)};
}

// A standard stream of console text: whether it is a terminal, and whether its text is UTF-8
// with LF line ends rather than CP866 with CR LF.
struct console_stream {
  int fd = -1;
  bool terminal = false;
  bool utf8 = false;
};

console_stream open_console_stream(int fd, const console_locale& locale) {
  const bool terminal = ::isatty(fd) == 1;
  return {fd, terminal, console_speaks_utf8(locale.utf8, locale.classic, terminal)};
}

// The columns of the terminal on fd; 0 when unknown.
std::size_t terminal_columns(int fd) {
  winsize size{};
  return ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// The directory part of path ("." for a bare name) and the last part.
std::pair<std::string, std::string> split_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Whether the directory's sticky bit (as on /tmp) keeps this process from replacing the existing
// file: there only the file's owner, the directory's owner or a privileged process may remove or
// rename it. The superuser is taken to hold that privilege.
bool sticky_keeps(const std::string& directory, const struct stat& file) {
  struct stat holder {};
  if (::stat(directory.c_str(), &holder) != 0 || (holder.st_mode & S_ISVTX) == 0) return false;
  const uid_t user = ::geteuid();
  return user != 0 && file.st_uid != user && holder.st_uid != user;
}

// How a directory is held open for the *at calls: for its path alone where the system allows,
// so that a directory that may be written but not listed can be held too.
#if defined(O_PATH)
constexpr int DIRECTORY_HOLD = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int DIRECTORY_HOLD = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Whether the directory path leads to the directory held open.
bool names_directory(const std::string& path, int held) {
  struct stat named {};
  struct stat open {};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(held, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Lets go of a file of the run's own and of its directory. REQUIRES: the handled signals are
// blocked.
void disown(const std::string& path) {
  if (const file_place* place = own_files.find(path)) {
    ::close(place->directory);
    if (place->hold >= 0) ::close(place->hold);
  }
  own_files.disown(path);
}

class posix_platform final : public portable_platform {
 public:
  posix_platform() {
    const console_locale locale = user_console_locale();
    output_ = open_console_stream(STANDARD_OUTPUT, locale);
    error_ = open_console_stream(STANDARD_ERROR, locale);
    install_signal_handling();
    keep_freed_memory();
  }

  void write_console(std::string_view bytes, text_origin origin) override {
    write_text(output_, bytes, origin);
  }

  void write_error(std::string_view bytes, text_origin origin) override {
    write_text(error_, bytes, origin);
  }

  bool shows_progress() override { return error_.terminal; }

  // The line is rewritten from its start and the rest of the old one cleared; it is cut to the
  // terminal's width, since a line that wraps could not be rewritten in place.
  void write_progress(std::string_view text) override {
    if (!error_.terminal) return;
    const std::size_t columns = terminal_columns(STANDARD_ERROR);
    if (columns > 0 && text.size() >= columns) text = text.substr(0, columns - 1);
    std::string out = "\r";
    if (error_.utf8) {
      append_cp866_as_utf8(out, text);
    } else {
      out.append(text);
    }
    out.append("\x1b[K");
    write_all(STANDARD_ERROR, out.data(), out.size());
  }

  // A terminal delivers a line per read, so reading stops with the name's line and never waits
  // for another.
  typed_name read_name() override {
    name_scanner<char> scanner;
    std::string piece(NAME_PIECE, '\0');
    for (;;) {
      const std::size_t got = read_some(STANDARD_INPUT, piece.data(), piece.size());
      if (got == 0 || scanner.take({piece.data(), got})) break;
    }
    return {scanner.word(), scanner.rest_ignored()};
  }

  // A stop (Ctrl+Z) gives the terminal back meanwhile, and a continue in the foreground sets the
  // wait up again, so that one key still ends it.
  void wait_for_key() override {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return;
    termios saved{};
    if (::tcgetattr(tty, &saved) == 0) {
      termios waiting = saved;
      waiting.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      waiting.c_cc[VMIN] = 1;
      waiting.c_cc[VTIME] = 0;
      key_wait_stop_handling stops;
      bool waiting_set = false;
      {
        interrupt_guard guard;
        wait_terminal.tty = tty;
        wait_terminal.before = saved;
        wait_terminal.waiting = waiting;
        // Flushing drops what was typed ahead (the rest of the line typed at the prompt), so only
        // a key pressed from now on ends the wait.
        waiting_set = set_terminal_mode(tty, waiting);
        wait_terminal.mode_set = waiting_set ? 1 : 0;
      }
      if (waiting_set) read_key_press(tty);
      {
        interrupt_guard guard;
        // On restoring, whatever follows the key goes too.
        if (wait_terminal.mode_set != 0) set_terminal_mode(tty, saved);
        wait_terminal.mode_set = 0;
        wait_terminal.tty = -1;
      }
      // The final message has no line end: the shell's prompt that follows starts a line of its
      // own.
      if (waiting_set && output_.terminal) write_text(output_, "\n", text_origin::own);
    }
    ::close(tty);
  }

  std::uint64_t unique_seed() override {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto nanoseconds = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u +
                             static_cast<std::uint64_t>(now.tv_nsec);
    return nanoseconds ^ (static_cast<std::uint64_t>(::getpid()) << 40);
  }

  open_result open_file(const std::string& path) override {
    // Non-blocking, so that opening a pipe does not wait for a writer; reads of a regular file
    // never wait anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      struct stat link {};
      if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        return open_result::failed(
            io_result::failure({std::strerror(error), error}, io_cause::dangling));
      }
      return open_result::failed(failure_from_errno(error));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
      ::close(fd);
      return open_result::failed(
          io_result::failure({std::strerror(error), error}, io_cause::not_regular));
    }
    return open_result::opened(std::make_unique<posix_file>(fd));
  }

  // The file is made through its directory, which is held open while the file is the run's own.
  open_result create_file(const std::string& path) override {
    const auto [directory_name, name] = split_path(path);
    interrupt_guard guard;
    const int directory = ::open(directory_name.c_str(), DIRECTORY_HOLD);
    if (directory < 0) return open_result::failed(failure_from_errno(errno));
    const int fd =
        ::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
      const int error = errno;
      if (fd >= 0) {
        ::unlinkat(directory, name.c_str(), 0);
        ::close(fd);
      }
      ::close(directory);
      return open_result::failed(failure_from_errno(error));
    }
    own_files.own(path,
                  {directory, path.size() - name.size(), info.st_dev, info.st_ino, hold_file(fd)});
    return open_result::opened(std::make_unique<posix_file>(fd));
  }

  io_result remove_file(const std::string& path) override {
    interrupt_guard guard;
    const file_place* place = own_files.find(path);
    const int removed = place != nullptr
                            ? ::unlinkat(place->directory, path.c_str() + place->name_at, 0)
                            : ::unlink(path.c_str());
    if (removed != 0) return failure_from_errno(errno);
    disown(path);
    return io_result::success();
  }

  // The file is moved within the directory it was made in, and only while to's directory part
  // still names that directory: when it was renamed or removed meanwhile, to would lie elsewhere.
  io_result move_file(const std::string& from, const std::string& to, bool replace) override {
    interrupt_guard guard;
    const file_place* place = own_files.find(from);
    int directory = AT_FDCWD;
    const char* from_name = from.c_str();
    std::string to_name = to;
    if (place != nullptr) {
      auto [to_directory, name] = split_path(to);
      if (!names_directory(to_directory, place->directory)) return failure_from_errno(ENOENT);
      directory = place->directory;
      from_name += place->name_at;
      to_name = std::move(name);
    }
    const int moved = replace ? ::renameat(directory, from_name, directory, to_name.c_str())
                              : rename_without_replacing(directory, from_name, to_name.c_str());
    if (moved != 0) return failure_from_errno(errno);
    disown(from);
    return io_result::success();
  }

  // A file whose directory was renamed or removed meanwhile is out of reach under its name: it
  // stays the run's own, so that it goes with the run.
  io_result keep_file(const std::string& path) override {
    interrupt_guard guard;
    const file_place* place = own_files.find(path);
    if (place == nullptr) return io_result::success();
    struct stat info {};
    if (::fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return failure_from_errno(errno);
    }
    if (info.st_dev != place->device || info.st_ino != place->inode) {
      return failure_from_errno(ENOENT);
    }
    disown(path);
    return io_result::success();
  }

  std::vector<unheld_file> unheld_files(const std::vector<std::string>& directories,
                                        bool (*wanted)(std::string_view name),
                                        std::size_t start_bytes) override {
    std::vector<unheld_file> found;
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const std::string& directory : directories) {
      const int held =
          ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (held < 0) continue;
      struct stat info {};
      if (::fstat(held, &info) != 0 ||
          std::find(seen.begin(), seen.end(), std::pair{info.st_dev, info.st_ino}) != seen.end()) {
        ::close(held);
        continue;
      }
      seen.emplace_back(info.st_dev, info.st_ino);
      DIR* listing = ::fdopendir(held);
      if (listing == nullptr) {
        ::close(held);
        continue;
      }
      while (const dirent* entry = ::readdir(listing)) {
        if (!wanted(entry->d_name)) continue;
        unheld_file file;
        if (!read_unheld(::dirfd(listing), entry->d_name, start_bytes, file)) continue;
        file.path = directory + entry->d_name;
        found.push_back(std::move(file));
      }
      ::closedir(listing);
    }
    return found;
  }

  space_result free_space(const std::string& path) override {
    space_result result;
    struct statvfs space {};
    struct stat info {};
    if (::statvfs(path.c_str(), &space) != 0 || ::stat(path.c_str(), &info) != 0) {
      result.error = failure_from_errno(errno);
      return result;
    }
    result.free_bytes = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    result.volume = std::to_string(static_cast<std::uint64_t>(info.st_dev));
    return result;
  }

  io_result check_new_name(const std::string& path) override {
    const auto [directory, name] = split_path(path);
    errno = 0;
    const long name_limit = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    if ((name_limit >= 0 && name.size() > static_cast<std::size_t>(name_limit)) ||
        path.size() >= PATH_MAX) {
      return failure_from_errno(ENAMETOOLONG);
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return io_result::success();
    if (S_ISDIR(info.st_mode)) return failure_from_errno(EISDIR);
    // A link is replaced, never written through: only a file's own mode counts.
    constexpr mode_t ANY_WRITE = S_IWUSR | S_IWGRP | S_IWOTH;
    if (S_ISREG(info.st_mode) && (info.st_mode & ANY_WRITE) == 0) return failure_from_errno(EACCES);
    if (sticky_keeps(directory, info)) return failure_from_errno(EPERM);
    return io_result::success();
  }

 private:
  // Own text in UTF-8 where the stream's text is UTF-8, each '\n' as it is; else own text as its
  // CP866 bytes, a name from outside in CP866 where it can be, and each '\n' as CR LF.
  static void write_text(const console_stream& stream, std::string_view bytes, text_origin origin) {
    std::string out;
    if (stream.utf8) {
      if (origin == text_origin::own) {
        append_cp866_as_utf8(out, bytes);
      } else {
        out.assign(bytes);
      }
    } else if (origin == text_origin::own) {
      append_crlf(out, bytes);
    } else {
      append_crlf(out, outside_text_as_cp866(bytes));
    }
    write_all(stream.fd, out.data(), out.size());
  }

  console_stream output_;
  console_stream error_;
};

}  // namespace

// Descriptors are numbered from the lowest free one: opening the null device while 0, 1 or 2 is
// closed gives that number, and the ones below it are open already.
bool open_standard_streams() {
  for (int fd = STANDARD_INPUT; fd <= STANDARD_ERROR; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened != fd) {
      if (opened >= 0) ::close(opened);
      return false;
    }
  }
  return true;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  if (argc < 1) return {};
  return {argv + 1, argv + argc};
}

system_habits this_system() { return {false, true}; }

platform& system_platform() {
  static posix_platform instance;
  return instance;
}

namespace {

// Huge pages are this large on the systems that have them (x86-64 and most others).
constexpr std::size_t HUGE_PAGE = 2 * 1024 * 1024;

// Smaller blocks come from the heap; larger ones are mapped on their own and filled with pages
// at once, by one system call rather than a fault per page.
constexpr std::size_t LARGE_BLOCK = 64 * 1024;

std::size_t rounded_up(std::size_t bytes, std::size_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

std::size_t mapped_size(std::size_t bytes) {
  return rounded_up(
      bytes, bytes >= HUGE_PAGE ? HUGE_PAGE : static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
}

// Maps size bytes on a huge page boundary: maps more and gives back what lies outside it.
void* map_on_huge_page_boundary(std::size_t size) {
  void* const mapped =
      mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = rounded_up(start, HUGE_PAGE);
  if (aligned > start) munmap(mapped, aligned - start);
  const std::size_t after = start + HUGE_PAGE - aligned;
  if (after > 0) munmap(reinterpret_cast<void*>(aligned + size), after);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

// Blocks of a huge page or more are marked for huge pages; the system still decides, and falls
// back to small pages. Then every page is put in place at once where the system can (Linux 5.14
// and later); elsewhere the pages come one fault at a time as they are touched.
void* allocate_large(std::size_t bytes) {
  if (bytes < LARGE_BLOCK) {
    if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
    note_failed_allocation(bytes);
    throw std::bad_alloc();
  }
  const std::size_t size = mapped_size(bytes);
  void* memory = nullptr;
  if (size >= HUGE_PAGE) {
    memory = map_on_huge_page_boundary(size);
#if defined(MADV_HUGEPAGE)
    if (memory != nullptr) madvise(memory, size, MADV_HUGEPAGE);
#endif
  } else {
    memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) memory = nullptr;
  }
  if (memory == nullptr) {
    note_failed_allocation(bytes);
    throw std::bad_alloc();
  }
#if defined(__linux__)
  constexpr int POPULATE_WRITE = 23;  // MADV_POPULATE_WRITE, not in every libc's headers yet
  madvise(memory, size, POPULATE_WRITE);
#endif
  return memory;
}

void free_large(void* memory, std::size_t bytes) noexcept {
  if (bytes < LARGE_BLOCK) {
    std::free(memory);
  } else {
    munmap(memory, mapped_size(bytes));
  }
}

}  // namespace balance
