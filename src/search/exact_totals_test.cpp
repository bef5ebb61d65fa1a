#include "search/exact_totals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "support/random_masses.h"

namespace balance {
namespace {

// Both ends are included: draw(random, 1, 3) takes a remainder of 0 to 2 and adds 1. Needs low <=
// high, or the width is no longer positive.
std::int64_t draw(std::mt19937_64& random, std::int64_t low, std::int64_t high) {
  return low + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(high - low + 1));
}

// Items that tie often or seldom, with zeros and negatives.
std::vector<scaled_mass> draw_items(std::mt19937_64& random, int n) {
  // A spread of 1 or 3 makes many subsets share a total, while the largest makes ties rare.
  const std::int64_t spread = std::vector<std::int64_t>{
      1, 3, 50, 1'000'000, 1'000'000'000'000}[static_cast<std::size_t>(draw(random, 0, 4))];
  const bool signed_items = draw(random, 0, 3) == 0;
  std::vector<scaled_mass> items;
  for (int k = 0; k < n; ++k) items.push_back(draw(random, signed_items ? -spread : 0, spread));
  return items;
}

// Bits at or above items.size() are ignored, so a raw 64-bit random number can be passed as a
// subset.
scaled_mass total_of(const std::vector<scaled_mass>& items, std::uint64_t subset) {
  scaled_mass total = 0;
  for (std::size_t k = 0; k < items.size(); ++k) total += ((subset >> k) & 1U) ? items[k] : 0;
  return total;
}

std::vector<std::uint64_t> sorted(std::vector<std::uint64_t> subsets) {
  std::sort(subsets.begin(), subsets.end());
  return subsets;
}

// Draws whether the empty subset counts, the histogram's bits and top range, and the collect
// limit of a request over n items.
void draw_histogram_and_collecting(std::mt19937_64& random, int n, exact_totals_request& request) {
  request.exclude_empty = draw(random, 0, 1) == 1;
  request.histogram_bits = static_cast<int>(draw(random, 0, histogram_bits_available(n)));
  const auto bins = std::uint32_t{1} << request.histogram_bits;
  request.top_first = static_cast<std::uint32_t>(draw(random, 0, bins - 1));
  request.top_last = static_cast<std::uint32_t>(draw(random, request.top_first, bins - 1));
  if (request.histogram_bits == 0) request.top_first = request.top_last = 0;
  request.collect_limit = static_cast<std::size_t>(draw(random, 0, 3) == 0 ? 3 : 1 << 20);
}

// Every way of the pass gives what visiting every subset gives: the count, the count by top
// items within a range of them, the subsets collected (or that there were too many), the empty
// subset left out or not. Targets are totals of drawn subsets, so that there are matches.
TEST(ExactTotals, EveryWayFindsWhatVisitingEverySubsetFinds) {
  int mismatches = 0;
  for (int i = 0; i < 400 && mismatches < 5; ++i) {
    std::mt19937_64 random(900 + static_cast<std::uint64_t>(i));
    const int n = static_cast<int>(draw(random, 0, 22));
    const std::vector<scaled_mass> items = draw_items(random, n);
    exact_totals_request request;
    request.items = items;
    request.target_count = static_cast<int>(draw(random, 1, 2));
    request.targets[0] = total_of(items, random());
    request.targets[1] = request.targets[0] + draw(random, 1, 40);
    draw_histogram_and_collecting(random, n, request);
    request.threads = static_cast<int>(draw(random, 1, 3));

    const exact_totals_result expected = find_exact_totals_directly(request);
    const exact_totals_result by_residues = find_exact_totals_by_residues(request);
    const exact_totals_result in_order = find_exact_totals_in_order(request);
    for (const exact_totals_result* found : {&by_residues, &in_order}) {
      const bool same = found->count == expected.count && found->histogram == expected.histogram &&
                        found->overflowed == expected.overflowed &&
                        sorted(found->collected) == sorted(expected.collected);
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << "instance " << i << ", n " << n << ", "
                      << (found == &by_residues ? "by residues" : "in order") << ": count "
                      << found->count << " vs " << expected.count << ", collected "
                      << found->collected.size() << " vs " << expected.collected.size();
      }
    }
  }
}

