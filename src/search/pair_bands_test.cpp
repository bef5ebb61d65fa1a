#include "search/pair_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/random_masses.h"

namespace balance {
namespace {

using testing::draw;

using listed_pair = std::tuple<scaled_mass, std::uint32_t, std::uint32_t>;

listed_pair listed(const pair_entry& p) { return {p.total, p.first, p.second}; }

// Every pair of two runs, in order, for those whose total passes keep.
template <typename Keep>
std::vector<listed_pair> plain_pairs(const run_pairs& pairs, Keep&& keep) {
  std::vector<listed_pair> all;
  for (std::uint32_t k2 = 0; k2 < pairs.second().groups(); ++k2) {
    for (std::uint32_t k1 = 0; k1 < pairs.first().groups(); ++k1) {
      const scaled_mass total = pairs.first().totals[k1] + pairs.second().totals[k2];
      if (keep(total)) all.emplace_back(total, k1, k2);
    }
  }
  std::sort(all.begin(), all.end());
  return all;
}

// Items of a run: spread, signed, few values with zeros and negatives, or two clusters far apart
// (one large item among small ones), so that bands are wide, tied or lumpy.
std::vector<scaled_mass> draw_run(std::mt19937_64& random, int kind) {
  const int n = static_cast<int>(draw(random, 0, 8));
  std::vector<scaled_mass> items;
  for (int k = 0; k < n; ++k) {
    switch (kind) {
      case 0:
        items.push_back(draw(random, 1, 1'000'000'000'000));
        break;
      case 1:
        items.push_back(draw(random, -1'000'000'000'000, 1'000'000'000'000));
        break;
      case 2:
        items.push_back(std::vector<scaled_mass>{0, 3, 7, -2}[draw(random, 0, 3)]);
        break;
      default:
        items.push_back(k == 0 ? scaled_mass{1} << 42 : draw(random, 1, 60));
        break;
    }
  }
  return items;
}

// A walk through every band, in one or more runs of consecutive bands as threads take them, with
// lists small enough that bands are halved: each band's lists are sorted and in the band, the
// bands follow each other, every pair of the side is listed once, and for each target every pair
// of the other side whose complement lies in the side's range; the edges of the other side's
// pairs of a band give the nearest pair below and above them.
TEST(PairBands, AWalkListsEveryPairOnceSortedInItsBand) {
  for (int i = 0; i < 300; ++i) {
    std::mt19937_64 random(4100 + static_cast<std::uint64_t>(i));
    const int kind = static_cast<int>(draw(random, 0, 3));
    grouped_subsets runs[4];
    for (grouped_subsets& run : runs) run = group_subsets(draw_run(random, kind));
    const run_pairs side(runs[0], runs[1]);
    const run_pairs other(runs[2], runs[3]);
    std::vector<scaled_mass> targets;
    const auto target_count = static_cast<std::size_t>(draw(random, 1, 2));
    for (std::size_t t = 0; t < target_count; ++t) {
      const scaled_mass shift = draw(random, 0, 4) == 0 ? draw(random, -1'000'000, 1'000'000) : 0;
      targets.push_back(runs[0].totals[draw(random, 0, runs[0].groups() - 1)] +
                        runs[3].totals[draw(random, 0, runs[3].groups() - 1)] + shift);
    }
    const auto per_band = static_cast<std::uint64_t>(draw(random, 1, 3000));
    const std::size_t limit =
        std::max({runs[1].groups(), runs[3].groups(),
                  static_cast<std::size_t>(draw(random, 0, 1) == 0 ? 200 : BAND_LIST_LIMIT)});
    const std::string instance = "instance " + std::to_string(i);

    const std::vector<scaled_mass> cuts = band_cuts(side, other, targets, per_band);
    ASSERT_GE(cuts.size(), 2U) << instance;
    EXPECT_EQ(cuts.front(), side.lowest()) << instance;
    EXPECT_EQ(cuts.back(), side.highest() + 1) << instance;
    EXPECT_TRUE(std::is_sorted(cuts.begin(), cuts.end()) &&
                std::adjacent_find(cuts.begin(), cuts.end()) == cuts.end())
        << instance;

    const std::vector<listed_pair> all_other = plain_pairs(other, [](scaled_mass) { return true; });
    band_lists<pair_entry> lists(side, other, targets, limit);
    std::vector<listed_pair> sides;
    std::vector<listed_pair> others[2];
    scaled_mass reached = cuts.front();
    int faults = 0;
    const auto check = [&](band_lists<pair_entry>& band, scaled_mass from, scaled_mass to) {
      faults += from == reached && from < to ? 0 : 1;
      reached = to;
      const std::span<pair_entry> own = band.side();
      const auto by_total = [](const pair_entry& a, const pair_entry& b) {
        return a.total < b.total;
      };
      faults += std::is_sorted(own.begin(), own.end(), by_total) ? 0 : 1;
      for (const pair_entry& p : own) faults += p.total >= from && p.total < to ? 0 : 1;
      for (const pair_entry& p : own) sides.push_back(listed(p));
      for (std::size_t t = 0; t < targets.size(); ++t) {
        const scaled_mass begin = targets[t] - to + 1;
        const scaled_mass end = targets[t] - from + 1;
        const std::span<const pair_entry> theirs = band.other(static_cast<int>(t));
        faults += std::is_sorted(theirs.begin(), theirs.end(), by_total) ? 0 : 1;
        for (const pair_entry& p : theirs) faults += p.total >= begin && p.total < end ? 0 : 1;
        for (const pair_entry& p : theirs) others[t].push_back(listed(p));
        const auto below =
            std::partition_point(all_other.begin(), all_other.end(),
                                 [&](const listed_pair& p) { return std::get<0>(p) < begin; });
        const auto above =
            std::partition_point(all_other.begin(), all_other.end(),
                                 [&](const listed_pair& p) { return std::get<0>(p) < end; });
        const auto highest = other.highest_before(band.other_begin(static_cast<int>(t)));
        const auto lowest = other.lowest_from(band.other_end(static_cast<int>(t)));
        faults += highest.has_value() == (below != all_other.begin()) ? 0 : 1;
        faults += lowest.has_value() == (above != all_other.end()) ? 0 : 1;
        if (highest && below != all_other.begin())
          faults += *highest == std::get<0>(below[-1]) ? 0 : 1;
        if (lowest && above != all_other.end()) faults += *lowest == std::get<0>(*above) ? 0 : 1;
      }
    };
    const auto runs_of_bands = static_cast<std::size_t>(draw(random, 1, 3));
    const std::size_t bands = cuts.size() - 1;
    for (std::size_t r = 0; r < runs_of_bands; ++r) {
      const std::size_t first = bands * r / runs_of_bands;
      const std::size_t last = bands * (r + 1) / runs_of_bands;
      if (first < last) sweep_bands(lists, std::span(cuts).subspan(first, last - first + 1), check);
    }
    EXPECT_EQ(faults, 0) << instance;
    EXPECT_EQ(reached, cuts.back()) << instance;
    std::sort(sides.begin(), sides.end());
    EXPECT_TRUE(sides == plain_pairs(side, [](scaled_mass) { return true; })) << instance;
    for (std::size_t t = 0; t < targets.size(); ++t) {
      std::sort(others[t].begin(), others[t].end());
      const std::vector<listed_pair> completing = plain_pairs(other, [&](scaled_mass total) {
        const scaled_mass complement = targets[t] - total;
        return complement >= side.lowest() && complement <= side.highest();
      });
      EXPECT_TRUE(others[t] == completing) << instance << ", target " << t;
    }
  }
}

}  // namespace
}  // namespace balance
