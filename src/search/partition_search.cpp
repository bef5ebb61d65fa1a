// How the search works. Subset c of items 1..n holds item k when bit k - 1 of c is set. The
// working report must end as a visit of all 2^n - 1 non-empty subsets in increasing c would leave
// it: the blocks of every subset whose total lies closest to the half-sum, numbered by c.
//
// It meets in the middle. Items 1..a (a = n / 2) are the low half, items a + 1..n the high half,
// so c = (h << a) | l and the total of c is the low total of l plus the high total of h. Each
// half lists all its subsets sorted by total, equal totals by subset: 2^a and 2^(n - a) entries.
// Pass 1 finds the best difference d and the high subsets that reach it. For each non-empty
// high subset, in increasing total, the low total nearest to what the half-sum still lacks lies
// at that amount's lower bound or just below it; the amount only falls, so one pointer moving
// down the low list finds them all. High subset 0 is paired with every low subset but the empty
// one, which alone is left out.
// Pass 2 writes the subsets whose total is half-sum - d or half-sum + d: the high subsets found
// are visited in increasing h and, for each, the low subsets of the two wanted totals (two runs
// of the low list, each ordered by l) are merged in increasing l. That is increasing c.
//
// Why it is exact: all sums are exact 64-bit integers; pass 1 looks at the nearest low totals
// for every high subset, so d is the true minimum, and a high subset has a completion at d
// exactly when its nearest one lies at d; pass 2 writes every subset at d, since its high part
// was found and its low part lies in one of the two runs. The report is opened once,
// in the state the visit would leave: emptied when d beats the starting best difference (twice
// the half-sum), appended to when d only equals it (a sum of 0: earlier bytes stay), and never
// opened when no subset reaches it (a negative sum).
// Cost: about 2^(n/2) steps and 6 to 12 bytes for each listed subset (384 KB at n = 30, 16 MB
// at n = 40 with ordinary masses), plus the blocks written.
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

// The two halves of the items, each with its subsets sorted by total, in the narrowest layout
// that holds them (see basic_subset_sums).
template <typename Sums>
struct halves {
  int low_count = 0;  // a: items 1..a are the low half
  Sums low;           // subsets l of items 1..a
  Sums high;          // subsets h of items a + 1..n
};

