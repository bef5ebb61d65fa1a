// Whole runs of `balance NAME` on jobs of more than 40 weights, where the search by exact totals,
// the report of every optimal division and its conversion make the run: wall time, CPU time and
// peak memory of each run, the median of a few repetitions, with BALANCE_THREADS=1 and 8, and the
// share of the one-thread wall time that eight threads take (target: at most 0.15 at 58 and 62).
// The jobs:
//   n wide masses, whole grams uniform from 1 to 999,999,999,999 (the engine benchmark's, seed
//   1000 + n), at n = 48, 52, 56, 58, and 60, 62 with --full; 56 also with 1000 threads, whose
//   peak must stay below 1 GiB;
//   the sweep: 52 masses, all multiples of 4 g but one, so that no subset lies at the smallest
//   distance and the nearest total is searched for.
// With --beside EXECUTABLE, every run is made by that program too (say, the main branch's build),
// right after this build's. The final reports of all runs of a job, whatever the threads and the
// program, must be the same bytes but for the elapsed time on their last line. The seeds are fixed,
// so every run solves the same jobs.
//
// Usage: balance_large_runs [--full] [--repetitions R] [--beside EXECUTABLE]
// Exit status 1 when a run fails or two reports differ; a missed target is printed, not failed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "measured_run.h"
#include "support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;
using balance::bench::measurement;

constexpr double GIB_MB = 1073741824 / 1e6;
constexpr double RATIO_TARGET = 0.15;
constexpr char FINAL_REPORT[] = "dataallbin.txt";

struct job {
  std::string name;
  std::string data_file;        // as on disk
  std::vector<int> threads;     // one run of each; 1 first, for the ratio
  bool ratio_targeted = false;  // the 8/1 share must be at most RATIO_TARGET
};

// Grams written as kilograms with three decimals.
std::string kilograms(std::uint64_t grams) {
  std::string fraction = std::to_string(grams % 1000);
  return std::to_string(grams / 1000) + "." + std::string(3 - fraction.size(), '0') + fraction;
}

std::string data_file(const std::vector<std::uint64_t>& grams) {
  std::string bytes = std::to_string(grams.size()) + "\r\n";
  for (const std::uint64_t mass : grams) bytes += kilograms(mass) + "\r\n";
  return bytes;
}

std::vector<std::uint64_t> wide_grams(int n) {
  std::mt19937_64 random(1000 + static_cast<std::uint64_t>(n));
  std::vector<std::uint64_t> grams;
  for (int k = 0; k < n; ++k) grams.push_back(1 + random() % 999'999'999'999ULL);
  return grams;
}

// The wide masses rounded up to multiples of 4 g, the last one less 3 g, and the first one 4 g
// more where that makes the total 5 modulo 8: every total is odd and none lies within 1 g of the
// half-sum, so the smallest possible distance is never met.
std::vector<std::uint64_t> sweep_grams(int n) {
  std::vector<std::uint64_t> grams = wide_grams(n);
  for (std::uint64_t& mass : grams) mass = (mass / 4 + 1) * 4;
  grams.back() -= 3;
  std::uint64_t sum = 0;
  for (const std::uint64_t mass : grams) sum += mass;
  if (sum % 8 != 5) grams.front() += 4;
  return grams;
}

std::vector<job> jobs(bool full) {
  std::vector<job> list;
  for (const int n : {48, 52, 56, 58, 60, 62}) {
    if (n >= 60 && !full) continue;
    std::vector<int> threads{1, 8};
    if (n == 56) threads.push_back(1000);
    list.push_back({std::to_string(n) + " wide masses", data_file(wide_grams(n)), threads,
                    n == 58 || n == 62});
  }
  list.push_back({"52 for the sweep", data_file(sweep_grams(52)), {1, 8}, false});
  return list;
}

// FNV-1a of a final report but its last line, which tells the elapsed time; 0 when unreadable.
std::uint64_t report_hash(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (!in || error || size < 2) return 0;
  // The last line starts after the last LF but the one that ends it.
  const std::uintmax_t tail_size = std::min<std::uintmax_t>(size, 4096);
  std::string tail(tail_size, '\0');
  in.seekg(static_cast<std::streamoff>(size - tail_size));
  in.read(tail.data(), static_cast<std::streamsize>(tail_size));
  const std::size_t last_line_lf = tail.rfind('\n', tail.size() - 2);
  const std::uintmax_t cut =
      last_line_lf == std::string::npos ? 0 : size - tail_size + last_line_lf + 1;
  in.seekg(0);
  std::uint64_t hash = 14695981039346656037ULL;
  std::vector<char> buffer(1 << 20);
  for (std::uintmax_t left = cut; left > 0 && in;) {
    const auto piece = static_cast<std::streamsize>(std::min<std::uintmax_t>(left, buffer.size()));
    in.read(buffer.data(), piece);
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      hash = (hash ^ static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)])) *
             1099511628211ULL;
    }
    left -= static_cast<std::uintmax_t>(in.gcount());
  }
  return hash;
}

