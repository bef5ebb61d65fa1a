#include "search/subset_sums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace balance {
namespace {

// Every subset of items first..first + count - 1 with its total, sorted the slow way.
std::vector<std::pair<fixed_mass, std::uint32_t>> listed_by_brute_force(const fixed_masses& masses,
                                                                        int first, int count) {
  std::vector<std::pair<fixed_mass, std::uint32_t>> listed;
  for (std::uint32_t subset = 0; subset < (std::uint32_t{1} << count); ++subset) {
    listed.emplace_back(subset_total(masses, first, subset), subset);
  }
  std::sort(listed.begin(), listed.end());
  return listed;
}

TEST(SubsetSums, ListsEverySubsetByTotalThenBySubset) {
  // Slot 0 and the first item lie outside the run of items 2..7; the run has ties, a zero and a
  // negative mass.
  const fixed_masses masses{0, 999, 30, 0, 30, -10, 20, 10};
  const subset_sums sums = sorted_subset_sums(masses, 2, 6);

  const auto expected = listed_by_brute_force(masses, 2, 6);
  ASSERT_EQ(sums.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sums.totals[i], expected[i].first);
    EXPECT_EQ(sums.subsets[i], expected[i].second);
  }
}

TEST(SubsetSums, EmptyRunHoldsTheEmptySubsetAlone) {
  const subset_sums sums = sorted_subset_sums(fixed_masses{0, 10}, 1, 0);
  EXPECT_EQ(sums.totals, large_vector<fixed_mass>{0});
  EXPECT_EQ(sums.subsets, large_vector<std::uint32_t>{0});
}

TEST(SubsetSums, EqualTotalRangeFindsEveryEntryOfATotal) {
  // Items 1..3 of 10, 10, 20: totals 0, 10, 10, 20, 20, 30, 30, 40.
  const subset_sums sums = sorted_subset_sums(fixed_masses{0, 10, 10, 20}, 1, 3);
  const std::pair<fixed_mass, std::pair<std::size_t, std::size_t>> rows[] = {
      {-10, {0, 0}}, {0, {0, 1}},  {10, {1, 3}}, {20, {3, 5}},
      {25, {5, 5}},  {40, {7, 8}}, {50, {8, 8}},
  };
  for (const auto& [total, range] : rows) {
    SCOPED_TRACE(total);
    EXPECT_EQ(equal_total_range(sums, total), range);
  }
  EXPECT_EQ(sums.subsets[3], 3u);  // {1, 2} before {3}: equal totals in subset order
  EXPECT_EQ(sums.subsets[4], 4u);
}

TEST(SubsetSums, ThirtyTwoBitTotalsServeOnlyWhenEveryTotalFits) {
  constexpr fixed_mass top = 2147483647;  // largest 32-bit total
  const std::pair<fixed_masses, bool> rows[] = {
      {{0, top - 10, 10}, true},   // the largest total just fits
      {{0, top - 10, 11}, false},  // one unit more
      {{0, top, -5}, true},        // a negative mass never raises the largest total
      {{0, -top - 1}, true},       // the smallest 32-bit total
      {{0, -top, -1, -1}, false},  // below it
      {{0, 4'000'000'000, -4'000'000'000}, false},  // each subset with one item is out of range
  };
  for (const auto& [masses, fits] : rows) {
    SCOPED_TRACE(testing::PrintToString(masses));
    const int count = static_cast<int>(masses.size()) - 1;
    EXPECT_EQ(totals_fit_32_bits(masses, 1, count), fits);
    if (fits) {
      using compact_sums = basic_subset_sums<std::int32_t, std::uint16_t>;
      const compact_sums compact = sorted_subset_sums<compact_sums>(masses, 1, count);
      const subset_sums wide = sorted_subset_sums(masses, 1, count);
      EXPECT_EQ(large_vector<fixed_mass>(compact.totals.begin(), compact.totals.end()),
                wide.totals);
      EXPECT_EQ(large_vector<std::uint32_t>(compact.subsets.begin(), compact.subsets.end()),
                wide.subsets);
    }
  }
}

// Every layout the search uses holds the same entries as the brute-force listing.
template <typename Sums>
void expect_brute_force_listing(const fixed_masses& masses, int count) {
  const Sums sums = sorted_subset_sums<Sums>(masses, 1, count);
  const auto expected = listed_by_brute_force(masses, 1, count);
  ASSERT_EQ(sums.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(sums.totals[i], expected[i].first) << i;
    ASSERT_EQ(sums.subsets[i], expected[i].second) << i;
  }
}

TEST(SubsetSums, EveryLayoutListsTheSameEntries) {
  // 17 items with ties and signs: 16-bit subsets take the first 16, 32-bit ones all 17.
  fixed_masses masses{0};
  for (int k = 1; k <= 17; ++k) masses.push_back(10 * ((k * 7) % 9 - 3));
  expect_brute_force_listing<basic_subset_sums<std::int32_t, std::uint16_t>>(masses, 16);
  expect_brute_force_listing<basic_subset_sums<std::int32_t, std::uint32_t>>(masses, 17);
  expect_brute_force_listing<subset_sums>(masses, 17);
}

}  // namespace
}  // namespace balance
