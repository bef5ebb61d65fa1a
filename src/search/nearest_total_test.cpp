#include "search/nearest_total.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "search/optimal_count.h"
#include "support/random_masses.h"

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

// Every subset's total of items, the empty one first.
std::vector<scaled_mass> all_totals(std::span<const scaled_mass> items) {
  std::vector<scaled_mass> totals{0};
  for (const scaled_mass item : items) {
    const std::size_t before = totals.size();
    for (std::size_t s = 0; s < before; ++s) totals.push_back(totals[s] + item);
  }
  return totals;
}

// Two sorted lists of the totals of each half: the low half's non-empty subsets against every high
// half by the classic sweep, then the high half's non-empty subsets alone.
scaled_mass nearest_by_sorted_halves(const std::vector<scaled_mass>& items, scaled_mass target) {
  const std::span<const scaled_mass> all(items);
  std::vector<scaled_mass> low = all_totals(all.first(items.size() / 2));
  std::vector<scaled_mass> high = all_totals(all.subspan(items.size() / 2));
  const auto distance = [&](scaled_mass total) {
    return total > target ? total - target : target - total;
  };
  scaled_mass best = std::numeric_limits<scaled_mass>::max();
  for (std::size_t h = 1; h < high.size(); ++h) best = std::min(best, distance(high[h]));
  low.erase(low.begin());
  std::sort(low.begin(), low.end());
  std::sort(high.begin(), high.end());
  std::size_t i = 0;
  std::size_t j = high.size();
  while (i < low.size() && j > 0) {
    const scaled_mass total = low[i] + high[j - 1];
    best = std::min(best, distance(total));
    if (total < target) {
      ++i;
    } else {
      --j;
    }
  }
  return best;
}

// The sweep by bands, where it runs (21 items and more), against a visit of every subset and
// against two sorted lists of the halves' totals: masses of every kind the differential tests
// draw, targets at the half-sum, anywhere among the totals, at 0 and beyond every total on either
// side, on one thread or many, up to a thousand asked for.
TEST(NearestTotal, TheSweepByBandsFindsWhatTheReferencesFind) {
  int mismatches = 0;
  for (int i = 0; i < 120 && mismatches < 5; ++i) {
    std::mt19937_64 random(7000 + static_cast<std::uint64_t>(i));
    const int n =
        static_cast<int>(i < 50                             ? testing::draw(random, 21, 22)
                         : testing::draw(random, 0, 3) == 0 ? testing::draw(random, 35, 40)
                                                            : testing::draw(random, 23, 34));
    const auto kind =
        static_cast<testing::mass_kind>(testing::draw(random, 0, testing::ALL_KINDS - 1));
    const fixed_masses masses = testing::draw_masses(random, kind, n);
    const std::vector<scaled_mass> items(masses.begin() + 1, masses.end());
    scaled_mass lowest = 0;
    scaled_mass highest = 0;
    for (const scaled_mass item : items) (item < 0 ? lowest : highest) += item;
    const scaled_mass targets[] = {half_sum_of(masses, n), testing::draw(random, lowest, highest),
                                   0, lowest - testing::draw(random, 1, 1000),
                                   highest + testing::draw(random, 1, 1000)};
    const scaled_mass target = targets[testing::draw(random, 0, 4)];
    const int threads = std::vector<int>{1, 2, 3, 8, 1000}[testing::draw(random, 0, 4)];
    const scaled_mass expected =
        n <= 22 ? nearest_one_by_one(items, target) : nearest_by_sorted_halves(items, target);
    const scaled_mass found = nearest_total_distance(items, target, threads);
    if (found != expected) {
      ++mismatches;
      ADD_FAILURE() << "instance " << i << ", n " << n << ", kind " << static_cast<int>(kind)
                    << ", target " << target << ", threads " << threads << ": " << found << " vs "
                    << expected;
    }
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
