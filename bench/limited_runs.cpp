// Whole runs of `balance --limit N NAME` on jobs of many weights, where the report lists the
// first N optimal divisions and the count of all: wall time, CPU time and peak memory of each
// run, the median of a few repetitions, against the targets:
//   45 masses like the sample's (uniform to the gram from 1 to 900 kg), --limit 1: within 1 s;
//   62 such masses, --limit 1: within 2 s;
//   100 such masses, --limit 1: within 10 s and at most 1 GiB peak;
//   100 masses of whole kilograms from 1 to 900, --limit 1: within 1 s.
// Also shown: the worst case of that range (100 masses near 900 kg) and the counts alone
// (--limit 0) at 62 and 100. The seeds are fixed, so every run solves the same jobs.
//
// Usage: balance_limited_runs [repetitions]   (default 3)
// Exit status 1 when a run fails; a missed target is printed, not failed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/texts.h"
#include "measured_run.h"
#include "platform/text_bytes.h"
#include "support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;
using balance::bench::measurement;

constexpr double GIB_MB = 1073741824 / 1e6;

struct job {
  std::string name;
  std::string data_file;  // as on disk
  std::string limit;
  double wall_target_s = 0;  // 0: no target
  double peak_target_mb = 0;
};

std::string thousandths_text(std::uint64_t thousandths) {
  std::string fraction = std::to_string(thousandths % 1000);
  return std::to_string(thousandths / 1000) + "." + std::string(3 - fraction.size(), '0') +
         fraction;
}

// count masses drawn uniformly, in grams, from lowest to highest.
std::string masses_file(int count, std::uint64_t seed, std::uint64_t lowest,
                        std::uint64_t highest) {
  std::mt19937_64 generator(seed);
  std::string text = std::to_string(count) + "\n";
  for (int i = 0; i < count; ++i) {
    text += thousandths_text(lowest + generator() % (highest - lowest + 1)) + "\n";
  }
  std::string bytes;
  balance::append_crlf(bytes, text);
  return bytes;
}

std::string sample_like(int count, std::uint64_t seed) {
  return masses_file(count, seed, 1000, 900000);
}

std::string whole_kilograms(int count, std::uint64_t seed) {
  std::mt19937_64 generator(seed);
  std::string text = std::to_string(count) + "\n";
  for (int i = 0; i < count; ++i) text += std::to_string(1 + generator() % 900) + ".000\n";
  std::string bytes;
  balance::append_crlf(bytes, text);
  return bytes;
}

std::vector<job> jobs() {
  return {
      {"45 sample-like, --limit 1", sample_like(45, 1), "1", 1.0, 0},
      {"62 sample-like, --limit 1", sample_like(62, 2), "1", 2.0, 0},
      {"100 sample-like, --limit 1", sample_like(100, 3), "1", 10.0, GIB_MB},
      {"100 whole kg, --limit 1", whole_kilograms(100, 4), "1", 1.0, 0},
      {"100 near 900 kg, --limit 1", masses_file(100, 5, 899000, 900000), "1", 0, GIB_MB},
      {"62 sample-like, --limit 0", sample_like(62, 2), "0", 0, 0},
      {"100 sample-like, --limit 0", sample_like(100, 3), "0", 0, 0},
  };
}

// Runs the job repetitions times in a fresh directory; false when a run fails.
bool run_job(const job& load, int repetitions, measurement& out, std::string& solutions) {
  const balance::testing::temporary_directory temp;
  std::ofstream(temp.file("data.txt"), std::ios::binary) << load.data_file;
  std::vector<measurement> runs;
  for (int r = 0; r < repetitions; ++r) {
    fs::remove(temp.file("dataallbin.txt"));
    const balance::bench::run_result result =
        balance::bench::run_measured(BALANCE_EXECUTABLE, {"--limit", load.limit, "data"},
                                     temp.path(), "", temp.path() + ".console");
    fs::remove(temp.path() + ".console");
    if (!result.exited_ok || !fs::exists(temp.file("dataallbin.txt"))) return false;
    runs.push_back(result.measured);
    solutions = balance::bench::solutions_found(result.console);
  }
  out = balance::bench::median_of(runs);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::printf("Whole runs of balance --limit N, median of %d; MB = 10^6 bytes; peak = max RSS.\n",
              repetitions);
  std::printf("%-30s %34s %9s %9s %9s  %s\n", "job", "solutions", "wall s", "CPU s", "peak MB",
              "target");
  bool all_ok = true;
  for (const job& load : jobs()) {
    measurement m;
    std::string solutions;
    if (!run_job(load, repetitions, m, solutions)) {
      std::printf("%-30s failed\n", load.name.c_str());
      all_ok = false;
      continue;
    }
    std::string target;
    if (load.wall_target_s > 0) {
      target += "wall <= " + std::to_string(load.wall_target_s).substr(0, 4) + " s " +
                (m.wall_s <= load.wall_target_s ? "met" : "MISSED");
    }
    if (load.peak_target_mb > 0) {
      target += std::string(target.empty() ? "" : "; ") + "peak <= 1 GiB " +
                (m.peak_mb <= load.peak_target_mb ? "met" : "MISSED");
    }
    std::printf("%-30s %34s %9.3f %9.3f %9.1f  %s\n", load.name.c_str(), solutions.c_str(),
                m.wall_s, m.cpu_s, m.peak_mb, target.c_str());
    std::fflush(stdout);
  }
  return all_ok ? 0 : 1;
}