// Runs past the reach of visiting every subset, of every kind of masses: the pass by residues
// finds what walking the pairs in order finds, on one thread or many. Widths up to 2^46 make its
// keys of a residue wider than 32 bits; masses of a few values close together tie in long chains.
TEST(ExactTotals, ByResiduesFindsWhatWalkingThePairsInOrderFinds) {
  struct kind {
    const char* name;
    std::int64_t low;
    std::int64_t high;
    int zero_every;  // every so many masses is 0; 0: none
  };
  const kind kinds[] = {
      {"wide masses", 1, std::int64_t{1} << 46, 0},
      {"masses up to 10^9", 1, 1'000'000'000, 0},
      {"negative and positive masses", -(std::int64_t{1} << 40), std::int64_t{1} << 40, 0},
      {"wide masses and zeros", 1, std::int64_t{1} << 46, 3},
      {"five close values, ties", 1'000'000'000'000, 1'000'000'000'004, 0},
      {"two values and zeros, ties", 999'999'999'999, 1'000'000'000'000, 4},
  };
  for (const kind& masses : kinds) {
    for (int i = 0; i < 12; ++i) {
      std::mt19937_64 random(7000 + static_cast<std::uint64_t>(i));
      const int n = std::vector<int>{23, 31, 40}[static_cast<std::size_t>(i % 3)];
      std::vector<scaled_mass> items;
      for (int k = 0; k < n; ++k) {
        const bool zero = masses.zero_every > 0 && k % masses.zero_every == 0;
        items.push_back(zero ? 0 : draw(random, masses.low, masses.high));
      }
      exact_totals_request request;
      request.items = items;
      request.target_count = static_cast<int>(draw(random, 1, 2));
      request.targets[0] = total_of(items, random());
      request.targets[1] = total_of(items, random());
      if (request.targets[1] == request.targets[0]) request.target_count = 1;
      request.exclude_empty = draw(random, 0, 1) == 1;
      request.histogram_bits = static_cast<int>(draw(random, 0, histogram_bits_available(n)));
      const auto bins = std::uint32_t{1} << request.histogram_bits;
      request.top_first = static_cast<std::uint32_t>(draw(random, 0, bins - 1));
      request.top_last = static_cast<std::uint32_t>(draw(random, request.top_first, bins - 1));
      request.collect_limit =
          std::vector<std::size_t>{0, 5, std::size_t{1} << 16}[static_cast<std::size_t>(i % 4 % 3)];
      request.threads = std::vector<int>{1, 3, 64}[static_cast<std::size_t>(i / 4)];

      const exact_totals_result expected = find_exact_totals_in_order(request);
      const exact_totals_result found = find_exact_totals_by_residues(request);
      EXPECT_EQ(found.count, expected.count) << masses.name << ", instance " << i;
      EXPECT_EQ(found.histogram, expected.histogram) << masses.name << ", instance " << i;
      EXPECT_EQ(found.overflowed, expected.overflowed) << masses.name << ", instance " << i;
      EXPECT_EQ(sorted(found.collected), sorted(expected.collected))
          << masses.name << ", instance " << i;
    }
  }
}

// Zeros and one mass of 6 * 2^32, or its negative: the subsets of total 0 are the 2^22 of the
// zeros alone. With the large mass in, the total lacked is 2^32 times a multiple of any modulus
// below every other total or above it, which must match nothing, however keys are cut short.
TEST(ExactTotals, ALackedTotalFarFromEveryOtherMatchesNothing) {
  for (const scaled_mass large : {std::int64_t{6} << 32, -(std::int64_t{6} << 32)}) {
    std::vector<scaled_mass> items(22, 0);
    items.push_back(large);
    exact_totals_request request;
    request.items = items;
    request.targets = {0, 0};
    EXPECT_EQ(find_exact_totals_by_residues(request).count, std::uint64_t{1} << 22) << large;
    EXPECT_EQ(find_exact_totals(request).count, std::uint64_t{1} << 22) << large;
  }
}

// A request for n items of any kind the differential tests draw, with targets that subsets have
// (one of them moved a little, at times), a histogram over a range of top items, a collection limit
// that may be passed, and one thread or many, up to a thousand asked for.
exact_totals_request draw_request(std::mt19937_64& random, const std::vector<scaled_mass>& items) {
  const int n = static_cast<int>(items.size());
  exact_totals_request request;
  request.items = items;
  request.target_count = static_cast<int>(draw(random, 1, 2));
  request.targets[0] = total_of(items, random());
  request.targets[1] = draw(random, 0, 1) == 0 ? total_of(items, random()) : request.targets[0] + 1;
  if (request.targets[1] == request.targets[0]) ++request.targets[1];
  draw_histogram_and_collecting(random, n, request);
  request.threads =
      std::vector<int>{1, 2, 3, 8, 1000}[static_cast<std::size_t>(draw(random, 0, 4))];
  return request;
}

std::vector<scaled_mass> draw_items_of_any_kind(std::mt19937_64& random, int n) {
  const auto kind = static_cast<testing::mass_kind>(draw(random, 0, testing::ALL_KINDS - 1));
  const fixed_masses masses = testing::draw_masses(random, kind, n);
  return {masses.begin() + 1, masses.end()};
}

std::string differences(const exact_totals_result& found, const exact_totals_result& expected) {
  std::string text;
  if (found.count != expected.count)
    text += " count " + std::to_string(found.count) + " vs " + std::to_string(expected.count);
  if (found.histogram != expected.histogram) text += " histogram";
  if (found.overflowed != expected.overflowed) text += " overflowed";
  if (sorted(found.collected) != sorted(expected.collected)) text += " collected";
  return text;
}

// The walk in order where it runs, past the direct limit: everything a visit of every subset
// finds, on masses of every kind, many ties and shared factors among them.
TEST(ExactTotals, TheWalkInOrderFindsWhatVisitingEverySubsetFinds) {
  int mismatches = 0;
  for (int i = 0; i < 40 && mismatches < 5; ++i) {
    std::mt19937_64 random(5200 + static_cast<std::uint64_t>(i));
    const int n = static_cast<int>(draw(random, DIRECT_ITEM_LIMIT + 1, 23));
    const std::vector<scaled_mass> items = draw_items_of_any_kind(random, n);
    const exact_totals_request request = draw_request(random, items);
    const std::string wrong =
        differences(find_exact_totals_in_order(request), find_exact_totals_directly(request));
    if (!wrong.empty()) {
      ++mismatches;
      ADD_FAILURE() << "instance " << i << ", n " << n << ", threads " << request.threads << ":"
                    << wrong;
    }
  }
}

// The subsets at target by two sorted lists of the halves' totals: each low total meets the high
// totals equal to what it lacks.
std::uint64_t count_by_sorted_halves(const std::vector<scaled_mass>& items, scaled_mass target,
                                     bool exclude_empty) {
  const auto totals_of = [](std::span<const scaled_mass> part) {
    std::vector<scaled_mass> totals{0};
    for (const scaled_mass item : part) {
      const std::size_t before = totals.size();
      for (std::size_t s = 0; s < before; ++s) totals.push_back(totals[s] + item);
    }
    return totals;
  };
  const std::span<const scaled_mass> all(items);
  const std::vector<scaled_mass> low = totals_of(all.first(items.size() / 2));
  std::vector<scaled_mass> high = totals_of(all.subspan(items.size() / 2));
  std::sort(high.begin(), high.end());
  std::uint64_t count = 0;
  for (const scaled_mass total : low) {
    const auto [begin, end] = std::equal_range(high.begin(), high.end(), target - total);
    count += static_cast<std::uint64_t>(end - begin);
  }
  return count - (exclude_empty && target == 0 ? 1 : 0);
}

// Past what a visit of every subset can take: the count that two sorted lists give, the same
// subsets as the pass by residues, and what anyone can check of the subsets collected: each at
// the total it names, none twice, as many as counted.
TEST(ExactTotals, TheWalkInOrderAgreesWithSortedHalvesAndResidues) {
  int mismatches = 0;
  for (int i = 0; i < 30 && mismatches < 5; ++i) {
    std::mt19937_64 random(6300 + static_cast<std::uint64_t>(i));
    const int n = static_cast<int>(draw(random, 24, 34));
    const std::vector<scaled_mass> items = draw_items_of_any_kind(random, n);
    exact_totals_request request = draw_request(random, items);
    request.histogram_bits = 0;
    request.top_first = request.top_last = 0;
    request.collect_limit = 1 << 22;
    const exact_totals_result found = find_exact_totals_in_order(request);
    std::uint64_t expected = 0;
    for (int t = 0; t < request.target_count; ++t)
      expected += count_by_sorted_halves(items, request.targets[t], request.exclude_empty);
    std::string wrong = found.count == expected ? ""
                                                : " count " + std::to_string(found.count) + " vs " +
                                                      std::to_string(expected);
    if (!found.overflowed) {
      const std::set<std::uint64_t> distinct(found.collected.begin(), found.collected.end());
      if (distinct.size() != found.count) wrong += " collected";
      for (const std::uint64_t entry : found.collected) {
        const bool second = (entry & TARGET_BIT) != 0;
        const std::uint64_t subset = entry & ~TARGET_BIT;
        if (total_of(items, subset) != request.targets[second ? 1 : 0] ||
            (subset == 0 && request.exclude_empty)) {
          wrong += " subset " + std::to_string(subset);
          break;
        }
      }
    }
    wrong += differences(found, find_exact_totals_by_residues(request));
    if (!wrong.empty()) {
      ++mismatches;
      ADD_FAILURE() << "instance " << i << ", n " << n << ", threads " << request.threads << ":"
                    << wrong;
    }
  }
}

// Two targets: each subset found says which.
TEST(ExactTotals, EachSubsetFoundNamesItsTotal) {
  // With 24 items, more than DIRECT_ITEM_LIMIT, find_exact_totals cannot fall back on plain
  // enumeration. Each target has several subsets: 21 is also 8 + 13 and 3 + 5 + 13.
  const std::vector<scaled_mass> items = {3,    5,     8,     13,    21,    34,    55,     89,
                                          144,  233,   377,   610,   987,   1597,  2584,   4181,
                                          6765, 10946, 17711, 28657, 46368, 75025, 121393, 196418};
  exact_totals_request request;
  request.items = items;
  request.targets = {21, 34};
  request.target_count = 2;
  request.collect_limit = 1000;
  for (const auto& found : {find_exact_totals_by_residues(request), find_exact_totals(request)}) {
    ASSERT_FALSE(found.overflowed);
    // Holds only because nothing overflowed; past the limit, count would exceed what is collected.
    EXPECT_EQ(found.count, found.collected.size());
    for (const std::uint64_t entry : found.collected) {
      const scaled_mass total = total_of(items, entry & ~TARGET_BIT);
      EXPECT_EQ(total, (entry & TARGET_BIT) != 0 ? 34 : 21) << entry;
    }
  }
}

}  // namespace
}  // namespace balance
