// Whole runs of `balance` against `balance_straightforward` (the same program with the
// straightforward enumeration), side by side on three workloads: wall time, CPU time (user +
// system) and peak memory of each whole run, the median of a few repetitions, and the targets:
//   1. the sample data of seed 1 (30 masses): straightforward / fast wall time >= 300;
//   2. 40 random masses (about 485,000 blocks, a report near 390 MB): fast wall time below the
//      straightforward run of workload 1, peak memory below 100 MB;
//   3. 20 equal masses (184,756 blocks): final report bytes / fast CPU time >= 300 MB/s.
// Where both programs ran, their final reports must be byte-identical but for the elapsed time.
// Workload 0, one mass, shows the floor that starting the program sets on this machine.
// Each run gets a fresh directory under the temporary directory, removed at the end; a run reads
// its base name from a pipe and starts a new session, so its final key wait returns at once.
// Runs start with posix_spawn, so the clock does not count the copy of this process that fork
// would make; the peak memory of a run is then never below this process's own resident size,
// which the child shares until it starts the program (a few MB: an upper bound for small runs).
//
// Usage: balance_whole_run_compare [repetitions]   (default 3)
// Exit status 1 when a run fails or two reports differ; a missed target is printed, not failed.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/texts.h"
#include "mass_data/sample_generator.h"
#include "platform/text_bytes.h"
#include "report/transcoder.h"
#include "support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr double MB = 1e6;
constexpr char BASE_NAME[] = "data";
constexpr char FINAL_REPORT[] = "dataallbin.txt";
// Workload 2 holds the working and the final report at once, near 390 MB each.
constexpr std::uintmax_t LARGE_WORKLOAD_DISK = 1'000'000'000;

struct workload {
  std::string name;
  std::string data_file;     // as on disk, CR LF line ends
  bool run_straightforward;  // false where the straightforward enumeration takes hours
  int fast_runs_per_round;   // more for runs of a few milliseconds, whose times scatter more
};

std::string thousandths_text(std::uint64_t thousandths) {
  std::string fraction = std::to_string(thousandths % 1000);
  return std::to_string(thousandths / 1000) + "." + std::string(3 - fraction.size(), '0') +
         fraction;
}

std::string on_disk(const std::string& text) {
  std::string bytes;
  balance::append_crlf(bytes, text);
  return bytes;
}

std::vector<workload> workloads() {
  // Seed 8 gives 485,156 optimal divisions (a report of about 391 MB).
  std::mt19937_64 generator(8);
  std::string random_masses = "40\n";
  for (int i = 0; i < 40; ++i)
    random_masses += thousandths_text(1000 + generator() % 899001) + "\n";
  std::string equal_masses = "20\n";
  for (int i = 0; i < 20; ++i) equal_masses += "100.000\n";
  return {
      {"0: one mass (start-up floor)", on_disk("1\n5.500\n"), false, 5},
      {"1: sample data, seed 1 (30 masses)", on_disk(balance::sample_file_text(1)), true, 5},
      {"2: 40 random masses, 1 to 900 kg", on_disk(random_masses), false, 1},
      {"3: 20 equal masses", on_disk(equal_masses), true, 1},
  };
}

struct measurement {
  double wall_s = 0;
  double cpu_s = 0;
  double peak_mb = 0;
};

