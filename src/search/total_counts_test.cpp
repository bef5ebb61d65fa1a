#include "search/total_counts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace balance {
namespace {

std::map<scaled_mass, std::uint64_t> counted_one_by_one(const std::vector<scaled_mass>& items) {
  std::map<scaled_mass, std::uint64_t> counts;
  for (std::uint64_t subset = 0; subset < (std::uint64_t{1} << items.size()); ++subset) {
    scaled_mass total = 0;
    for (std::size_t k = 0; k < items.size(); ++k) total += ((subset >> k) & 1U) ? items[k] : 0;
    ++counts[total];
  }
  return counts;
}

// The table counts what visiting every subset counts, for items with ties, zeros, negatives and
// steps shorter and longer than the blocks the table is added up in.
TEST(TotalCounts, CountsEverySubsetByItsTotal) {
  const std::vector<std::vector<scaled_mass>> rows = {
      {},
      {5},
      {0, 0, 0},
      {1, 1, 1, 1, 1, 1},
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
      {-3, 7, 0, -1, 12, 12, -40, 5},
      {100, 3, 250, 3, 77, 1, 1000},
      {-5, -5, -5, -2},
  };
  for (const auto& items : rows) {
    const total_counts counts(items);
    const auto expected = counted_one_by_one(items);
    scaled_mass low = 0;
    scaled_mass high = 0;
    for (const scaled_mass item : items) (item < 0 ? low : high) += item;
    for (scaled_mass total = low - 3; total <= high + 3; ++total) {
      const auto found = expected.find(total);
      EXPECT_EQ(counts.at(total), found == expected.end() ? 0U : found->second)
          << "items " << ::testing::PrintToString(items) << ", total " << total;
    }
  }
}

TEST(TotalCounts, FindsTheNearestTotalOfANonEmptySubset) {
  const total_counts counts(std::vector<scaled_mass>{10, 25, -4});
  // Totals: 0 (the empty subset alone), -4, 6, 10, 21, 25, 31, 35.
  EXPECT_EQ(counts.nonempty_at_most(5), std::optional<scaled_mass>(-4));
  EXPECT_EQ(counts.nonempty_at_least(0), std::optional<scaled_mass>(6));
  EXPECT_EQ(counts.nonempty_at_most(35), std::optional<scaled_mass>(35));
  EXPECT_EQ(counts.nonempty_at_least(36), std::nullopt);
  EXPECT_EQ(counts.nonempty_at_most(-5), std::nullopt);
  // A zero item makes total 0 a non-empty subset's too.
  const total_counts with_zero(std::vector<scaled_mass>{0, 7});
  EXPECT_EQ(with_zero.nonempty_at_most(3), std::optional<scaled_mass>(0));
}

// 62 equal items: every count is a binomial coefficient, the largest C(62, 31) < 2^63.
TEST(TotalCounts, CountsUpToTwoToTheSixtyTwo) {
  const total_counts counts(std::vector<scaled_mass>(62, 1));
  EXPECT_EQ(counts.at(31), 465428353255261088U);
  EXPECT_EQ(counts.at(0), 1U);
  EXPECT_EQ(counts.at(1), 62U);
  EXPECT_EQ(counts.at(62), 1U);
  const total_counts zeros(std::vector<scaled_mass>(62, 0));
  EXPECT_EQ(zeros.at(0), std::uint64_t{1} << 62);
}

}  // namespace
}  // namespace balance
