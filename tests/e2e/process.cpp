/*
 * Starts a program in a forked child and collects its output, exit and peak memory on POSIX. A
 * run's constructor prepares the descriptors and forks; the child applies its limits, locale and
 * streams in a fixed order and then becomes the program. Standard output comes back through a pipe
 * that has to be drained while the run works, whereas standard error goes to an unlinked file read
 * once at the end. Whichever method first learns by waiting that the child is gone records it, and
 * from then on the process id is no longer signalled or waited for.
 */
#include "e2e/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace balance::testing {

file_held_as_live::file_held_as_live(const std::string& path) {
  // Without O_CREAT a missing file leaves held() false. Close-on-exec matters because a flock lock
  // belongs to the open file, which a forked child shares: a program started meanwhile would
  // otherwise keep the lock after this object is gone.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  handle_ = fd;
  held_ = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

file_held_as_live::~file_held_as_live() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

namespace {

using clock_type = std::chrono::steady_clock;

// Mounts an empty file system over /dev, seen by this process alone, or exits 123.
void hide_devices() {
  // The mounts are made private first, since on a system with shared mounts the new /dev would
  // otherwise spread to the whole machine.
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "size=4096") != 0) {
    _exit(123);
  }
}

// input_fd -1: standard input closed.
[[noreturn]] void exec_child(const std::string& directory, int input_fd, int output_fd,
                             int error_fd, const run_limits& limits) {
  setsid();  // no controlling terminal: the key wait finds no console and returns
  start_signals_afresh();
  for (const auto& [resource, bytes] :
       {std::pair{RLIMIT_FSIZE, limits.file_size}, std::pair{RLIMIT_AS, limits.address_space},
        std::pair{RLIMIT_STACK, limits.stack}}) {
    // Soft and hard limit are equal, so an unprivileged program cannot raise its limit again.
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    if (bytes >= 0 && setrlimit(resource, &limit) != 0) _exit(125);
  }
  if (limits.user >= 0) {
    const auto id = static_cast<uid_t>(limits.user);
    // The user changes last: once setuid has given up root, the groups could no longer be set.
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(124);
  }
  // This comes after the change of user, so that user needs access to the directory.
  if (chdir(directory.c_str()) != 0) _exit(126);
  set_child_locale(limits.locale);
  if (input_fd >= 0) place_descriptor(input_fd, 0);
  place_descriptor(output_fd, 1);
  place_descriptor(error_fd, 2);
  if (input_fd < 0) close(0);
  if (limits.without_null_device) hide_devices();
  if (limits.output_closed) close(1);
  if (limits.error_closed) close(2);
  const char* program = limits.program.empty() ? BALANCE_EXECUTABLE : limits.program.c_str();
  // A given environment replaces the one set_child_locale has just changed, so limits.locale does
  // not reach the program then.
  exec_with_arguments(program, limits.arguments,
                      limits.use_environment ? &limits.environment : nullptr);
  // _exit, unlike exit, runs none of the exit handlers and flushes none of the buffered output
  // that the fork copied from the test.
  _exit(127);
}