struct run_result {
  bool ok = false;
  measurement measured;
  std::string console;
};

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs executable in directory with the base name on standard input and standard output in a
// file beside the directory; measures the whole run of the child.
run_result run_once(const std::string& executable, const fs::path& directory) {
  const fs::path console_path = directory.string() + ".console";
  int input[2];
  if (pipe(input) != 0) return {};
  const std::string typed = std::string(BASE_NAME) + "\n";
  const bool typed_in =
      write(input[1], typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
  close(input[1]);
  if (!typed_in) {
    close(input[0]);
    return {};
  }

  // Everything but the run itself happens before the clock starts: the files are opened here,
  // and posix_spawn starts the child without copying this process's page tables as fork would.
  const int output = open(console_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int null = open("/dev/null", O_WRONLY);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  posix_spawn_file_actions_adddup2(&actions, null, 2);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A new session has no controlling terminal: the final key wait returns at once.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  char* const arguments[] = {const_cast<char*>(executable.c_str()), nullptr};

  const auto started = std::chrono::steady_clock::now();
  pid_t child = -1;
  const bool spawned =
      output >= 0 && null >= 0 &&
      posix_spawn(&child, executable.c_str(), &actions, &attributes, arguments, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(input[0]);
  if (output >= 0) close(output);
  if (null >= 0) close(null);
  if (!spawned) return {};
  int wait_status = 0;
  rusage usage{};
  if (wait4(child, &wait_status, 0, &usage) != child) return {};
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;

  run_result result;
  result.ok = WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0 &&
              fs::exists(directory / FINAL_REPORT) && !fs::exists(directory / "outdos");
  result.measured = {wall.count(), seconds(usage.ru_utime) + seconds(usage.ru_stime),
                     static_cast<double>(usage.ru_maxrss) * 1024 / MB};
  result.console = read_file(console_path);
  return result;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The median of each figure over the repetitions.
measurement median_of(const std::vector<measurement>& runs) {
  std::vector<double> wall, cpu, peak;
  for (const measurement& run : runs) {
    wall.push_back(run.wall_s);
    cpu.push_back(run.cpu_s);
    peak.push_back(run.peak_mb);
  }
  return {median(wall), median(cpu), median(peak)};
}

// The number of solutions that the console summary names.
std::string solutions_found(const std::string& console) {
  const std::string_view found = balance::texts::SUMMARY_FOUND;
  const std::size_t at = console.find(found);
  if (at == std::string::npos) return "?";
  std::size_t end = at + found.size();
  while (end < console.size() && console[end] >= '0' && console[end] <= '9') ++end;
  return console.substr(at + found.size(), end - at - found.size());
}

// The final report's elapsed-time line starts with these bytes (CP1251).
std::string elapsed_line_start() {
  std::string bytes;
  for (const char c : std::string_view(balance::texts::SUMMARY_ELAPSED)) {
    bytes.push_back(static_cast<char>(balance::CP866_TO_CP1251[static_cast<unsigned char>(c)]));
  }
  return bytes;
}

// Where the elapsed-time line begins and ends in a final report; both at its end when absent.
std::pair<std::uintmax_t, std::uintmax_t> elapsed_line(const fs::path& path) {
  const std::uintmax_t size = fs::file_size(path);
  const std::uintmax_t tail_start = size > 65536 ? size - 65536 : 0;
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(tail_start));
  const std::string tail(std::istreambuf_iterator<char>(in), {});
  const std::size_t begin = tail.rfind(elapsed_line_start());
  if (begin == std::string::npos) return {size, size};
  const std::size_t end = tail.find("\r\n", begin);
  return {tail_start + begin, end == std::string::npos ? size : tail_start + end + 2};
}

bool same_bytes(std::ifstream& a, std::ifstream& b, std::uintmax_t size) {
  std::vector<char> chunk_a(1 << 20), chunk_b(1 << 20);
  while (size > 0) {
    const auto step = static_cast<std::streamsize>(std::min<std::uintmax_t>(size, chunk_a.size()));
    a.read(chunk_a.data(), step);
    b.read(chunk_b.data(), step);
    if (!a || !b || !std::equal(chunk_a.data(), chunk_a.data() + step, chunk_b.data())) {
      return false;
    }
    size -= static_cast<std::uintmax_t>(step);
  }
  return true;
}

// True when the two final reports hold the same bytes apart from their elapsed-time lines.
bool same_report_but_elapsed(const fs::path& a, const fs::path& b) {
  const auto [a_begin, a_end] = elapsed_line(a);
  const auto [b_begin, b_end] = elapsed_line(b);
  const std::uintmax_t a_rest = fs::file_size(a) - a_end;
  if (a_begin != b_begin || a_rest != fs::file_size(b) - b_end) return false;
  std::ifstream in_a(a, std::ios::binary);
  std::ifstream in_b(b, std::ios::binary);
  if (!same_bytes(in_a, in_b, a_begin)) return false;
  in_a.seekg(static_cast<std::streamoff>(a_end));
  in_b.seekg(static_cast<std::streamoff>(b_end));
  return same_bytes(in_a, in_b, a_rest);
}

struct program {
  const char* name;
  std::string executable;
};

struct workload_result {
  std::vector<measurement> runs[2];  // per program: fast, straightforward
  measurement median[2];
  std::string solutions[2];
  double report_mb = 0;
  bool ran[2] = {false, false};
  bool identical = false;
};

// Runs the programs on one workload, alternating them in each round of repetitions.
bool run_workload(const workload& load, const program (&programs)[2], int repetitions,
                  workload_result& out) {
  const balance::testing::temporary_directory temp;
  const int count = load.run_straightforward ? 2 : 1;
  fs::path directories[2];
  for (int p = 0; p < count; ++p) {
    directories[p] = fs::path(temp.path()) / programs[p].name;
    fs::create_directory(directories[p]);
    std::ofstream(directories[p] / (std::string(BASE_NAME) + ".txt"), std::ios::binary)
        << load.data_file;
  }
  for (int round = 0; round < repetitions; ++round) {
    for (int p = 0; p < count; ++p) {
      for (int again = p == 0 ? load.fast_runs_per_round : 1; again > 0; --again) {
        const run_result run = run_once(programs[p].executable, directories[p]);
        if (!run.ok) {
          std::printf("  %s failed on workload %s\n", programs[p].name, load.name.c_str());
          return false;
        }
        out.runs[p].push_back(run.measured);
        out.solutions[p] = solutions_found(run.console);
        out.ran[p] = true;
      }
    }
  }
  for (int p = 0; p < count; ++p) out.median[p] = median_of(out.runs[p]);
  out.report_mb = static_cast<double>(fs::file_size(directories[0] / FINAL_REPORT)) / MB;
  out.identical = count == 2 && same_report_but_elapsed(directories[0] / FINAL_REPORT,
                                                        directories[1] / FINAL_REPORT);
  return count == 1 || out.identical;
}

void print_row(const std::string& workload_name, const char* program_name,
               const std::string& solutions, double report_mb, const measurement& m) {
  std::printf("%-36s %-16s %9s %10.1f %9.3f %9.3f %9.1f\n", workload_name.c_str(), program_name,
              solutions.c_str(), report_mb, m.wall_s, m.cpu_s, m.peak_mb);
}

void print_verdict(const char* what, bool met) {
  std::printf("  %-96s %s\n", what, met ? "met" : "MISSED");
}

void print_targets(const workload_result (&results)[4]) {
  char line[256];
  const measurement& fast1 = results[1].median[0];
  const measurement& straight1 = results[1].median[1];
  const measurement& fast2 = results[2].median[0];
  const measurement& fast3 = results[3].median[0];
  std::printf("\nTargets:\n");
  const double ratio = straight1.wall_s / fast1.wall_s;
  std::snprintf(line, sizeof line,
                "1. workload 1, straightforward / fast wall time: %.0f (CPU time: %.0f), "
                "needs >= 300",
                ratio, straight1.cpu_s / fast1.cpu_s);
  print_verdict(line, ratio >= 300);
  std::snprintf(line, sizeof line,
                "2. workload 2, fast wall time %.3f s < straightforward on workload 1 %.3f s",
                fast2.wall_s, straight1.wall_s);
  print_verdict(line, fast2.wall_s < straight1.wall_s);
  std::snprintf(line, sizeof line, "   workload 2, fast peak memory %.1f MB < 100 MB",
                fast2.peak_mb);
  print_verdict(line, fast2.peak_mb < 100);
  const double throughput = results[3].report_mb / fast3.cpu_s;
  std::snprintf(line, sizeof line,
                "3. workload 3, final report %.1f MB / CPU time %.3f s = %.0f MB/s, needs >= 300",
                results[3].report_mb, fast3.cpu_s, throughput);
  print_verdict(line, throughput >= 300);
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const program programs[2] = {{"balance", BALANCE_EXECUTABLE},
                               {"straightforward", BALANCE_STRAIGHTFORWARD_EXECUTABLE}};
  const std::uintmax_t free_space = fs::space(fs::temp_directory_path()).available;
  if (free_space < LARGE_WORKLOAD_DISK) {
    std::printf("Only %.0f MB free in %s; workload 2 needs %.0f MB.\n", free_space / MB,
                fs::temp_directory_path().c_str(), LARGE_WORKLOAD_DISK / MB);
    return 1;
  }
  std::printf(
      "Whole runs, median of %d (of %d for balance on workloads 0 and 1); MB = 10^6 bytes; "
      "CPU = user + system; peak = max RSS.\n",
      repetitions, 5 * repetitions);
  std::printf("%-36s %-16s %9s %10s %9s %9s %9s\n", "workload", "program", "solutions", "report MB",
              "wall s", "CPU s", "peak MB");
  std::fflush(stdout);

  const std::vector<workload> loads = workloads();
  workload_result results[4];
  bool all_ok = true;
  for (std::size_t w = 0; w < loads.size(); ++w) {
    const bool ok = run_workload(loads[w], programs, repetitions, results[w]);
    all_ok = all_ok && ok;
    for (int p = 0; p < 2; ++p) {
      if (!results[w].ran[p]) continue;
      print_row(p == 0 ? loads[w].name : "", programs[p].name, results[w].solutions[p],
                results[w].report_mb, results[w].median[p]);
    }
    if (loads[w].run_straightforward) {
      std::printf("%-36s final reports %s (elapsed-time line aside)\n", "",
                  results[w].identical ? "byte-identical" : "DIFFER");
    }
    std::fflush(stdout);
  }
  if (!all_ok) return 1;
  print_targets(results);
  return 0;
}
