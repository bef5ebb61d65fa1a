// Micro-benchmarks of the search engine. Up to 40 masses, the whole search_partitions call (sum,
// both passes, the count, the solution blocks and the trailer) into a file that counts the bytes
// written and keeps none, so that the figures show the search and the formatting, not a disk.
// Past 40, the engine alone, handing every division to a sink that only counts them, on one
// thread and on eight, with the peak memory of each; and the time that counts with
// few distinct totals take to reach their refusal. Then the table search, on one thread: the
// count and the first subset for up to 100 masses, the count alone, and the peak of each.
//
// A run searches once, so every page of its lists is touched for the first time, and on small
// searches that is a large part of the cost. The large arrays come straight from the system
// (platform/large_memory.h), so iterations here pay for it as a run does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/fixed_mass.h"
#include "mass_data/sample_generator.h"
#include "platform/processors.h"
#include "search/exact_totals.h"
#include "search/nearest_total.h"
#include "search/optimal_count.h"
#include "search/partition_engine.h"
#include "search/partition_search.h"
#include "search/subset_table.h"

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
  void write_error(std::string_view, text_origin) override {}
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
  io_result keep_file(const std::string&) override { return {}; }
  std::vector<unheld_file> unheld_files(const std::vector<std::string>&, bool (*)(std::string_view),
                                        std::size_t) override {
    return {};
  }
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

// Masses of whole grams drawn uniformly from 0.001 to 999,999,999.999 kg, the seed fixed by count.
fixed_masses whole_gram_masses(int count) {
  std::mt19937_64 random(1000 + static_cast<std::uint64_t>(count));
  fixed_masses masses{0};
  for (int k = 0; k < count; ++k) {
    masses.push_back(10 * static_cast<fixed_mass>(1 + random() % 999'999'999'999ULL));
  }
  return masses;
}

// The peak resident memory of the process since the last reset, in MiB (Linux; 0 elsewhere).
double peak_mebibytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

// Starts a new peak from the memory resident now (Linux 4.0 and later).
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The engine on its own: every optimal subset handed to a sink that counts them. threads 0: every
// processor.
void run_engine(benchmark::State& state, const fixed_masses& masses, int threads,
                bool refuse = false) {
  const int n = static_cast<int>(masses.size()) - 1;
  search_options options;
  options.threads = threads == 0 ? processors_available() : threads;
  std::int64_t counted = 0;
  std::int64_t handed = 0;
  double peak = 0.0;
  for (auto _ : state) {
    reset_peak_memory();
    handed = 0;
    find_optimal_subsets(
        masses, n,
        [&](const optimal_count& count) {
          counted = count.subsets;
          return refuse ? status::space_failure(count.subsets, 0, 0) : status::success();
        },
        [&](std::uint64_t, fixed_mass) {
          ++handed;
          return true;
        },
        options);
    peak = std::max(peak, peak_mebibytes());
  }
  if (!refuse && handed != counted) state.SkipWithError("handed over other than counted");
  state.counters["optimal_subsets"] = static_cast<double>(counted);
  state.counters["threads"] = options.threads;
  state.counters["peak_MiB"] = peak;
}

void BM_WideMasses(benchmark::State& state) {
  run_engine(state, whole_gram_masses(static_cast<int>(state.range(0))),
             static_cast<int>(state.range(1)));
}

// Counts that end in a refusal, as a run with an ordinary disk has them.
void BM_RefusalOfSixtyTwoEqualMasses(benchmark::State& state) {
  run_engine(state, fixed_masses(63, 10000), 0, true);
}
void BM_RefusalOfWeightsOneToSixtyTwoKilograms(benchmark::State& state) {
  fixed_masses masses{0};
  for (int k = 1; k <= 62; ++k) masses.push_back(10000 * k);
  run_engine(state, masses, 0, true);
}
void BM_RefusalOfSixtyTwoSampleMasses(benchmark::State& state) {
  run_engine(state, sample_range_masses(62, 62), 0, true);
}

BENCHMARK(BM_SampleOfSeedOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FortyWideMasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwentyEqualMasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThirtyTwoMasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThirtyTwoWideMasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThirtyFourMasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FortyMasses)->Unit(benchmark::kMillisecond);

// n = 48 to 62 on one thread and on eight, and 56 on a thousand, whose peak memory stays that of
// a few workers; 62 takes about half a minute on one thread, once.
BENCHMARK(BM_WideMasses)
    ->ArgNames({"n", "threads"})
    ->ArgsProduct({{48, 50, 52, 54, 56, 58, 60}, {1, 8}})
    ->Args({56, 1000})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_WideMasses)
    ->ArgNames({"n", "threads"})
    ->Args({62, 1})
    ->Args({62, 8})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_RefusalOfSixtyTwoEqualMasses)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RefusalOfWeightsOneToSixtyTwoKilograms)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RefusalOfSixtyTwoSampleMasses)->Unit(benchmark::kMillisecond)->Iterations(1);

