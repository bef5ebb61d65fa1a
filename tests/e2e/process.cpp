#include "e2e/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace balance::testing {

namespace {

// input_fd -1: standard input closed.
[[noreturn]] void exec_child(const std::string& directory, int input_fd, int output_fd) {
  setsid();  // no controlling terminal: the key wait finds no console and returns
  if (chdir(directory.c_str()) != 0) _exit(126);
  if (input_fd >= 0) dup2(input_fd, 0);
  dup2(output_fd, 1);
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) dup2(null_fd, 2);
  if (input_fd < 0) close(0);
  execl(BALANCE_EXECUTABLE, BALANCE_EXECUTABLE, static_cast<char*>(nullptr));
  _exit(127);
}

// A file that holds input, read from its start; the child never blocks on a full pipe.
int input_file(const std::string& input) {
  char input_name[] = "/tmp/balance-input-XXXXXX";
  const int input_fd = mkstemp(input_name);
  if (input_fd < 0) throw std::runtime_error("mkstemp failed");
  unlink(input_name);
  if (write(input_fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::runtime_error("cannot write the input file");
  }
  lseek(input_fd, 0, SEEK_SET);
  return input_fd;
}

process_result run_with_input_fd(const std::string& directory, int input_fd, int timeout_seconds) {
  int output_pipe[2];
  if (pipe(output_pipe) != 0) throw std::runtime_error("pipe failed");

  const pid_t child = fork();
  if (child == 0) {
    close(output_pipe[0]);
    exec_child(directory, input_fd, output_pipe[1]);
  }
  if (input_fd >= 0) close(input_fd);
  close(output_pipe[1]);

  process_result result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd watch{output_pipe[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&watch, 1, static_cast<int>(left.count())) <= 0) {
      kill(child, SIGKILL);
      break;
    }
    const ssize_t got = read(output_pipe[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(output_pipe[0]);
  int wait_status = 0;
  rusage usage{};
  wait4(child, &wait_status, 0, &usage);
  if (WIFEXITED(wait_status)) result.exit_status = WEXITSTATUS(wait_status);
  result.max_rss_kb = usage.ru_maxrss;
  return result;
}

}  // namespace

process_result run_balance(const std::string& directory, const std::string& input,
                           int timeout_seconds) {
  return run_with_input_fd(directory, input_file(input), timeout_seconds);
}

process_result run_balance_input_closed(const std::string& directory, int timeout_seconds) {
  return run_with_input_fd(directory, -1, timeout_seconds);
}

const system_specifics& this_system() {
  static const system_specifics specifics{
      "Не удаётся создать файл {name}: File name too long.\n",
  };
  return specifics;
}

}  // namespace balance::testing
