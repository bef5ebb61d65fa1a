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
#include "support/random_masses.h"

namespace balance {
namespace {

using subset_and_total = std::pair<std::uint64_t, fixed_mass>;
using testing::draw;
using testing::mass_kind;

// What an engine told its caller, up to `keep` subsets.
struct recording {
  status result;
  optimal_count count;
  std::vector<subset_and_total> subsets;
};

// Runs search(approve, sink), a call of one engine, recording what it tells.
template <typename Search>
recording record(Search&& search, std::size_t keep) {
  recording seen;
  seen.result = search(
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

int items_of(const fixed_masses& masses) { return static_cast<int>(masses.size()) - 1; }

recording run_large(const fixed_masses& masses, const search_options& options,
                    std::size_t keep = SIZE_MAX) {
  return record(
      [&](auto&& approve, auto&& sink) {
        return find_optimal_subsets_large(masses, items_of(masses), options, approve, sink);
      },
      keep);
}

// The search by two sorted lists, for up to 40 items.
recording run_meet_in_middle(const fixed_masses& masses, std::size_t keep = SIZE_MAX) {
  return record(
      [&](auto&& approve, auto&& sink) {
        return find_optimal_subsets(masses, items_of(masses), approve, sink);
      },
      keep);
}

struct instance {
  std::uint64_t seed = 0;
  fixed_masses masses{0};
};

// An instance of n items (a random number up to -n when n is negative).
instance draw_instance(std::uint64_t seed, int n_or_largest) {
  std::mt19937_64 random(seed);
  instance drawn;
  drawn.seed = seed;
  const auto kind = static_cast<mass_kind>(draw(random, 0, testing::ALL_KINDS - 1));
  const std::int64_t n = n_or_largest >= 0 ? n_or_largest : draw(random, 0, -n_or_largest);
  drawn.masses = testing::draw_masses(random, kind, n);
  return drawn;
}

std::string describe(const instance& drawn) {
  std::string text = "seed ";
  text.append(std::to_string(drawn.seed)).append(", masses:");
  for (std::size_t k = 1; k < drawn.masses.size(); ++k)
    text.append(" ").append(std::to_string(drawn.masses[k]));
  return text;
}

// The large engine against the search by two sorted lists, on random instances of every kind at
// every size the lists take (0 to 40 items; past 20, quarters take the residues), then many more
// up to 34, with one and several threads, and with a collect limit so small that the subsets are
// handed over piece by piece. Ties make the number of solutions explode, so the first few
// thousand are compared, and the count.
TEST(LargeEngine, MatchesTheSearchByTwoSortedLists) {
  constexpr std::size_t KEEP = 3000;
  const search_options configurations[] = {
      {1, 5000, {}},
      {3, 100'000, {}},
      {2, 7, {}},
  };
  int mismatches = 0;
  for (int i = 0; i < 641 && mismatches < 5; ++i) {
    const int n = i <= MEET_IN_MIDDLE_LIMIT ? i : (i % 4 == 0 ? -34 : -24);
    const instance drawn = draw_instance(7700 + static_cast<std::uint64_t>(i), n);
    const recording expected = run_meet_in_middle(drawn.masses, KEEP);
    for (const search_options& options : configurations) {
      if (drawn.masses.size() > 36 && options.collect_limit < 100) continue;  // slow, not new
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

// What the engine counts, when approval is refused: nothing is handed over.
optimal_count count_only(const fixed_masses& masses, int threads = 2) {
  optimal_count counted;
  bool handed = false;
  const int n = static_cast<int>(masses.size()) - 1;
  const status result = find_optimal_subsets_large(
      masses, n, {threads, COLLECT_LIMIT, {}},
      [&](const optimal_count& count) {
        counted = count;
        return status::space_failure(count.subsets, 0, 0);
      },
      [&](std::uint64_t, fixed_mass) { return handed = true; });
  EXPECT_EQ(result.kind, failure_kind::not_enough_space);
  EXPECT_FALSE(handed);
  return counted;
}

fixed_masses masses_of(std::vector<fixed_mass> list) {
  fixed_masses masses{0};
  masses.insert(masses.end(), list.begin(), list.end());
  return masses;
}

constexpr fixed_mass KG = 10000;
constexpr fixed_mass GRAM = 10;

// Batches large enough to be sorted on several threads come out in counter order all the same,
// and the same on any number of threads: every subset, against the search by two sorted lists.
// Equal masses tie everywhere; zero masses double every optimal subset at each of them, so that
// the counters crowd into runs, which the buckets of the sort must take however uneven.
TEST(LargeEngine, LargeBatchesComeInCounterOrderOnAnyThreads) {
  fixed_masses zeros_first{0};
  for (int k = 1; k <= 12; ++k) zeros_first.push_back(0);
  for (int k = 1; k <= 10; ++k) zeros_first.push_back(k * KG);
  const struct {
    const char* name;
    fixed_masses masses;
  } rows[] = {
      {"22 equal masses", masses_of(std::vector<fixed_mass>(22, KG))},
      {"12 zero masses, then 1..10 kg", zeros_first},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const recording expected = run_meet_in_middle(row.masses);
    ASSERT_GT(expected.subsets.size(), std::size_t{1} << 18);
    for (const int threads : {1, 3, 8}) {
      SCOPED_TRACE(threads);
      const recording seen = run_large(row.masses, {threads, COLLECT_LIMIT, {}});
      EXPECT_EQ(seen.count.subsets, expected.count.subsets);
      EXPECT_TRUE(seen.subsets == expected.subsets);
    }
  }
}

// Counts far beyond any listing, known in closed form or from elsewhere: equal masses (half the
// items, or either middle when there is an odd number of them), and weights of 1..n kg, whose
// optimal subsets are the ways of giving +-1 +-2 ... +-n a sum of 0 (or 1 when the total is
// odd).
TEST(LargeEngine, CountsWhatNoListingCouldReach) {
  const struct {
    const char* name;
    fixed_masses masses;
    std::int64_t subsets;
    optimal_totals totals;
  } rows[] = {
      {"41 equal masses",
       masses_of(std::vector<fixed_mass>(41, KG)),
       538'257'874'440,
       {20 * KG, 21 * KG}},
      {"50 equal masses",
       masses_of(std::vector<fixed_mass>(50, KG)),
       126'410'606'437'752,
       {25 * KG, 25 * KG}},
      {"61 equal masses",
       masses_of(std::vector<fixed_mass>(61, KG)),
       465'428'353'255'261'088,
       {30 * KG, 31 * KG}},
      {"62 equal masses",
       masses_of(std::vector<fixed_mass>(62, KG)),
       465'428'353'255'261'088,
       {31 * KG, 31 * KG}},
      {"1..48 kg", {}, 1'140'994'231'458, {588 * KG, 588 * KG}},
      {"1..56 kg", {}, 232'615'054'822'964, {798 * KG, 798 * KG}},
      {"1..62 kg", {}, 25'611'316'833'402'450, {976 * KG, 977 * KG}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fixed_masses masses = row.masses;
    if (masses.empty()) {  // weights of 1..n kg
      masses.push_back(0);
      const int n = std::stoi(std::string(row.name).substr(3));
      for (int k = 1; k <= n; ++k) masses.push_back(k * KG);
    }
    const optimal_count counted = count_only(masses);
    EXPECT_EQ(counted.subsets, row.subsets);
    EXPECT_EQ(counted.totals.below, row.totals.below);
    EXPECT_EQ(counted.totals.above, row.totals.above);
  }
}

// The subsets of items 2^k (k from 0, copies[k] items of each) that weigh value: a lowest power
// used c times decides the lowest bit of value, the rest weighs half of what is left.
std::uint64_t subsets_of_powers(
    std::uint64_t value, const std::vector<int>& copies, std::size_t k,
    std::map<std::pair<std::uint64_t, std::size_t>, std::uint64_t>& known) {
  if (k == copies.size()) return value == 0 ? 1 : 0;
  if (const auto found = known.find({value, k}); found != known.end()) return found->second;
  std::uint64_t ways = 0;
  for (int used = 0; used <= copies[k]; ++used) {
    const auto u = static_cast<std::uint64_t>(used);
    if (u > value || (value - u) % 2 != 0) continue;
    const std::uint64_t choices = copies[k] == 2 && used == 1 ? 2 : 1;
    ways += choices * subsets_of_powers((value - u) / 2, copies, k + 1, known);
  }
  known[{value, k}] = ways;
  return ways;
}

// Powers of two as far as the reader takes them, 1 g to 2^39 g (549,755.813888 t), and again up to
// 2^21 g to make 62: the totals span far too much for a table, and ties abound.
TEST(LargeEngine, CountsPowersOfTwo) {
  std::vector<int> copies(40, 1);
  for (int k = 0; k <= 21; ++k) copies[static_cast<std::size_t>(k)] = 2;
  fixed_masses masses{0};
  std::uint64_t sum_grams = 0;
  for (std::size_t k = 0; k < copies.size(); ++k) {
    for (int copy = 0; copy < copies[k]; ++copy) {
      masses.push_back((fixed_mass{1} << k) * GRAM);
      sum_grams += std::uint64_t{1} << k;
    }
  }
  ASSERT_EQ(masses.size(), 63U);
  std::map<std::pair<std::uint64_t, std::size_t>, std::uint64_t> known;
  const std::uint64_t expected = subsets_of_powers(sum_grams / 2, copies, 0, known);
  const optimal_count counted = count_only(masses);
  EXPECT_EQ(static_cast<std::uint64_t>(counted.subsets), expected);
  EXPECT_EQ(counted.totals.below, static_cast<fixed_mass>(sum_grams / 2) * GRAM);
}

// The next number with as many bits set (Gosper's hack).
std::uint64_t next_with_as_many_bits(std::uint64_t value) {
  const std::uint64_t lowest = value & -value;
  const std::uint64_t ripple = value + lowest;
  return ripple | (((value ^ ripple) >> 2) / lowest);
}

// 62 equal masses hand over every subset of 31 items in counter order, which no memory could
// hold: piece by piece, by ranges of the top items and searches with them fixed. The first
// thousands are checked against the numbers with 31 bits set, in order.
TEST(LargeEngine, HandsOverMoreThanItHoldsInCounterOrder) {
  const fixed_masses masses = masses_of(std::vector<fixed_mass>(62, KG));
  for (const std::size_t limit : {std::size_t{1000}, std::size_t{1} << 17}) {
    SCOPED_TRACE(limit);
    const recording seen = run_large(masses, {2, limit, {}}, 5000);
    ASSERT_EQ(seen.subsets.size(), 5000U);
    std::uint64_t expected = (std::uint64_t{1} << 31) - 1;
    for (const auto& [subset, total] : seen.subsets) {
      ASSERT_EQ(subset, expected);
      EXPECT_EQ(total, 31 * KG);
      expected = next_with_as_many_bits(expected);
    }
  }
}

// Wide masses with a division built in: the last mass is the sum of all others. Each subset
// handed over weighs half the total, comes after the one before, has its complement handed over
// too; the built division is among them; and the threads change nothing.
TEST(LargeEngine, HandsOverEveryDivisionOfWideMasses) {
  std::mt19937_64 random(48);
  fixed_masses masses{0};
  fixed_mass sum = 0;
  for (int k = 1; k < 48; ++k) {
    masses.push_back(GRAM * static_cast<fixed_mass>(1 + random() % 10'000'000'000));
    sum += masses.back();
  }
  masses.push_back(sum);
  const std::uint64_t all = (std::uint64_t{1} << 48) - 1;
  const recording one_thread = run_large(masses, {1, COLLECT_LIMIT, {}});
  const recording threads = run_large(masses, {3, COLLECT_LIMIT, {}});
  EXPECT_EQ(threads.subsets, one_thread.subsets);
  EXPECT_EQ(one_thread.count.totals.below, sum);
  EXPECT_EQ(one_thread.count.totals.above, sum);
  ASSERT_EQ(one_thread.count.subsets, static_cast<std::int64_t>(one_thread.subsets.size()));
  std::map<std::uint64_t, int> handed;
  std::uint64_t before = 0;
  for (const auto& [subset, total] : one_thread.subsets) {
    EXPECT_GT(subset, before);
    before = subset;
    fixed_mass weighed = 0;
    for (int k = 1; k <= 48; ++k) weighed += ((subset >> (k - 1)) & 1U) ? masses[k] : 0;
    EXPECT_EQ(weighed, sum);
    EXPECT_EQ(total, sum);
    handed[subset] = 1;
  }
  for (const auto& [subset, one] : handed) EXPECT_EQ(handed.count(all & ~subset), 1U) << subset;
  EXPECT_EQ(handed.count(all >> 1), 1U);
  EXPECT_EQ(handed.count(std::uint64_t{1} << 47), 1U);
}

// Every mass 0: every non-empty subset ties, 2^62 - 1 of them, handed over from subset 1 on.
TEST(LargeEngine, ZeroMassesTieEverySubset) {
  const fixed_masses masses = masses_of(std::vector<fixed_mass>(62, 0));
  const recording seen = run_large(masses, {2, 100, {}}, 300);
  EXPECT_EQ(seen.count.subsets, static_cast<std::int64_t>((std::uint64_t{1} << 62) - 1));
  ASSERT_EQ(seen.subsets.size(), 300U);
  for (std::size_t i = 0; i < seen.subsets.size(); ++i) EXPECT_EQ(seen.subsets[i].first, i + 1);
}

}  // namespace
}  // namespace balance
