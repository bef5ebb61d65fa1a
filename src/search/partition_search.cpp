// How the search works. Subset c of items 1..n holds item k when bit k - 1 of c is set. The
// working report must end as a visit of all 2^n - 1 non-empty subsets in increasing c would leave
// it: the blocks of every subset whose total lies closest to the half-sum, numbered by c.
//
// It meets in the middle. Items 1..a (a = n / 2) are the low half, items a + 1..n the high half,
// so c = (h << a) | l and the total of c is the low total of l plus the high total of h. Each
// half lists all its subsets sorted by total, equal totals by subset: 2^a and 2^(n - a) entries.
// Pass 1 finds the best difference d. For each non-empty high subset, in increasing total, the
// low total nearest to what the half-sum still lacks lies at that amount's lower bound or just
// below it; the amount only falls, so one pointer moving down the low list finds them all. High
// subset 0 is paired with every low subset but the empty one, which alone is left out.
// Pass 2 writes the subsets whose total is half-sum - d or half-sum + d. The same kind of sweep
// marks each high subset h that some low subset completes to one of those totals; the marked h
// are visited in increasing order and, for each, the low subsets of the two wanted totals (two
// runs of the low list, each ordered by l) are merged in increasing l. That is increasing c.
//
// Why it is exact: all sums are exact 64-bit integers; pass 1 looks at the nearest low totals
// for every high subset, so d is the true minimum; pass 2 writes every subset at d, since its
// high part is marked and its low part lies in one of the two runs. The report is opened once,
// in the state the visit would leave: emptied when d beats the starting best difference (twice
// the half-sum), appended to when d only equals it (a sum of 0: earlier bytes stay), and never
// opened when no subset reaches it (a negative sum).
// Cost: about 2^(n/2) steps and 8 bytes for each listed subset (16 MB at n = 40; 12 bytes when
// some total needs more than 32 bits), plus the blocks written.
#include "search/partition_search.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>
#include <vector>

#include "search/run_summary.h"
#include "search/solution_report.h"
#include "search/subset_sums.h"

namespace balance {

namespace {

// The two halves of the items, each with its subsets sorted by total; Total is 32-bit when
// every subset total fits, which halves the memory the lists touch.
template <typename Total>
struct halves {
  int low_count = 0;              // a: items 1..a are the low half
  basic_subset_sums<Total> low;   // subsets l of items 1..a
  basic_subset_sums<Total> high;  // subsets h of items a + 1..n
};

template <typename Total>
halves<Total> split_items(const fixed_masses& masses, int n) {
  halves<Total> split;
  split.low_count = n / 2;
  split.low = sorted_subset_sums<Total>(masses, 1, split.low_count);
  split.high = sorted_subset_sums<Total>(masses, split.low_count + 1, n - split.low_count);
  return split;
}

fixed_mass sum_of_items(const fixed_masses& masses, int n) {
  fixed_mass sum = 0;
  for (int k = 1; k <= n; ++k) sum += masses[static_cast<std::size_t>(k)];
  return sum;
}

fixed_mass distance(fixed_mass a, fixed_mass b) { return a > b ? a - b : b - a; }

// The lower bound of a falling target in sorted totals, found by one sweep from the top: a run
// of calls costs the length of the list in all.
template <typename Total>
class falling_lower_bound {
 public:
  explicit falling_lower_bound(const std::vector<Total>& totals)
      : totals_(totals), at_(totals.size()) {}

  // The first position whose total is not below target.
  // REQUIRES: target is no larger than at the previous call.
  std::size_t operator()(fixed_mass target) {
    while (at_ > 0 && totals_[at_ - 1] >= target) --at_;
    return at_;
  }

 private:
  const std::vector<Total>& totals_;
  std::size_t at_;
};

// Pass 1: the smallest distance from half_sum of the total of a non-empty subset.
// REQUIRES: n >= 1, so that such a subset exists.
template <typename Total>
fixed_mass best_difference(const halves<Total>& split, fixed_mass half_sum) {
  fixed_mass best = std::numeric_limits<fixed_mass>::max();
  const std::vector<Total>& low = split.low.totals;
  // High subset 0: any low subset but the empty one.
  for (std::size_t i = 0; i < low.size(); ++i) {
    if (split.low.subsets[i] != 0) best = std::min(best, distance(half_sum, low[i]));
  }
  // The others, in increasing total: the low total wanted falls, and the nearest one lies at
  // or just below its lower bound.
  falling_lower_bound<Total> lower_bound(low);
  for (std::size_t i = 0; i < split.high.size(); ++i) {
    if (split.high.subsets[i] == 0) continue;
    const fixed_mass wanted = half_sum - split.high.totals[i];
    const std::size_t at = lower_bound(wanted);
    if (at < low.size()) best = std::min(best, low[at] - wanted);
    if (at > 0) best = std::min(best, wanted - low[at - 1]);
  }
  return best;
}

// The two totals of the optimal subsets; equal when the best difference is 0.
struct optimal_totals {
  fixed_mass below;  // half-sum - best difference
  fixed_mass above;  // half-sum + best difference
};

// Pass 2, first step: marks, by high subset h, the high subsets that a low subset completes to
// one of the optimal totals. High subset 0 may be marked for the empty low subset alone.
template <typename Total>
std::vector<bool> mark_matching_high(const halves<Total>& split, const optimal_totals& totals) {
  std::vector<bool> marked(split.high.size(), false);
  const std::vector<Total>& low = split.low.totals;
  falling_lower_bound<Total> below(low);
  falling_lower_bound<Total> above(low);
  const auto holds = [&low](std::size_t at, fixed_mass total) {
    return at < low.size() && low[at] == total;
  };
  for (std::size_t i = 0; i < split.high.size(); ++i) {
    const fixed_mass wanted_below = totals.below - split.high.totals[i];
    const fixed_mass wanted_above = totals.above - split.high.totals[i];
    if (holds(below(wanted_below), wanted_below) || holds(above(wanted_above), wanted_above)) {
      marked[split.high.subsets[i]] = true;
    }
  }
  return marked;
}

// What pass 2 writes with.
struct block_writer {
  solution_report& report;
  const fixed_masses& masses;
  fixed_mass half_sum;
  std::int64_t solutions = 0;  // blocks written so far