// The table search (search/subset_table.h) on one thread: the count of all optimal subsets, then
// the first `wanted` of them (0: the count alone, as a refused approval ends it), with the peak
// memory, the time to the count and the time from it to the first subset.
void run_table(benchmark::State& state, const fixed_masses& masses, std::uint64_t wanted) {
  const int n = static_cast<int>(masses.size()) - 1;
  wide_count counted = 0;
  std::uint64_t handed = 0;
  double peak = 0.0;
  double to_count = 0.0;
  double to_first = 0.0;
  for (auto _ : state) {
    reset_peak_memory();
    handed = 0;
    const auto start = std::chrono::steady_clock::now();
    auto counted_at = start;
    find_optimal_subsets_by_table(
        masses, n, {},
        [&](const table_count& count) {
          counted = count.subsets;
          counted_at = std::chrono::steady_clock::now();
          if (wanted == 0) return status::space_failure(0, 0, 0);
          return status::success();
        },
        [&](wide_subset, fixed_mass) {
          if (handed == 0) {
            to_first = std::chrono::duration<double>(std::chrono::steady_clock::now() - counted_at)
                           .count();
          }
          return ++handed < wanted;
        });
    to_count = std::chrono::duration<double>(counted_at - start).count();
    peak = std::max(peak, peak_mebibytes());
  }
  if (handed != std::min<wide_count>(counted, wanted)) state.SkipWithError("handed too few");
  state.counters["optimal_subsets"] = static_cast<double>(counted);
  state.counters["span"] = static_cast<double>(table_span(masses, n));
  state.counters["count_s"] = to_count;
  state.counters["first_s"] = to_first;
  state.counters["peak_MiB"] = peak;
}

// Masses like the sample's, to the gram from 1.000 to 900.000 kg: n of them.
void BM_TableFirstOfSampleMasses(benchmark::State& state) {
  run_table(state, sample_range_masses(static_cast<int>(state.range(0)), 4500), 1);
}
void BM_TableCountOfSampleMasses(benchmark::State& state) {
  run_table(state, sample_range_masses(static_cast<int>(state.range(0)), 4500), 0);
}
// 100 masses of whole kilograms from 1 to 900 kg.
void BM_TableFirstOfWholeKilograms(benchmark::State& state) {
  std::mt19937_64 random(900);
  fixed_masses masses{0};
  for (int k = 0; k < 100; ++k)
    masses.push_back(10000 * static_cast<fixed_mass>(1 + random() % 900));
  run_table(state, masses, 1);
}
// The widest span of the sample's range: 100 masses to the gram from 890.000 to 900.000 kg.
void BM_TableFirstNearNineHundredKilograms(benchmark::State& state) {
  std::mt19937_64 random(8900);
  fixed_masses masses{0};
  for (int k = 0; k < 100; ++k)
    masses.push_back(10 * static_cast<fixed_mass>(890'000 + random() % 10'001));
  run_table(state, masses, 1);
}

BENCHMARK(BM_TableFirstOfSampleMasses)
    ->ArgName("n")
    ->Arg(45)
    ->Arg(62)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_TableCountOfSampleMasses)
    ->ArgName("n")
    ->Arg(62)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_TableFirstOfWholeKilograms)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TableFirstNearNineHundredKilograms)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every optimal subset handed to a sink that counts them, by the table search (engine 1) or by
