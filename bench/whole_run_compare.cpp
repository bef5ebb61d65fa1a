// Whole runs of `balance` against `balance_straightforward` (the same program with the
// straightforward enumeration) and against `balance_io_floor` (a process that does only the file
// I/O of the run: reads the data file, writes as many bytes as balance's final report to a working
// file and copies them into the final report), side by side on five workloads: wall time, CPU time
// (user + system) and peak memory of each whole run, the median of a few repetitions, and the
// targets:
//   1. the sample data of seed 1 (30 masses): straightforward / fast wall time >= 300;
//   2. 40 random masses (about 485,000 blocks, a report near 390 MB): fast wall time below the
//      straightforward run of workload 1, peak memory below 100 MB;
//   3. 20 equal masses (184,756 blocks): final report bytes / fast CPU time >= 300 MB/s;
//   4. on workloads 1 to 4 (workload 4: 24 equal masses, 2,704,156 blocks, a report near 1.5 GB),
//      balance's CPU time / the I/O floor's CPU time <= 1.5.
// Where both programs ran, their final reports must be byte-identical but for the elapsed time.
// Workload 0, one mass, shows what starting a program costs on this machine; the straightforward
// enumeration runs on workloads 1 and 3 only. The floor runs right after each run of balance,
// in a directory of its own, with the size of the final report that balance has just written.
// Each run starts in a directory that holds only the data file; a final report that is not
// compared at the end is removed after its run, so the disk holds one run's reports at a time.
// Each run gets a fresh directory under the temporary directory, removed at the end; a run reads
// its base name from a pipe and starts a new session, so its final key wait returns at once.
// Runs start with posix_spawn, so the clock does not count the copy of this process that fork
// would make; the peak memory of a run is then never below this process's own resident size,
// which the child shares until it starts the program (a few MB: an upper bound for small runs).
//
// Usage: balance_whole_run_compare [repetitions]   (default 3)
// Needs 1 GB free in the temporary directory for workload 2 and 4 GB for workload 4, checked
// before each.
// Exit status 1 when a run fails or two reports differ; a missed target is printed, not failed.
#include <stdlib.h>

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
#include "measured_run.h"
#include "platform/text_bytes.h"
#include "report/transcoder.h"
#include "support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr double MB = 1e6;
constexpr char BASE_NAME[] = "data";
constexpr char DATA_FILE[] = "data.txt";
constexpr char FINAL_REPORT[] = "dataallbin.txt";
// A run holds the working and the final report at once: near 390 MB each on workload 2, near
// 1.5 GB each on workload 4.
constexpr std::uintmax_t LARGE_WORKLOAD_DISK = 1'000'000'000;
constexpr std::uintmax_t LARGEST_WORKLOAD_DISK = 4'000'000'000;
// The most that balance's CPU time may be of the I/O floor's.
constexpr double FLOOR_CPU_TARGET = 1.5;

// The programs, in the order of the results.
enum program_index { FAST = 0, STRAIGHTFORWARD = 1, FLOOR = 2, PROGRAM_COUNT = 3 };
constexpr int WORKLOAD_COUNT = 5;