// A file that holds input, read from its start; the child never blocks on a full pipe.
int input_file(const std::string& input) {
  char input_name[] = "/tmp/balance-input-XXXXXX";
  const int input_fd = mkostemp(input_name, O_CLOEXEC);
  if (input_fd < 0) throw std::runtime_error("mkstemp failed");
  // The file lives on through its descriptors and vanishes with the last one, even if the test
  // crashes.
  unlink(input_name);
  if (write(input_fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    close(input_fd);
    throw std::runtime_error("cannot write the input file");
  }
  lseek(input_fd, 0, SEEK_SET);
  return input_fd;
}

// Appends what fd holds to output, waiting up to timeout_ms for the first bytes. False at the
// end of the output (or on an error), true when more may come.
bool read_output(int fd, std::string& output, int timeout_ms) {
  char buffer[65536];
  for (;;) {
    pollfd watch{fd, POLLIN, 0};
    const int ready = poll(&watch, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    // A timeout (0) means more may still come; a poll error ends the reading.
    if (ready <= 0) return ready == 0;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    output.append(buffer, static_cast<std::size_t>(got));
    timeout_ms = 0;  // take the rest without waiting
  }
}

// Rounds down and never goes below 0, because poll takes a negative timeout as an endless wait:
// 2.9 ms left gives 2, while 0.4 ms left gives 0 and counts as expired.
int milliseconds_until(clock_type::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

void exec_with_arguments(const char* program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>* environment) {
  // The array points into the caller's strings without copying them, so they must stay unchanged
  // until the exec.
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  if (environment == nullptr) {
    execv(program, argv.data());
    return;
  }
  std::vector<char*> envp;
  for (const std::string& variable : *environment)
    envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);
  execve(program, argv.data(), envp.data());
}

void set_child_locale(const std::string& locale) {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(variable);
  if (!locale.empty() && setenv("LC_ALL", locale.c_str(), 1) != 0) _exit(126);
}

void start_signals_afresh() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    // An exec resets handlers by itself but keeps ignored signals ignored, and it keeps the signal
    // mask too.
    signal(signal_number, SIG_DFL);  // fails harmlessly for SIGKILL and SIGSTOP
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
}

bool place_descriptor(int fd, int target) {
  if (fd == target) return fcntl(fd, F_SETFD, 0) == 0;
  // The copy made by dup2 stays open across exec even when fd itself is close-on-exec.
  return dup2(fd, target) == target;
}

started_run::started_run(const std::string& directory, const std::string& input,
                         const run_limits& limits)
    : started_run(directory, input_file(input), limits) {}

started_run::started_run(const std::string& directory, int input_fd, const run_limits& limits) {
  // An empty temporary file takes standard error, so the child cannot block on it while the test
  // reads only the output pipe.
  error_fd_ = input_file("");
  int output_pipe[2];
  if (pipe2(output_pipe, O_CLOEXEC) != 0) {
    if (input_fd >= 0) close(input_fd);
    throw std::runtime_error("pipe failed");
  }
  pid_ = fork();
  if (pid_ == 0) exec_child(directory, input_fd, output_pipe[1], error_fd_, limits);
  if (input_fd >= 0) close(input_fd);
  // If the test kept its own copy of the write end, reading would never reach the end of the
  // output.
  close(output_pipe[1]);
  if (pid_ < 0) {
    close(output_pipe[0]);
    throw std::runtime_error("fork failed");
  }
  output_fd_ = output_pipe[0];
}

started_run::~started_run() {
  // A reaped process id may already belong to another process, so it must not be killed.
  if (!reaped_) {
    kill(pid_, SIGKILL);
    int wait_status = 0;
    waitpid(pid_, &wait_status, 0);
  }
  if (output_fd_ >= 0) close(output_fd_);
  close(error_fd_);
}

// Exit code 3 gives exit_status 3 and end_signal 0; death by SIGKILL leaves exit_status at -1 and
// sets end_signal to 9.
void started_run::take_end(int wait_status, long max_rss_kb) {
  reaped_ = true;
  if (WIFEXITED(wait_status)) result_.exit_status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result_.end_signal = WTERMSIG(wait_status);
  result_.max_rss_kb = max_rss_kb;
}

const std::string& started_run::output_so_far() {
  if (output_fd_ >= 0 && !read_output(output_fd_, result_.output, 0)) {
    close(output_fd_);
    output_fd_ = -1;
  }
  return result_.output;
}

bool started_run::ended() {
  if (reaped_) return true;
  int wait_status = 0;
  rusage usage{};
  // WNOHANG makes wait4 return 0 at once while the run is still going. A successful wait reaps the
  // child, so its status has to be kept here.
  if (wait4(pid_, &wait_status, WNOHANG, &usage) == pid_) take_end(wait_status, usage.ru_maxrss);
  return reaped_;
}

bool started_run::stop() {
  if (ended()) return false;
  kill(pid_, SIGSTOP);
  int wait_status = 0;
  rusage usage{};
  // WUNTRACED reports a stop as well as an end. The run may have ended just before the signal
  // arrived, and this wait then reaps it, so that end is recorded below.
  while (wait4(pid_, &wait_status, WUNTRACED, &usage) < 0 && errno == EINTR) {
  }
  if (WIFSTOPPED(wait_status)) return true;
  take_end(wait_status, usage.ru_maxrss);
  return false;
}

void started_run::send(int signal_number) {
  if (!reaped_) kill(pid_, signal_number);
}

process_result started_run::finish(int timeout_seconds) {
  const auto deadline = clock_type::now() + std::chrono::seconds(timeout_seconds);
  // The pipe is drained before the wait, as a run blocked on a full pipe would never end. One
  // deadline covers both loops.
  while (output_fd_ >= 0) {
    const int left = milliseconds_until(deadline);
    if (left == 0 || !read_output(output_fd_, result_.output, left)) {
      close(output_fd_);
      output_fd_ = -1;
    }
  }
  // The output ends with the run, or the time is up: a run that does not end now is killed.
  while (!ended()) {
    if (milliseconds_until(deadline) == 0) {
      kill(pid_, SIGKILL);
      int wait_status = 0;
      rusage usage{};
      wait4(pid_, &wait_status, 0, &usage);
      take_end(wait_status, usage.ru_maxrss);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  result_.error_output.clear();
  // The child wrote through the same open file, so the shared offset stands at the end of its text
  // and must go back to the start.
  if (lseek(error_fd_, 0, SEEK_SET) == 0) read_output(error_fd_, result_.error_output, 0);
  return result_;
}

process_result run_balance(const std::string& directory, const std::string& input,
                           int timeout_seconds) {
  started_run run(directory, input);
  return run.finish(timeout_seconds);
}

process_result run_balance_input_closed(const std::string& directory, int timeout_seconds) {
  // The -1 selects the constructor that takes a descriptor, and the child then closes its
  // descriptor 0.
  started_run run(directory, -1);
  return run.finish(timeout_seconds);
}

process_result run_balance_with_arguments(const std::string& directory,
                                          const std::vector<std::string>& arguments,
                                          const std::string& input, int timeout_seconds) {
  run_limits limits;
  limits.arguments = arguments;
  started_run run(directory, input, limits);
  return run.finish(timeout_seconds);
}

}  // namespace balance::testing