// find_optimal_subsets (engine 0), on one thread: which of the two lists many solutions faster.
// kind 0: masses like the sample's; 1: equal masses of 1 kg.
void BM_AllOptimalSubsets(benchmark::State& state) {
  const int n = static_cast<int>(state.range(1));
  const fixed_masses masses =
      state.range(0) == 0 ? sample_range_masses(n, 4500) : fixed_masses(n + 1, 10000);
  if (state.range(2) == 0) {
    run_engine(state, masses, 1);
  } else {
    run_table(state, masses, ~std::uint64_t{0});
  }
}
BENCHMARK(BM_AllOptimalSubsets)
    ->ArgNames({"kind", "n", "table"})
    ->ArgsProduct({{0}, {41, 45}, {0, 1}})
    ->ArgsProduct({{1}, {30, 32}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// ---- The nearest-total sweep and the fallback of the exact pass that walks totals in order.

// Whole grams as whole_gram_masses draws them, each rounded up to a multiple of 4 g but the last,
// 3 g less (1 modulo 4), and the first 4 g more where needed for a sum of 5 modulo 8: no subset
// lies at the smallest distance that the common divisor allows, so the engine sweeps for the
// nearest total.
fixed_masses masses_off_multiples_of_four(int count) {
  std::mt19937_64 random(1000 + static_cast<std::uint64_t>(count));
  std::vector<std::uint64_t> grams;
  for (int k = 0; k < count; ++k) grams.push_back((1 + random() % 999'999'999'999ULL) / 4 * 4 + 4);
  grams.back() -= 3;
  std::uint64_t sum = 0;
  for (const std::uint64_t g : grams) sum += g;
  if (sum % 8 != 5) grams.front() += 4;
  fixed_masses masses{0};
  for (const std::uint64_t g : grams) masses.push_back(10 * static_cast<fixed_mass>(g));
  return masses;
}

// The sweep alone, as the engine calls it: the masses against their half-sum.
void BM_NearestTotalSweep(benchmark::State& state) {
  const fixed_masses masses = masses_off_multiples_of_four(static_cast<int>(state.range(0)));
  const int n = static_cast<int>(masses.size()) - 1;
  const std::vector<scaled_mass> items(masses.begin() + 1, masses.end());
  const auto threads = static_cast<int>(state.range(1));
  scaled_mass nearest = 0;
  for (auto _ : state) nearest = nearest_total_distance(items, half_sum_of(masses, n), threads);
  state.counters["nearest"] = static_cast<double>(nearest);
  state.counters["threads"] = threads;
}

// The whole engine on the same masses: the exact pass, the sweep, the exact pass at its distance.
void BM_NearestTotalEngine(benchmark::State& state) {
  run_engine(state, masses_off_multiples_of_four(static_cast<int>(state.range(0))),
             static_cast<int>(state.range(1)));
}

BENCHMARK(BM_NearestTotalSweep)
    ->ArgNames({"n", "threads"})
    ->Args({52, 1})
    ->Args({52, 8})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_NearestTotalEngine)
    ->ArgNames({"n", "threads"})
    ->Args({52, 1})
    ->Args({52, 8})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

bool is_prime(std::uint64_t value) {
  if (value < 2) return false;
  for (std::uint64_t d = 2; d * d <= value; ++d) {
    if (value % d == 0) return false;
  }
  return true;
}

// Wide masses whose subset totals pile up on one residue for each of the six primes that the
// exact pass tries as its modulus (the first at least the 2^13 groups of a run of 13 items, each
// next one at least a third larger): five items of the first run are multiples of the first two
// primes, five more of the next two, and five of the third run of the last two. No modulus spreads
// the groups, so the pass walks the pairs in order of total.
fixed_masses masses_piled_on_residues(int count) {
  std::uint64_t primes[6] = {};
  for (std::uint64_t p = 0, candidate = 8192; p < 6; ++p) {
    while (!is_prime(candidate)) ++candidate;
    primes[p] = candidate;
    candidate += candidate / 3 + 1;
  }
  const int run = count / 4;
  std::mt19937_64 random(2000 + static_cast<std::uint64_t>(count));
  fixed_masses masses{0};
  for (int k = 0; k < count; ++k) {
    const int factored = k < 10 ? k / 5 : (k >= 2 * run && k < 2 * run + 5 ? 2 : -1);
    std::uint64_t grams = 1 + random() % 999'999'999'999ULL;
    if (factored >= 0) {
      const std::uint64_t factor = primes[2 * factored] * primes[2 * factored + 1];
      grams = factor * (1 + random() % (999'999'999'999ULL / factor));
    }
    masses.push_back(10 * static_cast<fixed_mass>(grams));
  }
  return masses;
}

// The engine on masses that force the walk in order, and the walk alone, counting the subsets at
// the half-sum's nearest multiples of the divisor.
void BM_PiledUpResiduesEngine(benchmark::State& state) {
  run_engine(state, masses_piled_on_residues(static_cast<int>(state.range(0))),
             static_cast<int>(state.range(1)));
}

void BM_ExactTotalsInOrder(benchmark::State& state) {
  const fixed_masses masses = masses_piled_on_residues(static_cast<int>(state.range(0)));
  const int n = static_cast<int>(masses.size()) - 1;
  std::vector<scaled_mass> items;
  for (int k = 1; k <= n; ++k) items.push_back(masses[static_cast<std::size_t>(k)] / 10);
  const scaled_mass half = half_sum_of(masses, n) / 10;
  exact_totals_request request;
  request.items = items;
  request.targets = {half, half + 1};
  request.target_count = 2;
  request.exclude_empty = true;
  request.collect_limit = 1 << 20;
  request.threads = static_cast<int>(state.range(1));
  std::uint64_t found = 0;
  for (auto _ : state) found = find_exact_totals_in_order(request).count;
  state.counters["subsets"] = static_cast<double>(found);
  state.counters["threads"] = request.threads;
}

BENCHMARK(BM_PiledUpResiduesEngine)
    ->ArgNames({"n", "threads"})
    ->Args({52, 1})
    ->Args({52, 8})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_ExactTotalsInOrder)
    ->ArgNames({"n", "threads"})
    ->Args({52, 1})
    ->Args({52, 8})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
}  // namespace balance
