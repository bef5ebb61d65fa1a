#include "search/subset_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "oracle/plain_subsets.h"
#include "search/partition_engine.h"
#include "support/random_masses.h"

namespace balance {
namespace {

using subset_and_total = std::pair<wide_subset, fixed_mass>;
using testing::draw;
using testing::mass_kind;

// What the table search told its caller, up to `keep` subsets.
struct recording {
  status result;
  int approvals = 0;
  bool handed_before_approval = false;
  table_count count;
  std::vector<subset_and_total> subsets;
};

int items_of(const fixed_masses& masses) { return static_cast<int>(masses.size()) - 1; }

recording run_table(const fixed_masses& masses, std::size_t keep,
                    const search_options& options = {}, status verdict = status::success()) {
  recording seen;
  seen.result = find_optimal_subsets_by_table(
      masses, items_of(masses), options,
      [&](const table_count& count) {
        ++seen.approvals;
        seen.count = count;
        return verdict;
      },
      [&](wide_subset subset, fixed_mass total) {
        if (seen.approvals == 0) seen.handed_before_approval = true;
        seen.subsets.emplace_back(subset, total);
        return seen.subsets.size() < keep;
      });
  return seen;
}

// What the other engines tell, in the same terms.
recording run_engine(const fixed_masses& masses, std::size_t keep) {
  recording seen;
  seen.result = find_optimal_subsets(
      masses, items_of(masses),
      [&](const optimal_count& count) {
        ++seen.approvals;
        seen.count = {static_cast<wide_count>(count.subsets), count.totals};
        return status::success();
      },
      [&](std::uint64_t subset, fixed_mass total) {
        seen.subsets.emplace_back(subset, total);
        return seen.subsets.size() < keep;
      });
  return seen;
}

recording from_model(const plain_subsets& model) {
  recording seen;
  seen.approvals = 1;
  seen.count = {model.count, {model.below, model.above}};
  seen.subsets = model.first;
  return seen;
}

std::string decimal(wide_count value) {
  std::string text;
  do {
    text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return text;
}

std::string describe(const fixed_masses& masses) {
  std::string text = "masses:";
  for (std::size_t k = 1; k < masses.size(); ++k)
    text.append(" ").append(std::to_string(masses[k]));
  return text;
}

// Empty when seen agrees with expected in the count, the totals and the subsets handed over.
std::string difference(const recording& seen, const recording& expected) {
  if (!seen.result.ok()) return "the search failed";
  if (seen.approvals != 1 || seen.handed_before_approval) return "not approved once, first";
  std::string text;
  if (seen.count.subsets != expected.count.subsets) {
    text += "count " + decimal(seen.count.subsets) + " vs " + decimal(expected.count.subsets);
  }
  if (seen.count.totals.below != expected.count.totals.below ||
      seen.count.totals.above != expected.count.totals.above) {
    text += " totals " + std::to_string(seen.count.totals.below) + "/" +
            std::to_string(seen.count.totals.above) + " vs " +
            std::to_string(expected.count.totals.below) + "/" +
            std::to_string(expected.count.totals.above);
  }
  if (seen.subsets != expected.subsets) {
    std::size_t at = 0;
    while (at < seen.subsets.size() && at < expected.subsets.size() &&
           seen.subsets[at] == expected.subsets[at]) {
      ++at;
    }
    text += " subsets differ at " + std::to_string(at) + " of " +
            std::to_string(seen.subsets.size()) + " vs " + std::to_string(expected.subsets.size());
  }
  return text;
}

// Masses that the table takes, of every kind: those of the shared random kinds whose span is
// narrow enough, whole kilograms, sample-like grams, and a large common divisor.
fixed_masses draw_narrow(std::mt19937_64& random, int n) {
  for (;;) {
    const std::int64_t kind = draw(random, 0, testing::ALL_KINDS + 2);
    fixed_masses masses{0};
    if (kind < testing::ALL_KINDS) {
      masses = testing::draw_masses(random, static_cast<mass_kind>(kind), n);
    } else {
      const std::int64_t sign_low = draw(random, 0, 1) == 0 ? 1 : -900;
      for (int k = 1; k <= n; ++k) {
        if (kind == testing::ALL_KINDS) {
          masses.push_back(10'000 * draw(random, sign_low, 900));  // whole kilograms
        } else if (kind == testing::ALL_KINDS + 1) {
          masses.push_back(10 * draw(random, 1000, 900'000));  // sample-like grams
        } else {
          masses.push_back(7'000'000'003 * draw(random, sign_low, 50));  // a large divisor
        }
      }
    }
    if (table_span(masses, n) <= TABLE_SPAN_LIMIT) return masses;
  }
}

// The largest count there is: 100 masses of 0, every non-empty subset optimal.
TEST(TableSearch, CountsEveryNonEmptySubsetOfAHundredZeros) {
  const recording seen = run_table(fixed_masses(MASS_CAPACITY + 1, 0), 3);
  ASSERT_TRUE(seen.result.ok());
  EXPECT_EQ(decimal(seen.count.subsets), decimal((wide_count{1} << MASS_CAPACITY) - 1));
  EXPECT_EQ(seen.subsets, (std::vector<subset_and_total>{{1, 0}, {2, 0}, {3, 0}}));
}

// Hand-solved answers, each the whole answer.
TEST(TableSearch, SolvesSmallCasesByHand) {
  constexpr fixed_mass kg = 10'000;
  const wide_subset all3 = 7;
  struct row {
    const char* name;
    fixed_masses masses;
    wide_count count;
    fixed_mass below;
    fixed_mass above;
    std::vector<subset_and_total> subsets;
  };
  const std::vector<row> rows = {
      {"no items", {0}, 0, 0, 0, {}},
      {"one item", {0, 3 * kg}, 1, 0, 3 * kg, {{1, 3 * kg}}},
      {"two equal", {0, kg, kg}, 2, kg, kg, {{1, kg}, {2, kg}}},
      {"two equal negatives", {0, -kg, -kg}, 2, -kg, -kg, {{1, -kg}, {2, -kg}}},
      {"negative sum, one apart", {0, -kg, -2 * kg}, 2, -2 * kg, -kg, {{1, -kg}, {2, -2 * kg}}},
      // Total 0 lies as near the half-sum as the whole set, but only the empty subset has it.
      {"the empty subset left out", {0, 3 * kg, -kg}, 1, 0, 2 * kg, {{3, 2 * kg}}},
      {"all zero",
       {0, 0, 0, 0},
       7,
       0,
       0,
       {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {all3, 0}}},
      {"a zero beside", {0, 0, 2 * kg}, 3, 0, 2 * kg, {{1, 0}, {2, 2 * kg}, {3, 2 * kg}}},
      {"zero sum", {0, kg, -kg, 2 * kg, -2 * kg}, 3, 0, 0, {{3, 0}, {12, 0}, {15, 0}}},
      {"a large common divisor",
       {0, 7'000'000'000, 14'000'000'000, 7'000'000'000},
       2,
       14'000'000'000,
       14'000'000'000,
       {{2, 14'000'000'000}, {5, 14'000'000'000}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const recording seen = run_table(r.masses, SIZE_MAX);
    ASSERT_TRUE(seen.result.ok());
    EXPECT_EQ(seen.approvals, 1);
    EXPECT_EQ(decimal(seen.count.subsets), decimal(r.count));
    EXPECT_EQ(seen.count.totals.below, r.below);
    EXPECT_EQ(seen.count.totals.above, r.above);
    EXPECT_EQ(seen.subsets, r.subsets);
  }
}

// Against every subset visited, on many random instances of every kind and size to 16.
TEST(TableSearch, MatchesEveryVisitOnFewItems) {
  int mismatches = 0;
  for (std::uint64_t seed = 0; seed < 1200 && mismatches < 5; ++seed) {
    std::mt19937_64 random(9100 + seed);
    const int n = static_cast<int>(draw(random, 0, 16));
    const fixed_masses masses = draw_narrow(random, n);
    const std::string wrong = difference(run_table(masses, SIZE_MAX),
                                         from_model(plain_subsets_by_visits(masses, n, SIZE_MAX)));
    if (!wrong.empty()) {
      ++mismatches;
      ADD_FAILURE() << "seed " << 9100 + seed << ", " << describe(masses) << ": " << wrong;
    }
  }
}

// Against the engine of the two sorted lists, on narrow masses of every kind to 40 items: the
// same count, totals and first subsets. Past 40 the other engine takes seconds each: those
// comparisons are in subset_table_reference_test.cpp.
TEST(TableSearch, MatchesTheSearchByTwoSortedLists) {
  constexpr std::size_t KEEP = 2000;
  int mismatches = 0;
  for (std::uint64_t seed = 0; seed < 200 && mismatches < 5; ++seed) {
    std::mt19937_64 random(5200 + seed);
    const int n = static_cast<int>(draw(random, 17, MEET_IN_MIDDLE_LIMIT));
    const fixed_masses masses = draw_narrow(random, n);
    const std::string wrong = difference(run_table(masses, KEEP), run_engine(masses, KEEP));
    if (!wrong.empty()) {
      ++mismatches;
      ADD_FAILURE() << "seed " << 5200 + seed << ", " << describe(masses) << ": " << wrong;
    }
  }
}

// The plain model by halves against the plain model by visits, so that where only the first
// checks an engine, it is known to be right.
TEST(TableSearch, PlainHalvesMatchEveryVisit) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    std::mt19937_64 random(6300 + seed);
    const int n = static_cast<int>(draw(random, 0, 18));
    const auto kind = static_cast<mass_kind>(draw(random, 0, testing::ALL_KINDS - 1));
    const fixed_masses masses = testing::draw_masses(random, kind, n);
    const std::string wrong = difference(from_model(plain_subsets_by_halves(masses, n, 500)),
                                         from_model(plain_subsets_by_visits(masses, n, 500)));
    ASSERT_EQ(wrong, "") << "seed " << 6300 + seed << ", " << describe(masses);
  }
}

// Masses of two or three distinct values (zero and negative ones among them), where the answer
// has a closed form: of c_j items of value v_j, the subsets taking i_j of each number the
// product of the binomials C(c_j, i_j), and the best difference is the smallest over the choices
// of the i_j. The first subsets in counter order follow by a descent from item n whose every step
// asks whether the items below can still make up the rest, which the counts of each value
// decide.
class few_values_model {
 public:
  few_values_model(std::vector<fixed_mass> values, std::vector<int> value_of, fixed_mass half)
      : values_(std::move(values)), value_of_(std::move(value_of)), half_(half) {
    binomial_[0][0] = 1;
    for (int m = 1; m <= MASS_CAPACITY; ++m) {
      binomial_[m][0] = 1;
      for (int i = 1; i <= m; ++i) binomial_[m][i] = binomial_[m - 1][i - 1] + binomial_[m - 1][i];
    }
  }

  recording solve(std::size_t keep) {
    const int n = static_cast<int>(value_of_.size()) - 1;
    const std::array<int, 3> all = counts_below(n + 1);
    fixed_mass best = -1;
    for_each_choice(all, [&](const std::array<int, 3>& take, fixed_mass total) {
      if (take == std::array<int, 3>{}) return;
      const fixed_mass d = total > half_ ? total - half_ : half_ - total;
      if (best < 0 || d < best) best = d;
    });
    recording seen;
    seen.approvals = 1;
    seen.count.totals = {half_ - best, half_ + best};
    for_each_choice(all, [&](const std::array<int, 3>& take, fixed_mass total) {
      if (take == std::array<int, 3>{}) return;
      if (total != half_ - best && total != half_ + best) return;
      wide_count product = 1;
      for (std::size_t j = 0; j < 3; ++j) product *= binomial_[all[j]][take[j]];
      seen.count.subsets += product;
    });
    std::vector<fixed_mass> totals{half_ - best};
    if (best != 0) totals.push_back(half_ + best);
    descend(n, totals, 0, 0, keep, seen.subsets);
    return seen;
  }

 private:
  // How many items of each value items 1..k - 1 hold.
  std::array<int, 3> counts_below(int k) const {
    std::array<int, 3> counts{};
    for (int i = 1; i < k; ++i)
      ++counts[static_cast<std::size_t>(value_of_[static_cast<std::size_t>(i)])];
    return counts;
  }

  template <typename Visit>
  void for_each_choice(const std::array<int, 3>& counts, Visit&& visit) const {
    std::array<int, 3> take{};
    for (take[0] = 0; take[0] <= counts[0]; ++take[0]) {
      for (take[1] = 0; take[1] <= counts[1]; ++take[1]) {
        for (take[2] = 0; take[2] <= counts[2]; ++take[2]) {
          fixed_mass total = 0;
          for (std::size_t j = 0; j < 3; ++j) total += take[j] * values_[j];
          visit(take, total);
        }
      }
    }
  }

  // Whether items of the given counts have a subset of total rest, a non-empty one if asked.
  bool can_make(const std::array<int, 3>& counts, fixed_mass rest, bool nonempty) const {
    bool found = false;
    for_each_choice(counts, [&](const std::array<int, 3>& take, fixed_mass total) {
      if (total == rest && (!nonempty || take != std::array<int, 3>{})) found = true;
    });
    return found;
  }

  // Subsets of items 1..k completing chosen (items above k) to one of the totals, appended in
  // increasing counter order while fewer than keep.
  void descend(int k, const std::vector<fixed_mass>& totals, fixed_mass chosen_total,
               wide_subset chosen, std::size_t keep, std::vector<subset_and_total>& out) const {
    if (out.size() >= keep) return;
    if (k == 0) {
      for (const fixed_mass total : totals)
        if (chosen_total == total) out.emplace_back(chosen, total);
      return;
    }
    const std::array<int, 3> below = counts_below(k);
    const fixed_mass item =
        values_[static_cast<std::size_t>(value_of_[static_cast<std::size_t>(k)])];
    const auto any_reachable = [&](fixed_mass with_total, bool nonempty) {
      for (const fixed_mass total : totals)
        if (can_make(below, total - with_total, nonempty)) return true;
      return false;
    };
    if (any_reachable(chosen_total, chosen == 0))
      descend(k - 1, totals, chosen_total, chosen, keep, out);
    if (any_reachable(chosen_total + item, false))
      descend(k - 1, totals, chosen_total + item, chosen | (wide_subset{1} << (k - 1)), keep, out);
  }

  std::vector<fixed_mass> values_;  // three; unused ones have no items
  std::vector<int> value_of_;       // 1-based
  fixed_mass half_;
  wide_count binomial_[MASS_CAPACITY + 1][MASS_CAPACITY + 1] = {};
};

TEST(TableSearch, MatchesClosedFormsOfFewValuesToAHundred) {
  constexpr std::size_t KEEP = 200;
  int mismatches = 0;
  for (std::uint64_t seed = 0; seed < 30 && mismatches < 3; ++seed) {
    std::mt19937_64 random(7400 + seed);
    const int n = seed < 4 ? MASS_CAPACITY : static_cast<int>(draw(random, 1, MASS_CAPACITY));
    const int distinct = static_cast<int>(draw(random, 2, 3));
    std::vector<fixed_mass> values(3, 0);
    for (int j = 0; j < distinct; ++j) {
      const std::int64_t pick = draw(random, 0, 5);
      values[static_cast<std::size_t>(j)] = pick == 0   ? 0
                                            : pick == 1 ? -10'000 * draw(random, 1, 900)
                                            : pick == 2 ? 10'000 * draw(random, 1, 900)
                                                        : 10 * draw(random, 1000, 900'000);
    }
    fixed_masses masses{0};
    std::vector<int> value_of{0};
    fixed_mass sum = 0;
    for (int k = 1; k <= n; ++k) {
      value_of.push_back(static_cast<int>(draw(random, 0, distinct - 1)));
      masses.push_back(values[static_cast<std::size_t>(value_of.back())]);
      sum += masses.back();
    }
    few_values_model model(values, value_of, sum / 2);
    const std::string wrong = difference(run_table(masses, KEEP), model.solve(KEEP));
    if (!wrong.empty()) {
      ++mismatches;
      ADD_FAILURE() << "seed " << 7400 + seed << ", " << describe(masses) << ": " << wrong;
    }
  }
}
// Past the other engines' reach, against one plain table of 128-bit counts by total over all the
// items: the count and the totals; and what a user can check of the first subsets: each at an
// optimal total, in increasing counter order.
TEST(TableSearch, CountsAsOnePlainTableDoesToAHundred) {
  constexpr std::size_t KEEP = 500;
  for (std::uint64_t seed = 0; seed < 40; ++seed) {
    std::mt19937_64 random(8500 + seed);
    const int n = seed < 8 ? MASS_CAPACITY : static_cast<int>(draw(random, 1, MASS_CAPACITY));
    fixed_masses masses = draw_narrow(random, n);
    while (table_span(masses, n) > 200'000) masses = draw_narrow(random, n);
    // Counts by total, the totals from the sum of the negative masses up, in units of g.
    fixed_mass g = 0;
    fixed_mass lowest = 0;
    for (int k = 1; k <= n; ++k) {
      g = std::gcd(g, std::abs(masses[static_cast<std::size_t>(k)]));
      lowest += std::min<fixed_mass>(masses[static_cast<std::size_t>(k)], 0);
    }
    if (g == 0) g = 1;
    std::vector<wide_count> counts(table_span(masses, n) + 1, 0);
    counts[static_cast<std::size_t>(-lowest / g)] = 1;
    for (int k = 1; k <= n; ++k) {
      const fixed_mass step = masses[static_cast<std::size_t>(k)] / g;
      std::vector<wide_count> next = counts;
      for (std::size_t u = 0; u < counts.size(); ++u) {
        const auto to = static_cast<std::int64_t>(u) + step;
        if (counts[u] != 0) next[static_cast<std::size_t>(to)] += counts[u];
      }
      counts = std::move(next);
    }
    counts[static_cast<std::size_t>(-lowest / g)] -= 1;  // the empty subset
    const fixed_mass half = half_sum_of(masses, n);
    fixed_mass best = -1;
    for (std::size_t u = 0; u < counts.size(); ++u) {
      const fixed_mass d = std::abs(half - (lowest + static_cast<fixed_mass>(u) * g));
      if (counts[u] != 0 && (best < 0 || d < best)) best = d;
    }
    wide_count expected = 0;
    for (std::size_t u = 0; u < counts.size(); ++u) {
      if (std::abs(half - (lowest + static_cast<fixed_mass>(u) * g)) == best) expected += counts[u];
    }

    const recording seen = run_table(masses, KEEP);
    const std::string context = "seed " + std::to_string(8500 + seed) + ", " + describe(masses);
    ASSERT_TRUE(seen.result.ok()) << context;
    ASSERT_EQ(decimal(seen.count.subsets), decimal(expected)) << context;
    ASSERT_EQ(seen.count.totals.below, half - best) << context;
    ASSERT_EQ(seen.count.totals.above, half + best) << context;
    ASSERT_EQ(seen.subsets.size(), std::min<wide_count>(expected, KEEP)) << context;
    for (std::size_t i = 0; i < seen.subsets.size(); ++i) {
      const auto [subset, total] = seen.subsets[i];
      fixed_mass sum = 0;
      for (int k = 1; k <= n; ++k)
        if ((subset >> (k - 1)) & 1U) sum += masses[static_cast<std::size_t>(k)];
      ASSERT_EQ(sum, total) << context << ", subset " << i;
      ASSERT_TRUE(total == half - best || total == half + best) << context << ", subset " << i;
      ASSERT_TRUE(i == 0 || seen.subsets[i - 1].first < subset) << context << ", subset " << i;
    }
  }
}

// Two threads count as one does; the sink's stop ends the listing at once; a refused approval
// hands nothing over and is what the search returns; progress runs from 0 to 1.
TEST(TableSearch, HonoursItsCaller) {
  std::mt19937_64 random(77);
  const fixed_masses masses = [&] {
    fixed_masses drawn{0};
    for (int k = 0; k < 70; ++k) drawn.push_back(10 * draw(random, 1000, 900'000));
    return drawn;
  }();
  const recording one = run_table(masses, 50);
  std::vector<double> shares;
  const recording two =
      run_table(masses, 50, {2, COLLECT_LIMIT, [&](double share) { shares.push_back(share); }});
  EXPECT_EQ(difference(two, one), "");
  EXPECT_EQ(one.subsets.size(), 50U);
  ASSERT_FALSE(shares.empty());
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  EXPECT_GE(shares.front(), 0.0);
  EXPECT_LE(shares.back(), 1.0);

  const recording refused = run_table(masses, 50, {}, status::space_failure(1, 2, 3));
  EXPECT_EQ(refused.result.kind, failure_kind::not_enough_space);
  EXPECT_EQ(refused.count.subsets, one.count.subsets);
  EXPECT_TRUE(refused.subsets.empty());
}

}  // namespace
}  // namespace balance
