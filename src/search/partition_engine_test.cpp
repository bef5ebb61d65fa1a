#include "search/partition_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace balance {
namespace {

using subset_and_total = std::pair<std::uint64_t, fixed_mass>;

// Fixed masses with slot 0 unused.
fixed_masses items(std::initializer_list<fixed_mass> masses) {
  fixed_masses fixed{0};
  fixed.insert(fixed.end(), masses.begin(), masses.end());
  return fixed;
}

// ones items of mass one, then one item of mass last.
fixed_masses ones_then(int ones, fixed_mass one, fixed_mass last) {
  // The fill also covers slot 0, so that slot is cleared next; ones = 33 gives items 1..33 of mass
  // one and last as item 34.
  fixed_masses fixed(static_cast<std::size_t>(ones) + 1, one);
  fixed[0] = 0;
  fixed.push_back(last);
  return fixed;
}

// What the engine told its caller.
struct recording {
  status result;
  int approvals = 0;
  optimal_count count;
  std::vector<subset_and_total> subsets;
  bool handed_before_approval = false;
};

// Runs the engine with an approval that answers answer and a sink that records every subset and
// stops after stop_after of them (never when 0).
recording run_engine(const fixed_masses& masses, const status& answer = status::success(),
                     std::size_t stop_after = 0) {
  recording seen;
  // Slot 0 is no item, so a list holding only that slot gives n = 0.
  const int n = static_cast<int>(masses.size()) - 1;
  seen.result = find_optimal_subsets(
      masses, n,
      [&](const optimal_count& count) {
        ++seen.approvals;
        seen.count = count;
        return answer;
      },
      [&](std::uint64_t subset, fixed_mass total) {
        if (seen.approvals == 0) seen.handed_before_approval = true;
        seen.subsets.emplace_back(subset, total);
        // The size is at least 1 here, so a stop_after of 0 never matches; with 2, the second call
        // returns false.
        return seen.subsets.size() != stop_after;
      });
  return seen;
}

TEST(PartitionEngine, HandsOverEveryOptimalSubsetInCounterOrder) {
  constexpr fixed_mass kg = 10000;
  constexpr fixed_mass t100 = 100'000 * kg;  // 100 tonnes: totals of three exceed 32 bits
  const struct {
    const char* name;
    fixed_masses masses;
    optimal_totals totals;
    std::vector<subset_and_total> subsets;
  } rows[] = {
      {"1, 2, 3 kg", items({kg, 2 * kg, 3 * kg}), {3 * kg, 3 * kg}, {{3, 3 * kg}, {4, 3 * kg}}},
      {"a tie at 0.5 kg on both sides",
       items({kg, kg, kg}),
       {kg, 2 * kg},
       {{1, kg}, {2, kg}, {3, 2 * kg}, {4, kg}, {5, 2 * kg}, {6, 2 * kg}}},
      {"the same with 64-bit totals",
       items({t100, t100, t100}),
       {t100, 2 * t100},
       {{1, t100}, {2, t100}, {3, 2 * t100}, {4, t100}, {5, 2 * t100}, {6, 2 * t100}}},
      {"zero sum: every subset but the empty one", items({0, 0}), {0, 0}, {{1, 0}, {2, 0}, {3, 0}}},
      {"one item: the empty subset is left out", items({55000}), {0, 55000}, {{1, 55000}}},
      // Halves of 17 items, too many for 16-bit subsets.
      {"33 of 1 kg against 33 kg",
       ones_then(33, kg, 33 * kg),
       {33 * kg, 33 * kg},
       {{(std::uint64_t{1} << 33) - 1, 33 * kg}, {std::uint64_t{1} << 33, 33 * kg}}},
      {"33 of 100 t against 3,300 t",
       ones_then(33, t100, 33 * t100),
       {33 * t100, 33 * t100},
       {{(std::uint64_t{1} << 33) - 1, 33 * t100}, {std::uint64_t{1} << 33, 33 * t100}}},
      // Best difference 0.5 kg from a half-sum of -1.5 kg, further than twice the half-sum: the
      // minimum all the same, whatever the sign of the sum.
      {"negative sum", items({-kg, -2 * kg}), {-2 * kg, -kg}, {{1, -kg}, {2, -2 * kg}}},
      {"no items: none", items({}), {0, 0}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const recording seen = run_engine(row.masses);

    ASSERT_TRUE(seen.result.ok());
    EXPECT_EQ(seen.approvals, 1);
    EXPECT_FALSE(seen.handed_before_approval);
    EXPECT_EQ(seen.count.subsets, static_cast<std::int64_t>(row.subsets.size()));
    EXPECT_EQ(seen.count.totals.below, row.totals.below);
    EXPECT_EQ(seen.count.totals.above, row.totals.above);
    EXPECT_EQ(seen.subsets, row.subsets);
  }
}

TEST(PartitionEngine, SinkStopsTheEngine) {
  const recording seen = run_engine(items({10000, 10000, 10000}), status::success(), 2);

  EXPECT_TRUE(seen.result.ok());
  // The count is fixed before the sink runs, so stopping after two subsets leaves it at 6, and the
  // result is still success.
  EXPECT_EQ(seen.count.subsets, 6);
  EXPECT_EQ(seen.subsets, (std::vector<subset_and_total>{{1, 10000}, {2, 10000}}));
}

TEST(PartitionEngine, RefusedCountHandsOverNothing) {
  const status refusal = status::space_failure(1, 2, 3);
  const recording seen = run_engine(items({10000, 20000, 30000}), refusal);

  EXPECT_EQ(seen.result.kind, failure_kind::not_enough_space);
  EXPECT_EQ(seen.result.bytes_free, 3u);
  EXPECT_EQ(seen.approvals, 1);
  // The count reaches the approval callback before it refuses: subsets 3 and 4 both total 30000.
  EXPECT_EQ(seen.count.subsets, 2);
  EXPECT_TRUE(seen.subsets.empty());
}

}  // namespace
}  // namespace balance
