#include "search/large_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "search/partition_engine.h"

namespace balance {
namespace {

using subset_and_total = std::pair<std::uint64_t, fixed_mass>;

// What an engine told its caller, up to `keep` subsets.
struct recording {
  status result;
  optimal_count count;
  std::vector<subset_and_total> subsets;
};

recording run_large(const fixed_masses& masses, const search_options& options,
                    std::size_t keep = SIZE_MAX) {
  recording seen;
  const int n = static_cast<int>(masses.size()) - 1;
  seen.result = find_optimal_subsets_large(
      masses, n, options,
      [&](const optimal_count& count) {
        seen.count = count;
        return status::success();
      },
      [&](std::uint64_t subset, fixed_mass total) {
        seen.subsets.emplace_back(subset, total);
        return seen.subsets.size() < keep;
      });
  return seen;
}

// The search by two sorted lists, for up to 40 items.
recording run_meet_in_middle(const fixed_masses& masses, std::size_t keep = SIZE_MAX) {
  recording seen;
  const int n = static_cast<int>(masses.size()) - 1;
  seen.result = find_optimal_subsets(
      masses, n,
      [&](const optimal_count& count) {
        seen.count = count;
        return status::success();
      },
      [&](std::uint64_t subset, fixed_mass total) {
        seen.subsets.emplace_back(subset, total);
        return seen.subsets.size() < keep;
      });
  return seen;
}

std::int64_t draw(std::mt19937_64& random, std::int64_t low, std::int64_t high) {
  return low + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(high - low + 1));
}

enum class mass_kind {
  small,         // 0 to 5 units of 10: ties everywhere
  small_signed,  // -4 to 5 units of 10
  few_values,    // each item one of three values, zero or negative possible
  all_zero,
  negative_sum,  // the sum forced below zero
  odd_units,     // -7 to 7 single units: odd sums
  sample_like,   // 1.000 to 900.000 kg
  wide,          // up to 10^8 kg: few ties, totals beyond 32 bits
  wide_signed,
  shared_factor,  // wide, all but a few multiples of one prime near 2^10
  count,
};

fixed_mass draw_mass(std::mt19937_64& random, mass_kind kind, const fixed_mass (&values)[3]) {
  switch (kind) {
    case mass_kind::small:
      return 10 * draw(random, 0, 5);
    case mass_kind::small_signed:
      return 10 * draw(random, -4, 5);
    case mass_kind::few_values:
      return values[draw(random, 0, 2)];
    case mass_kind::all_zero:
      return 0;
    case mass_kind::negative_sum:
      return 10 * draw(random, -9, 3);
    case mass_kind::odd_units:
      return draw(random, -7, 7);
    case mass_kind::sample_like:
      return 10 * draw(random, 1000, 900000);
    case mass_kind::wide:
      return 10 * draw(random, 1, 100'000'000'000);
    case mass_kind::wide_signed:
      return 10 * draw(random, -100'000'000'000, 100'000'000'000);
    case mass_kind::shared_factor:
      return draw(random, 0, 7) == 0 ? draw(random, 1, 1'000'000) : 1031 * draw(random, 1, 1 << 30);
    default:
      return 0;
  }
}

struct instance {
  std::uint64_t seed = 0;
  fixed_masses masses{0};
};

instance draw_instance(std::uint64_t seed, int largest_n) {
  std::mt19937_64 random(seed);
  instance drawn;
  drawn.seed = seed;
  const auto kind = static_cast<mass_kind>(draw(random, 0, static_cast<int>(mass_kind::count) - 1));
  const std::int64_t n = draw(random, 0, largest_n);
  const fixed_mass values[3] = {10 * draw(random, -100, 1000), 10 * draw(random, 0, 1000),
                                10 * draw(random, 0, 1000)};
  fixed_mass sum = 0;
  for (std::int64_t k = 1; k <= n; ++k) {
    drawn.masses.push_back(draw_mass(random, kind, values));
    sum += drawn.masses.back();
  }
  if (kind == mass_kind::negative_sum && n > 0 && sum >= 0) drawn.masses[1] -= sum + 10;
  return drawn;
}

std::string describe(const instance& drawn) {
  std::string text = "seed ";
  text.append(std::to_string(drawn.seed)).append(", masses:");
  for (std::size_t k = 1; k < drawn.masses.size(); ++k)
    text.append(" ").append(std::to_string(drawn.masses[k]));
  return text;
}

// The large engine against the search by two sorted lists, on random instances of every kind up
// to 34 items (where quarters of more than 20 items take the residues), with one and several
// threads, and with a collect limit so small that the subsets are handed over piece by piece.
// Ties make the number of solutions explode, so the first few thousand are compared, and the
// count.
TEST(LargeEngine, MatchesTheSearchByTwoSortedLists) {
  constexpr std::size_t KEEP = 3000;
  const search_options configurations[] = {
      {1, 5000, {}},
      {3, 100'000, {}},
      {2, 7, {}},
  };
  int mismatches = 0;
  for (int i = 0; i < 600 && mismatches < 5; ++i) {
    const instance drawn =
        draw_instance(7700 + static_cast<std::uint64_t>(i), i % 4 == 0 ? 34 : 24);
    const recording expected = run_meet_in_middle(drawn.masses, KEEP);
    for (const search_options& options : configurations) {
      const recording seen = run_large(drawn.masses, options, KEEP);
      const bool same = seen.count.subsets == expected.count.subsets &&
                        seen.count.totals.below == expected.count.totals.below &&
                        seen.count.totals.above == expected.count.totals.above &&
                        seen.subsets == expected.subsets;
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << describe(drawn) << "\nthreads " << options.threads << ", limit "
                      << options.collect_limit << ": count " << seen.count.subsets << " vs "
                      << expected.count.subsets << ", totals " << seen.count.totals.below << "/"
                      << seen.count.totals.above << " vs " << expected.count.totals.below << "/"
                      << expected.count.totals.above << ", handed " << seen.subsets.size() << " vs "
                      << expected.subsets.size();
        break;
      }
    }
  }
}

}  // namespace
}  // namespace balance
