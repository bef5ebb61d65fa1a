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
// was found and its low part lies in one of the two runs. The visit would leave in the report
// the subsets at d when d reaches the starting best difference (twice the half-sum), and none
// when no subset does (a negative sum). Between the passes the blocks are counted: each marked
// high subset adds the lengths of its two runs, so the size of the report is known before any of
// it is written.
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
  const solution_report& blocks;
  text_writer& out;
  fixed_mass half_sum;
  const std::function<void(std::int64_t)>& progress;
  std::int64_t solutions = 0;  // blocks written so far

  bool write(subset_bits subset, fixed_mass first_total) {
    ++solutions;
    blocks.write_block(out, solutions, subset, first_total, 2 * half_sum - first_total);
    if (solutions % PROGRESS_STEP == 0 && progress) progress(solutions);
    return out.ok();
  }
};

// The low subsets that complete high subset h to one of the optimal totals: one or two runs of
// the low list, each in increasing l.
template <typename Sums>
struct completions {
  std::pair<std::size_t, std::size_t> below;
  std::pair<std::size_t, std::size_t> above;  // empty when the two totals are equal

  completions(const Sums& low, const optimal_totals& totals, fixed_mass high_total)
      : below(equal_total_range(low, totals.below - high_total)),
        above(totals.above == totals.below ? std::pair<std::size_t, std::size_t>{0, 0}
                                           : equal_total_range(low, totals.above - high_total)) {}

  std::size_t size() const { return below.second - below.first + above.second - above.first; }
};

// The number of optimal subsets: of every marked high subset with its completions, leaving out
// the empty subset (high subset 0 with low subset 0, when an optimal total is 0).
template <typename Sums>
std::int64_t count_optimal(const fixed_masses& masses, const halves<Sums>& split,
                           const best_subsets& best, const optimal_totals& totals) {
  std::int64_t count = 0;
  for (const std::uint64_t h : best.high) {
    const fixed_mass high_total = subset_total(masses, split.low_count + 1, h);
    count += static_cast<std::int64_t>(completions(split.low, totals, high_total).size());
    if (h == 0 && (totals.below == 0 || totals.above == 0)) --count;
  }
  return count;
}

// Pass 2, for one marked high subset: the optimal subsets with high part h, in increasing l,
// the two runs of completions merged. False once a write has failed.
template <typename Sums>
bool write_blocks_of_high(block_writer& out, const fixed_masses& masses, const halves<Sums>& split,
                          const optimal_totals& totals, std::uint64_t h) {
  const fixed_mass high_total = subset_total(masses, split.low_count + 1, h);
  const completions<Sums> runs(split.low, totals, high_total);
  auto [i, i_end] = runs.below;
  auto [j, j_end] = runs.above;
  const Sums& low = split.low;
  while (i < i_end || j < j_end) {
    const bool take_below = j == j_end || (i < i_end && low.subsets[i] < low.subsets[j]);
    const std::size_t at = take_below ? i++ : j++;
    const subset_bits subset = (h << split.low_count) | low.subsets[at];
    if (subset == 0) continue;
    if (!out.write(subset, high_total + low.totals[at])) return false;
  }
  return true;
}

// Pass 2: every optimal subset in increasing counter order, numbered from 1: the high subsets
// that reach the best difference in increasing h, each with its low subsets in increasing l.
template <typename Sums>
bool write_optimal_blocks(block_writer& out, const fixed_masses& masses, const halves<Sums>& split,
                          const best_subsets& best, const optimal_totals& totals) {
  std::vector<bool> marked(split.high.size(), false);
  for (const std::uint64_t h : best.high) marked[h] = true;
  for (std::uint64_t h = 0; h < marked.size(); ++h) {
    if (marked[h] && !write_blocks_of_high(out, masses, split, totals, h)) return false;
  }
  return true;
}

// Asks whether count blocks whose parts weigh the two optimal totals may be written.
using approval = std::function<status(std::int64_t count, const optimal_totals& totals)>;