template <typename Sums>
halves<Sums> split_items(const fixed_masses& masses, int n) {
  halves<Sums> split;
  split.low_count = n / 2;
  split.low = sorted_subset_sums<Sums>(masses, 1, split.low_count);
  split.high = sorted_subset_sums<Sums>(masses, split.low_count + 1, n - split.low_count);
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

// What pass 1 finds: the best difference and the high subsets that reach it.
struct best_subsets {
  fixed_mass difference = std::numeric_limits<fixed_mass>::max();
  std::vector<std::uint64_t> high;  // each h some low subset completes at that difference

  // Takes note of high subset h, whose best completion lies at distance d.
  void offer(std::uint64_t h, fixed_mass d) {
    if (d > difference) return;
    if (d < difference) {
      difference = d;
      high.clear();
    }
    high.push_back(h);
  }
};

// Pass 1: the smallest distance from half_sum of the total of a non-empty subset, and every high
// subset that some low subset completes to a total at that distance. The low total nearest to
// what a high subset lacks of the half-sum lies at that amount's lower bound or just below it,
// so that high subset reaches the best difference exactly when its nearest one does.
// REQUIRES: n >= 1, so that a non-empty subset exists.
template <typename Sums>
best_subsets find_best_subsets(const halves<Sums>& split, fixed_mass half_sum) {
  constexpr fixed_mass NONE = std::numeric_limits<fixed_mass>::max();
  best_subsets best;
  const auto& low = split.low.totals;
  // High subset 0: any low subset but the empty one.
  fixed_mass nearest = NONE;
  for (std::size_t i = 0; i < low.size(); ++i) {
    if (split.low.subsets[i] != 0) nearest = std::min(nearest, distance(half_sum, low[i]));
  }
  if (nearest != NONE) best.offer(0, nearest);
  // The others, in increasing total: the low total wanted falls, so one pointer finds them all.
  falling_lower_bound<typename Sums::total_type> lower_bound(low);
  for (std::size_t i = 0; i < split.high.size(); ++i) {
    if (split.high.subsets[i] == 0) continue;
    const fixed_mass wanted = half_sum - split.high.totals[i];
    const std::size_t at = lower_bound(wanted);
    nearest = NONE;
    if (at < low.size()) nearest = low[at] - wanted;
    if (at > 0) nearest = std::min(nearest, wanted - low[at - 1]);
    best.offer(split.high.subsets[i], nearest);
  }
  return best;
}

// The two totals of the optimal subsets; equal when the best difference is 0.
struct optimal_totals {
  fixed_mass below;  // half-sum - best difference
  fixed_mass above;  // half-sum + best difference
};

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
template <typename Sums>
status write_blocks_of_high(block_writer& out, const halves<Sums>& split,
                            const optimal_totals& totals, std::uint64_t h) {
  const fixed_mass high_total = subset_total(out.masses, split.low_count + 1, h);
  auto [i, i_end] = equal_total_range(split.low, totals.below - high_total);
  auto [j, j_end] = totals.above == totals.below
                        ? std::pair<std::size_t, std::size_t>{0, 0}
                        : equal_total_range(split.low, totals.above - high_total);
  const Sums& low = split.low;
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

// Pass 2: every optimal subset in increasing counter order, numbered from 1: the high subsets
// that reach the best difference in increasing h, each with its low subsets in increasing l.
template <typename Sums>
status write_optimal_blocks(block_writer& out, const halves<Sums>& split, const best_subsets& best,
                            fixed_mass half_sum) {
  std::vector<bool> marked(split.high.size(), false);
  for (const std::uint64_t h : best.high) marked[h] = true;
  const optimal_totals totals{half_sum - best.difference, half_sum + best.difference};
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
template <typename Sums>
status write_solutions(platform& sys, const fixed_masses& masses, int n, fixed_mass half_sum,
                       std::int64_t& solutions) {
  solutions = 0;
  if (n == 0) return status::success();
  const halves<Sums> split = split_items<Sums>(masses, n);
  const best_subsets best = find_best_subsets(split, half_sum);
  const fixed_mass starting_best = 2 * half_sum;
  if (best.difference > starting_best) return status::success();

  solution_report report(sys, masses, n);
  const open_mode mode = best.difference < starting_best ? open_mode::create : open_mode::append;
  if (status opened = report.open(mode); !opened.ok()) return opened;
  block_writer out{report, masses, half_sum};
  if (status written = write_optimal_blocks(out, split, best, half_sum); !written.ok()) {
    return written;
  }
  solutions = out.solutions;
  return report.close();
}

// write_solutions with the narrowest subset lists that hold these items: 32-bit totals when every
// total fits, 16-bit subsets when each half has at most 16 items.
status write_solutions_compactly(platform& sys, const fixed_masses& masses, int n,
                                 fixed_mass half_sum, std::int64_t& solutions) {
  const bool narrow_totals = totals_fit_32_bits(masses, 1, n);
  const bool narrow_subsets = n - n / 2 <= 16;  // the high half is the larger one
  if (narrow_totals && narrow_subsets) {
    return write_solutions<basic_subset_sums<std::int32_t, std::uint16_t>>(sys, masses, n, half_sum,
                                                                           solutions);
  }
  if (narrow_totals) {
    return write_solutions<basic_subset_sums<std::int32_t, std::uint32_t>>(sys, masses, n, half_sum,
                                                                           solutions);
  }
  if (narrow_subsets) {
    return write_solutions<basic_subset_sums<fixed_mass, std::uint16_t>>(sys, masses, n, half_sum,
                                                                         solutions);
  }
  return write_solutions<subset_sums>(sys, masses, n, half_sum, solutions);
}

}  // namespace

status search_partitions(platform& sys, const fixed_masses& masses, int n, std::string& console) {
  search_timing timing;
  timing.started_ms = static_cast<double>(sys.clock_ms());
  assert(n >= 0 && n <= SEARCH_ITEM_LIMIT && masses.size() > static_cast<std::size_t>(n));

  const fixed_mass half_sum = sum_of_items(masses, n) / 2;
  std::int64_t solutions = 0;
  if (status written = write_solutions_compactly(sys, masses, n, half_sum, solutions);
      !written.ok()) {
    return written;
  }

  timing.finished_ms = static_cast<double>(sys.clock_ms());
  const std::int64_t combinations = std::int64_t{1} << n;
  const search_tally tally{solutions, combinations, combinations};
  return write_run_summary(sys, masses, n, tally, timing, console);
}

}  // namespace balance
