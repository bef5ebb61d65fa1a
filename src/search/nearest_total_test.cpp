#include "search/nearest_total.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace balance {
namespace {

// Every subset's total from one with an item fewer.
scaled_mass nearest_one_by_one(const std::vector<scaled_mass>& items, scaled_mass target) {
  std::vector<scaled_mass> totals(std::size_t{1} << items.size());
  scaled_mass best = std::numeric_limits<scaled_mass>::max();
  for (std::size_t subset = 1; subset < totals.size(); ++subset) {
    const auto lowest = static_cast<std::size_t>(std::countr_zero(subset));
    totals[subset] = totals[subset & (subset - 1)] + items[lowest];
    const scaled_mass total = totals[subset];
    best = std::min(best, total > target ? total - target : target - total);
  }
  return best;
}

std::int64_t draw(std::mt19937_64& random, std::int64_t low, std::int64_t high) {
  return low + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(high - low + 1));
}

// Against a visit of every non-empty subset, past the size that visits them itself: sparse and
// dense items, signed, and targets near 0, where only the empty subset may lie.
TEST(NearestTotal, FindsTheNearestTotalOfANonEmptySubset) {
  for (int i = 0; i < 40; ++i) {
    std::mt19937_64 random(31 + static_cast<std::uint64_t>(i));
    const int n = static_cast<int>(draw(random, 1, 23));
    const std::int64_t spread = draw(random, 0, 1) == 0 ? 20 : 1'000'000'000;
    const bool signed_items = draw(random, 0, 2) == 0;
    std::vector<scaled_mass> items;
    for (int k = 0; k < n; ++k) items.push_back(draw(random, signed_items ? -spread : 0, spread));
    const scaled_mass target = draw(random, 0, 3) == 0 ? 0 : draw(random, -spread, spread * n);
    EXPECT_EQ(nearest_total_distance(items, target), nearest_one_by_one(items, target))
        << "instance " << i << ", n " << n << ", target " << target;
  }
}

TEST(NearestTotal, LeavesOutTheEmptySubsetAlone) {
  // 22 items of 1000 and target 1: the empty subset lies at 1, every other subset at 999 or more.
  EXPECT_EQ(nearest_total_distance(std::vector<scaled_mass>(22, 1000), 1), 999);
  // With one item of 0, a non-empty subset has total 0 as well.
  std::vector<scaled_mass> with_zero(21, 1000);
  with_zero.push_back(0);
  EXPECT_EQ(nearest_total_distance(with_zero, 1), 1);
}

}  // namespace
}  // namespace balance