struct run_figures {
  bool ok = false;
  measurement measured;
  std::string solutions;
  std::uint64_t report = 0;  // report_hash of its final report
};

// Runs executable on the job's data file with `threads` threads, repetitions times in a fresh
// directory.
run_figures run_job(const std::string& executable, const job& load, int threads, int repetitions) {
  const balance::testing::temporary_directory temp;
  std::ofstream(temp.file("data.txt"), std::ios::binary) << load.data_file;
  setenv("BALANCE_THREADS", std::to_string(threads).c_str(), 1);
  run_figures figures;
  std::vector<measurement> runs;
  for (int r = 0; r < repetitions; ++r) {
    fs::remove(temp.file(FINAL_REPORT));
    const balance::bench::run_result result = balance::bench::run_measured(
        executable, {"data"}, temp.path(), "", temp.path() + ".console");
    fs::remove(temp.path() + ".console");
    if (!result.exited_ok || !fs::exists(temp.file(FINAL_REPORT))) return figures;
    runs.push_back(result.measured);
    figures.solutions = balance::bench::solutions_found(result.console);
  }
  figures.report = report_hash(temp.file(FINAL_REPORT));
  figures.measured = balance::bench::median_of(runs);
  figures.ok = true;
  return figures;
}

struct options {
  bool full = false;
  int repetitions = 1;
  std::string beside;
};

bool parse(int argc, char** argv, options& chosen) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--full") {
      chosen.full = true;
    } else if (argument == "--repetitions" && i + 1 < argc) {
      chosen.repetitions = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--beside" && i + 1 < argc) {
      chosen.beside = argv[++i];
    } else {
      return false;
    }
  }
  return true;
}

// One row of the table; the share of the one-thread wall time when there is one.
void print_row(const job& load, const char* program, int threads, const run_figures& figures,
               double one_thread_wall) {
  std::string note;
  if (threads == 8 && one_thread_wall > 0) {
    const double share = figures.measured.wall_s / one_thread_wall;
    note = "8/1 " + std::to_string(share).substr(0, 5);
    if (load.ratio_targeted) note += share <= RATIO_TARGET ? " met" : " MISSED";
  }
  if (threads == 1000) {
    note = figures.measured.peak_mb <= GIB_MB ? "peak <= 1 GiB met" : "peak <= 1 GiB MISSED";
  }
  std::printf("%-18s %-7s %7d %12s %9.3f %9.3f %9.1f  %s\n", load.name.c_str(), program, threads,
              figures.solutions.c_str(), figures.measured.wall_s, figures.measured.cpu_s,
              figures.measured.peak_mb, note.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  options chosen;
  if (!parse(argc, argv, chosen)) {
    std::fprintf(stderr, "usage: %s [--full] [--repetitions R] [--beside EXECUTABLE]\n", argv[0]);
    return 2;
  }
  struct program {
    const char* label;
    std::string executable;
  };
  std::vector<program> programs{{"this", BALANCE_EXECUTABLE}};
  if (!chosen.beside.empty()) programs.push_back({"beside", chosen.beside});
  std::printf("Whole runs of balance NAME, median of %d; MB = 10^6 bytes; peak = max RSS.\n",
              chosen.repetitions);
  std::printf("%-18s %-7s %7s %12s %9s %9s %9s  %s\n", "job", "program", "threads", "solutions",
              "wall s", "CPU s", "peak MB", "note");
  bool all_ok = true;
  for (const job& load : jobs(chosen.full)) {
    std::vector<double> one_thread_wall(programs.size(), 0);
    std::uint64_t first_report = 0;  // every run's final report must be this one
    for (const int threads : load.threads) {
      for (std::size_t p = 0; p < programs.size(); ++p) {
        const run_figures figures =
            run_job(programs[p].executable, load, threads, chosen.repetitions);
        if (!figures.ok) {
          std::printf("%-18s %-7s %7d failed\n", load.name.c_str(), programs[p].label, threads);
          all_ok = false;
          continue;
        }
        if (threads == 1) one_thread_wall[p] = figures.measured.wall_s;
        print_row(load, programs[p].label, threads, figures, one_thread_wall[p]);
        if (first_report == 0) first_report = figures.report;
        if (figures.report != first_report) {
          std::printf("%-18s %-7s %7d: its final report differs from the first one's\n",
                      load.name.c_str(), programs[p].label, threads);
          all_ok = false;
        }
      }
    }
  }
  return all_ok ? 0 : 1;
}
