// The heavier reference checks, past 40 items, where the engines take seconds each: the table
// search against large_engine.h on narrow masses to 62, and large_engine.h against the plain
// model by halves on wide masses to 50. A separate program under the CTest label `reference`.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "oracle/plain_subsets.h"
#include "search/partition_engine.h"
#include "search/subset_table.h"
#include "support/random_masses.h"

namespace balance {
namespace {

using testing::draw;
using testing::mass_kind;

constexpr std::size_t KEEP = 3000;

struct answer {
  wide_count count = 0;
  fixed_mass below = 0;
  fixed_mass above = 0;
  std::vector<std::pair<wide_subset, fixed_mass>> first;

  bool operator==(const answer&) const = default;
};

int items_of(const fixed_masses& masses) { return static_cast<int>(masses.size()) - 1; }

answer by_table(const fixed_masses& masses) {
  answer seen;
  const status result = find_optimal_subsets_by_table(
      masses, items_of(masses), {},
      [&](const table_count& count) {
        seen.count = count.subsets;
        seen.below = count.totals.below;
        seen.above = count.totals.above;
        return status::success();
      },
      [&](wide_subset subset, fixed_mass total) {
        seen.first.emplace_back(subset, total);
        return seen.first.size() < KEEP;
      });
  EXPECT_TRUE(result.ok());
  return seen;
}

answer by_engine(const fixed_masses& masses) {
  answer seen;
  const status result = find_optimal_subsets(
      masses, items_of(masses),
      [&](const optimal_count& count) {
        seen.count = static_cast<wide_count>(count.subsets);
        seen.below = count.totals.below;
        seen.above = count.totals.above;
        return status::success();
      },
      [&](std::uint64_t subset, fixed_mass total) {
        seen.first.emplace_back(subset, total);
        return seen.first.size() < KEEP;
      });
  EXPECT_TRUE(result.ok());
  return seen;
}

answer by_plain_halves(const fixed_masses& masses) {
  const plain_subsets model = plain_subsets_by_halves(masses, items_of(masses), KEEP);
  return {model.count, model.below, model.above, model.first};
}

std::string describe(std::uint64_t seed, const fixed_masses& masses) {
  std::string text = "seed " + std::to_string(seed) + ", masses:";
  for (std::size_t k = 1; k < masses.size(); ++k)
    text.append(" ").append(std::to_string(masses[k]));
  return text;
}

// Narrow masses past 40 items: like the sample's (to 50, where the other engine takes seconds),
// whole kilograms of either sign, few values, small ones, zeros, negative sums, a large divisor.
TEST(TableReference, MatchesTheLargeEngineToSixtyTwo) {
  for (std::uint64_t seed = 0; seed < 24; ++seed) {
    std::mt19937_64 random(12'000 + seed);
    const std::int64_t kind = draw(random, 0, 8);
    const int n = static_cast<int>(draw(random, 41, kind == 0 ? 50 : SEARCH_ITEM_LIMIT));
    fixed_masses masses{0};
    if (kind <= 2) {
      for (int k = 1; k <= n; ++k) {
        masses.push_back(kind == 0   ? 10 * draw(random, 1000, 900'000)
                         : kind == 1 ? 10'000 * draw(random, -900, 900)
                                     : 3'000'000'017 * draw(random, -20, 40));
      }
    } else {
      const mass_kind kinds[] = {mass_kind::small,        mass_kind::small_signed,
                                 mass_kind::few_values,   mass_kind::all_zero,
                                 mass_kind::negative_sum, mass_kind::heavy};
      masses = testing::draw_masses(random, kinds[kind - 3], n);
    }
    ASSERT_LE(table_span(masses, n), TABLE_SPAN_LIMIT);
    EXPECT_TRUE(by_table(masses) == by_engine(masses)) << describe(12'000 + seed, masses);
  }
}

// Wide masses past 40 items, beyond any table: large_engine.h against the plain model.
TEST(TableReference, PlainHalvesMatchTheLargeEngineOnWideMasses) {
  const mass_kind kinds[] = {
      mass_kind::wide,  mass_kind::wide_signed,   mass_kind::spread,     mass_kind::spread_signed,
      mass_kind::heavy, mass_kind::shared_factor, mass_kind::few_values, mass_kind::negative_sum};
  for (std::uint64_t seed = 0; seed < 16; ++seed) {
    std::mt19937_64 random(13'000 + seed);
    const int n = seed == 0 ? 50 : static_cast<int>(draw(random, 41, 44));
    const fixed_masses masses = testing::draw_masses(random, kinds[seed % 8], n);
    EXPECT_TRUE(by_engine(masses) == by_plain_halves(masses)) << describe(13'000 + seed, masses);
  }
}

}  // namespace
}  // namespace balance
