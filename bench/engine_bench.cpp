// Micro-benchmarks of the search engine: the whole search_partitions call (sum, both passes, the
// count, the solution blocks and the trailer) into a file that counts the bytes written and keeps
// none, so that the figures show the search and the formatting, not a disk.
//
// A run searches once, so every page of its subset lists is touched for the first time, and on
// small searches that is a large part of the cost; the narrow list layouts exist to save it.
// Between iterations here the allocator hands the same memory back, which hides that cost and
// makes the figures depend on what the allocator happens to keep. To time the lists as a run
// pays for them, have every large block mapped afresh (glibc):
//   MALLOC_MMAP_THRESHOLD_=16384 ./build/bench/bench/balance_engine_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <locale>
#include <random>
#include <sstream>
#include <string>

#include "common/fixed_mass.h"
#include "mass_data/sample_generator.h"
#include "search/partition_search.h"

namespace balance {
namespace {

// A file that counts what is written to it and reads as empty.
class counting_file final : public raw_file {
 public:
  explicit counting_file(std::int64_t& written) : written_(written) {}

  io_result read(char*, std::size_t, std::size_t& got) override {
    got = 0;
    return io_result::success();
  }
  io_result write(const char*, std::size_t size) override {
    written_ += static_cast<std::int64_t>(size);
    return io_result::success();
  }
  io_result rewind() override { return io_result::success(); }
  io_result close() override { return io_result::success(); }

 private:
  std::int64_t& written_;
};

// The search uses the platform only for its clock; nothing else of it is ever called.
class clock_only_platform final : public platform {
 public:
  void write_console(std::string_view, text_origin) override {}
  bool shows_progress() override { return false; }
  void write_progress(std::string_view) override {}
  typed_name read_name() override { return {}; }
  void wait_for_key() override {}
  std::int64_t clock_ms() override { return 0; }
  std::int64_t calendar_seconds() override { return 0; }
  std::uint64_t unique_seed() override { return 0; }
  open_result open_file(const std::string&) override { return {}; }
  open_result create_file(const std::string&) override { return {}; }
  io_result remove_file(const std::string&) override { return {}; }
  io_result move_file(const std::string&, const std::string&, bool) override { return {}; }
  void keep_file(const std::string&) override {}
  space_result free_space(const std::string&) override { return {}; }
  io_result check_new_name(const std::string&) override { return {}; }
};

// The masses of the sample data file for seed 1, as the driver converts them: 30 masses and
// 878 solution blocks.
fixed_masses sample_of_seed_one() {
  std::istringstream text(sample_file_text(1));
  text.imbue(std::locale::classic());
  int count = 0;
  text >> count;
  fixed_masses masses{0};
  double mass = 0.0;
  for (int k = 0; k < count && text >> mass; ++k) masses.push_back(to_fixed_mass(mass));
  return masses;
}

// count masses drawn from 0.001 to 100,000,000 kg: the subset totals go beyond 32 bits and are
// spread so widely that only a handful of subsets share the best difference, so the search itself
// is the cost.
fixed_masses wide_masses(int count) {
  std::mt19937_64 random(static_cast<std::uint64_t>(count));
  fixed_masses masses{0};
  for (int k = 0; k < count; ++k) {
    masses.push_back(10 * static_cast<fixed_mass>(1 + random() % 100'000'000'000ULL));
  }
  return masses;
}

// Masses from 1.000 to 900.000 kg, as in sample data files: every total fits 32 bits.
fixed_masses sample_range_masses(int count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  fixed_masses masses{0};
  for (int k = 0; k < count; ++k)
    masses.push_back(10 * static_cast<fixed_mass>(1000 + random() % 899001));
  return masses;
}

// Twenty masses of 1 kg: every subset of ten is optimal, 184,756 solution blocks.
fixed_masses twenty_equal_masses() { return fixed_masses(21, 10000); }

void run_search(benchmark::State& state, const fixed_masses& masses) {
  const int n = static_cast<int>(masses.size()) - 1;
  std::int64_t report_bytes = 0;
  const std::string path = "counted";
  for (auto _ : state) {
    clock_only_platform sys;
    std::int64_t written = 0;
    counting_file file(written);
    text_writer report(file);
    search_output out{report, path, [](const report_size&) { return status::success(); }, {}};
    const status result = search_partitions(sys, masses, n, out);
    if (!result.ok()) state.SkipWithError("the search failed");
    report_bytes = written;
    benchmark::DoNotOptimize(out.console.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * report_bytes);
  state.counters["report_bytes"] = static_cast<double>(report_bytes);
}

void BM_SampleOfSeedOne(benchmark::State& state) { run_search(state, sample_of_seed_one()); }
void BM_FortyWideMasses(benchmark::State& state) { run_search(state, wide_masses(40)); }
void BM_TwentyEqualMasses(benchmark::State& state) { run_search(state, twenty_equal_masses()); }
// The largest search whose halves fit 16-bit subsets.
void BM_ThirtyTwoMasses(benchmark::State& state) { run_search(state, sample_range_masses(32, 32)); }
void BM_ThirtyTwoWideMasses(benchmark::State& state) { run_search(state, wide_masses(32)); }
// Halves too large for 16-bit subsets, with few enough blocks that the lists weigh.
void BM_ThirtyFourMasses(benchmark::State& state) {
  run_search(state, sample_range_masses(34, 34));
}
// The largest search, with lists of 2^20 entries and hundreds of thousands of blocks.
void BM_FortyMasses(benchmark::State& state) { run_search(state, sample_range_masses(40, 40)); }

BENCHMARK(BM_SampleOfSeedOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FortyWideMasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwentyEqualMasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThirtyTwoMasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThirtyTwoWideMasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThirtyFourMasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FortyMasses)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace balance