struct workload {
  std::string name;
  std::string data_file;           // as on disk, CR LF line ends
  bool run_straightforward;        // false where the straightforward enumeration takes hours
  int fast_runs_per_round;         // of balance and of the floor each; more for runs of a few
                                   // milliseconds, whose times scatter more
  std::uintmax_t disk_needed = 0;  // free bytes in the temporary directory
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

std::string equal_masses(int count) {
  std::string text = std::to_string(count) + "\n";
  for (int i = 0; i < count; ++i) text += "100.000\n";
  return text;
}

std::vector<workload> workloads() {
  // Seed 8 gives 485,156 optimal divisions (a report of about 391 MB).
  std::mt19937_64 generator(8);
  std::string random_masses = "40\n";
  for (int i = 0; i < 40; ++i)
    random_masses += thousandths_text(1000 + generator() % 899001) + "\n";
  return {
      {"0: one mass (start-up cost)", on_disk("1\n5.500\n"), false, 5},
      {"1: sample data, seed 1 (30 masses)", on_disk(balance::sample_file_text(1)), true, 5},
      {"2: 40 random masses, 1 to 900 kg", on_disk(random_masses), false, 1, LARGE_WORKLOAD_DISK},
      {"3: 20 equal masses", on_disk(equal_masses(20)), true, 1},
      {"4: 24 equal masses", on_disk(equal_masses(24)), false, 1, LARGEST_WORKLOAD_DISK},
  };
}

using balance::bench::measurement;
using balance::bench::median_of;
using balance::bench::run_result;
using balance::bench::solutions_found;

// Runs executable in directory with the base name on standard input, argument (when not empty)
// on its command line and standard output in a file beside the directory.
run_result run_once(const std::string& executable, const std::string& argument,
                    const fs::path& directory) {
  std::vector<std::string> arguments;
  if (!argument.empty()) arguments.push_back(argument);
  return balance::bench::run_measured(executable, arguments, directory.string(),
                                      std::string(BASE_NAME) + "\n",
                                      directory.string() + ".console");
}

// A run of balance or the straightforward enumeration left its final report and no working
// report.
bool left_final_report(const fs::path& directory) {
  return fs::exists(directory / FINAL_REPORT) && !fs::exists(directory / "outdos");
}

// A run of the floor left exactly the data file and a final report of the given size.
bool left_floor_report(const fs::path& directory, std::uintmax_t report_bytes) {
  const std::vector<std::string> expected = {DATA_FILE, FINAL_REPORT};
  return balance::testing::directory_listing(directory.string()) == expected &&
         fs::file_size(directory / FINAL_REPORT) == report_bytes;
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
  const char* directory;  // where it runs, in the workload's temporary directory
  std::string executable;
};

struct workload_result {
  std::vector<measurement> runs[PROGRAM_COUNT];
  measurement median[PROGRAM_COUNT];
  std::string solutions[PROGRAM_COUNT];
  std::uintmax_t report_bytes = 0;  // of balance's last final report
  bool ran[PROGRAM_COUNT] = {false, false, false};
  bool identical = false;
};

// One workload's runs: a directory per program, each holding the data file.
class workload_runs {
 public:
  workload_runs(const workload& load, const program (&programs)[PROGRAM_COUNT],
                workload_result& out)
      : load_(load), programs_(programs), out_(out) {
    for (int p = 0; p < PROGRAM_COUNT; ++p) {
      directories_[p] = fs::path(temp_.path()) / programs[p].directory;
      fs::create_directory(directories_[p]);
      std::ofstream(directories_[p] / DATA_FILE, std::ios::binary) << load.data_file;
    }
  }

  // Runs balance, then the floor on the size of balance's final report. Balance's report goes
  // before the floor runs unless it is compared at the end.
  bool run_fast_and_floor() {
    if (!run(FAST, "", left_final_report)) return false;
    out_.report_bytes = fs::file_size(report(FAST));
    if (!load_.run_straightforward) fs::remove(report(FAST));
    const std::uintmax_t bytes = out_.report_bytes;
    const bool floor_ok = run(FLOOR, std::to_string(bytes), [bytes](const fs::path& directory) {
      return left_floor_report(directory, bytes);
    });
    fs::remove(report(FLOOR));
    return floor_ok;
  }

  bool run_straightforward() { return run(STRAIGHTFORWARD, "", left_final_report); }

  // The medians of the runs made; the comparison of the reports when every run succeeded.
  void finish(bool all_ran) {
    for (int p = 0; p < PROGRAM_COUNT; ++p) {
      if (out_.ran[p]) out_.median[p] = median_of(out_.runs[p]);
    }
    out_.identical = all_ran && load_.run_straightforward &&
                     same_report_but_elapsed(report(FAST), report(STRAIGHTFORWARD));
  }

 private:
  fs::path report(int p) const { return directories_[p] / FINAL_REPORT; }

  // One run in a directory that holds only the data file; left_as_expected checks what it left.
  template <typename check>
  bool run(int p, const std::string& argument, check left_as_expected) {
    fs::remove(report(p));
    const run_result result = run_once(programs_[p].executable, argument, directories_[p]);
    if (!result.exited_ok || !left_as_expected(directories_[p])) {
      std::printf("  %s failed on workload %s\n", programs_[p].name, load_.name.c_str());
      return false;
    }
    out_.runs[p].push_back(result.measured);
    out_.solutions[p] = solutions_found(result.console);
    out_.ran[p] = true;
    return true;
  }

