/*
 * Measures one whole run of a child program, and reduces repeated runs to medians. The typed input
 * is queued in a pipe and the output file opened before the clock starts, then the child is
 * spawned and waited for. The wait also yields the child's resource usage, and the console file is
 * read back once the clock has stopped. A failure to set up, spawn or wait returns a default
 * result, whose exited_ok is false.
 */
#include "measured_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

#include "common/texts.h"

namespace balance::bench {

namespace {

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // With an even count the two middle values are averaged: 1, 2, 3, 10 gives middle 2 and (2 + 3)
  // / 2 = 2.5.
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

measurement median_of(const std::vector<measurement>& runs) {
  std::vector<double> wall, cpu, peak;
  for (const measurement& run : runs) {
    wall.push_back(run.wall_s);
    cpu.push_back(run.cpu_s);
    peak.push_back(run.peak_mb);
  }
  // Each figure has its own median, so the three may come from different runs.
  return {median(wall), median(cpu), median(peak)};
}

std::string solutions_found(const std::string& console) {
  const std::string_view found = balance::texts::SUMMARY_FOUND;
  const std::size_t at = console.find(found);
  if (at == std::string::npos) return "?";
  // The digits are kept as text, so a count too large for an integer type survives whole.
  std::size_t end = at + found.size();
  while (end < console.size() && console[end] >= '0' && console[end] <= '9') ++end;
  return console.substr(at + found.size(), end - at - found.size());
}

run_result run_measured(const std::string& executable, const std::vector<std::string>& arguments,
                        const std::string& directory, const std::string& typed,
                        const std::string& console_path) {
  int input[2];
  if (pipe(input) != 0) return {};
  // Nothing reads the pipe yet, so typed must fit in its buffer or this write blocks.
  const bool typed_in =
      write(input[1], typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
  // With the write end closed before the spawn, the child meets end of file after the typed text.
  close(input[1]);
  if (!typed_in) {
    close(input[0]);
    return {};
  }

  // The C locale off a terminal: the console texts come as the CP866 bytes the benchmarks look for.
  setenv("LC_ALL", "C", 1);
  // posix_spawn starts the child without copying this process's page tables as fork would.
  const int output = open(console_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int null = open("/dev/null", O_WRONLY);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  posix_spawn_file_actions_adddup2(&actions, null, 2);
  // The child changes directory before it executes the program, so a relative executable path
  // would be resolved from directory, while console_path was opened from the caller's.
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<char*> argv{const_cast<char*>(executable.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const auto started = std::chrono::steady_clock::now();
  pid_t child = -1;
  const bool spawned =
      output >= 0 && null >= 0 &&
      posix_spawn(&child, executable.c_str(), &actions, &attributes, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(input[0]);
  if (output >= 0) close(output);
  if (null >= 0) close(null);
  if (!spawned) return {};
  int wait_status = 0;
  rusage usage{};
  // wait4 reports this child's own usage, whereas RUSAGE_CHILDREN would accumulate over earlier
  // runs.
  if (wait4(child, &wait_status, 0, &usage) != child) return {};
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;

  run_result result;
  result.exited_ok = WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
  // Linux gives ru_maxrss in units of 1024 bytes: 250,000 becomes 256 MB.
  result.measured = {wall.count(), seconds(usage.ru_utime) + seconds(usage.ru_stime),
                     static_cast<double>(usage.ru_maxrss) * 1024 / 1e6};
  result.console = read_file(console_path);
  return result;
}

}  // namespace balance::bench