// Both passes, with the count approved in between. Sets solutions to the number of blocks
// written; a failed write shows in out.report.ok().
template <typename Sums>
status write_solutions(const fixed_masses& masses, int n, fixed_mass half_sum,
                       const solution_report& blocks, const approval& approve, search_output& out,
                       std::int64_t& solutions) {
  solutions = 0;
  if (n == 0) return approve(0, {half_sum, half_sum});
  const halves<Sums> split = split_items<Sums>(masses, n);
  const best_subsets best = find_best_subsets(split, half_sum);
  const optimal_totals totals{half_sum - best.difference, half_sum + best.difference};
  const bool reached = best.difference <= 2 * half_sum;  // else a negative sum: no block is due
  const std::int64_t count = reached ? count_optimal(masses, split, best, totals) : 0;
  if (status approved = approve(count, totals); !approved.ok()) return approved;
  if (!reached) return status::success();

  block_writer writer{blocks, out.report, half_sum, out.progress};
  [[maybe_unused]] const bool written = write_optimal_blocks(writer, masses, split, best, totals);
  assert(!written || writer.solutions == count);
  solutions = writer.solutions;
  return status::success();
}

// write_solutions with the narrowest subset lists that hold these items: 32-bit totals when every
// total fits, 16-bit subsets when each half has at most 16 items.
status write_solutions_compactly(const fixed_masses& masses, int n, fixed_mass half_sum,
                                 const solution_report& blocks, const approval& approve,
                                 search_output& out, std::int64_t& solutions) {
  const bool narrow_totals = totals_fit_32_bits(masses, 1, n);
  const bool narrow_subsets = n - n / 2 <= 16;  // the high half is the larger one
  if (narrow_totals && narrow_subsets) {
    return write_solutions<basic_subset_sums<std::int32_t, std::uint16_t>>(
        masses, n, half_sum, blocks, approve, out, solutions);
  }
  if (narrow_totals) {
    return write_solutions<basic_subset_sums<std::int32_t, std::uint32_t>>(
        masses, n, half_sum, blocks, approve, out, solutions);
  }
  if (narrow_subsets) {
    return write_solutions<basic_subset_sums<fixed_mass, std::uint16_t>>(
        masses, n, half_sum, blocks, approve, out, solutions);
  }
  return write_solutions<subset_sums>(masses, n, half_sum, blocks, approve, out, solutions);
}

status write_failure(search_output& out) {
  return status::file_failure(failure_kind::cannot_write, out.report_path,
                              out.report.flush().reason);
}

}  // namespace

status search_partitions(platform& sys, const fixed_masses& masses, int n, search_output& out) {
  search_timing timing;
  timing.started_ms = static_cast<double>(sys.clock_ms());
  assert(n >= 0 && n <= SEARCH_ITEM_LIMIT && masses.size() > static_cast<std::size_t>(n));

  const fixed_mass half_sum = sum_of_items(masses, n) / 2;
  const std::int64_t combinations = std::int64_t{1} << n;
  const solution_report blocks(masses, n);
  const approval approve = [&](std::int64_t count, const optimal_totals& totals) {
    const search_tally tally{count, combinations, combinations};
    return out.approve({count, blocks.blocks_bytes(count, totals.below, totals.above) +
                                   trailer_bytes_at_most(masses, n, tally)});
  };
  std::int64_t solutions = 0;
  if (status written =
          write_solutions_compactly(masses, n, half_sum, blocks, approve, out, solutions);
      !written.ok()) {
    return written;
  }
  if (!out.report.ok()) return write_failure(out);

  timing.finished_ms = static_cast<double>(sys.clock_ms());
  const search_tally tally{solutions, combinations, combinations};
  std::string console;
  write_run_summary(out.report, masses, n, tally, timing, console);
  if (!out.report.flush().ok) return write_failure(out);
  out.console.append(console);
  return status::success();
}

}  // namespace balance