  const workload& load_;
  const program (&programs_)[PROGRAM_COUNT];
  workload_result& out_;
  const balance::testing::temporary_directory temp_;
  fs::path directories_[PROGRAM_COUNT];
};

// Runs the programs on one workload: in each round of repetitions, balance and the floor by
// turns, then the straightforward enumeration where it runs.
bool run_workload(const workload& load, const program (&programs)[PROGRAM_COUNT], int repetitions,
                  workload_result& out) {
  workload_runs runs(load, programs, out);
  bool all_ran = true;
  for (int round = 0; all_ran && round < repetitions; ++round) {
    for (int again = 0; all_ran && again < load.fast_runs_per_round; ++again) {
      all_ran = runs.run_fast_and_floor();
    }
    if (all_ran && load.run_straightforward) all_ran = runs.run_straightforward();
  }
  runs.finish(all_ran);
  return all_ran && (!load.run_straightforward || out.identical);
}

void print_header() {
  std::printf("%-36s %-16s %9s %10s %9s %9s %9s %10s\n", "workload", "program", "solutions",
              "report MB", "wall s", "CPU s", "peak MB", "CPU/floor");
}

// One program's medians on a workload; cpu_per_floor below zero leaves its column empty.
void print_row(const std::string& workload_name, const char* program_name,
               const std::string& solutions, double report_mb, const measurement& m,
               double cpu_per_floor) {
  std::printf("%-36s %-16s %9s %10.1f %9.3f %9.3f %9.1f", workload_name.c_str(), program_name,
              solutions.c_str(), report_mb, m.wall_s, m.cpu_s, m.peak_mb);
  if (cpu_per_floor >= 0) std::printf(" %10.2f", cpu_per_floor);
  std::printf("\n");
}

double cpu_per_floor(const workload_result& result, int p) {
  return result.median[p].cpu_s / result.median[FLOOR].cpu_s;
}

void print_workload(const workload& load, const program (&programs)[PROGRAM_COUNT],
                    const workload_result& result) {
  const double report_mb = static_cast<double>(result.report_bytes) / MB;
  bool first = true;
  for (const int p : {FAST, STRAIGHTFORWARD, FLOOR}) {
    if (!result.ran[p]) continue;
    print_row(first ? load.name : "", programs[p].name, p == FLOOR ? "-" : result.solutions[p],
              report_mb, result.median[p],
              p != FLOOR && result.ran[FLOOR] ? cpu_per_floor(result, p) : -1);
    first = false;
  }
  if (load.run_straightforward) {
    std::printf("%-36s final reports %s (elapsed-time line aside)\n", "",
                result.identical ? "byte-identical" : "DIFFER");
  }
}

void print_verdict(const char* what, bool met) {
  std::printf("  %-96s %s\n", what, met ? "met" : "MISSED");
}

void print_targets(const workload_result (&results)[WORKLOAD_COUNT]) {
  char line[256];
  const measurement& fast1 = results[1].median[FAST];
  const measurement& straight1 = results[1].median[STRAIGHTFORWARD];
  const measurement& fast2 = results[2].median[FAST];
  const measurement& fast3 = results[3].median[FAST];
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
  const double report3_mb = static_cast<double>(results[3].report_bytes) / MB;
  const double throughput = report3_mb / fast3.cpu_s;
  std::snprintf(line, sizeof line,
                "3. workload 3, final report %.1f MB / CPU time %.3f s = %.0f MB/s, needs >= 300",
                report3_mb, fast3.cpu_s, throughput);
  print_verdict(line, throughput >= 300);
  for (int w = 1; w < WORKLOAD_COUNT; ++w) {
    const double floor_ratio = cpu_per_floor(results[w], FAST);
    std::snprintf(line, sizeof line,
                  "%s workload %d, balance CPU / floor CPU = %.2f, needs <= %.1f",
                  w == 1 ? "4." : "  ", w, floor_ratio, FLOOR_CPU_TARGET);
    print_verdict(line, floor_ratio <= FLOOR_CPU_TARGET);
  }
}

// True when the temporary directory has the room that the workload needs; says so when not.
bool enough_space_for(const workload& load) {
  if (load.disk_needed == 0) return true;
  const fs::path temp = fs::temp_directory_path();
  const std::uintmax_t free_space = fs::space(temp).available;
  if (free_space >= load.disk_needed) return true;
  std::printf("Only %.0f MB free in %s; the workload %s needs %.0f MB.\n", free_space / MB,
              temp.c_str(), load.name.c_str(), load.disk_needed / MB);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const program programs[PROGRAM_COUNT] = {
      {"balance", "balance", BALANCE_EXECUTABLE},
      {"straightforward", "straightforward", BALANCE_STRAIGHTFORWARD_EXECUTABLE},
      {"I/O floor", "floor", BALANCE_IO_FLOOR_EXECUTABLE}};
  std::printf(
      "Whole runs, median of %d (of %d for balance and the I/O floor on workloads 0 and 1); "
      "MB = 10^6 bytes; CPU = user + system; peak = max RSS; CPU/floor = CPU / the I/O floor's "
      "CPU.\n",
      repetitions, 5 * repetitions);
  print_header();
  std::fflush(stdout);

  const std::vector<workload> loads = workloads();
  workload_result results[WORKLOAD_COUNT];
  bool all_ok = true;
  for (std::size_t w = 0; w < loads.size(); ++w) {
    if (!enough_space_for(loads[w])) return 1;
    const bool ok = run_workload(loads[w], programs, repetitions, results[w]);
    all_ok = all_ok && ok;
    print_workload(loads[w], programs, results[w]);
    std::fflush(stdout);
  }
  if (!all_ok) return 1;
  print_targets(results);
  return 0;
}