  status write(subset_bits subset, fixed_mass first_total) {
    ++solutions;
    return report.write_block(solutions, subset, first_total, 2 * half_sum - first_total);
  }
};

// Pass 2, for one marked high subset: the optimal subsets with high part h, in increasing l. The
// low subsets of the two wanted totals are two runs of the low list, each in increasing l.
template <typename Total>
status write_blocks_of_high(block_writer& out, const halves<Total>& split,
                            const optimal_totals& totals, std::uint64_t h) {
  const fixed_mass high_total = subset_total(out.masses, split.low_count + 1, h);
  auto [i, i_end] = equal_total_range(split.low, totals.below - high_total);
  auto [j, j_end] = totals.above == totals.below
                        ? std::pair<std::size_t, std::size_t>{0, 0}
                        : equal_total_range(split.low, totals.above - high_total);
  const basic_subset_sums<Total>& low = split.low;
  while (i < i_end || j < j_end) {
    const bool take_below = j == j_end || (i < i_end && low.subsets[i] < low.subsets[j]);
    const std::size_t at = take_below ? i++ : j++;
    const subset_bits subset = (h << split.low_count) | low.subsets[at];
    if (subset == 0) continue;
    if (status written = out.write(subset, high_total + low.totals[at]); !written.ok()) {
      return written;
    }
  }
  return status::success();
}

// Pass 2: every optimal subset in increasing counter order, numbered from 1.
template <typename Total>
status write_optimal_blocks(block_writer& out, const halves<Total>& split,
                            const optimal_totals& totals) {
  const std::vector<bool> marked = mark_matching_high(split, totals);
  for (std::uint64_t h = 0; h < marked.size(); ++h) {
    if (!marked[h]) continue;
    if (status written = write_blocks_of_high(out, split, totals, h); !written.ok()) {
      return written;
    }
  }
  return status::success();
}

// Both passes and the report: opened once, in the mode the best difference calls for, and closed.
// Sets solutions to the number of blocks it leaves in the report.
template <typename Total>
status write_solutions(platform& sys, const fixed_masses& masses, int n, fixed_mass half_sum,
                       std::int64_t& solutions) {
  solutions = 0;
  if (n == 0) return status::success();
  const halves<Total> split = split_items<Total>(masses, n);
  const fixed_mass best = best_difference(split, half_sum);
  const fixed_mass starting_best = 2 * half_sum;
  if (best > starting_best) return status::success();

  solution_report report(sys, masses, n);
  if (status opened = report.open(best < starting_best ? open_mode::create : open_mode::append);
      !opened.ok()) {
    return opened;
  }
  block_writer out{report, masses, half_sum};
  if (status written = write_optimal_blocks(out, split, {half_sum - best, half_sum + best});
      !written.ok()) {
    return written;
  }
  solutions = out.solutions;
  return report.close();
}

}  // namespace

status search_partitions(platform& sys, const fixed_masses& masses, int n, std::string& console) {
  search_timing timing;
  timing.started_ms = static_cast<double>(sys.clock_ms());
  assert(n >= 0 && n <= SEARCH_ITEM_LIMIT && masses.size() > static_cast<std::size_t>(n));

  const fixed_mass half_sum = sum_of_items(masses, n) / 2;
  std::int64_t solutions = 0;
  const bool compact = totals_fit_32_bits(masses, 1, n);
  if (status written = compact ? write_solutions<std::int32_t>(sys, masses, n, half_sum, solutions)
                               : write_solutions<fixed_mass>(sys, masses, n, half_sum, solutions);
      !written.ok()) {
    return written;
  }

  timing.finished_ms = static_cast<double>(sys.clock_ms());
  const std::int64_t combinations = std::int64_t{1} << n;
  const search_tally tally{solutions, combinations, combinations};
  return write_run_summary(sys, masses, n, tally, timing, console);
}

}  // namespace balance
