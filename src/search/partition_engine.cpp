// How the search works. Subset c of items 1..n holds item k when bit k - 1 of c is set. The
// optimal subsets must come out as a visit of all 2^n - 1 non-empty subsets in increasing c would
// find them: every subset whose total lies closest to the half-sum, in counter order.
//
// It meets in the middle. Items 1..a (a = n / 2) are the low half, items a + 1..n the high half,
// so c = (h << a) | l and the total of c is the low total of l plus the high total of h. Each
// half lists all its subsets sorted by total, equal totals by subset: 2^a and 2^(n - a) entries.
// Pass 1 finds the best difference d and the high subsets that reach it. For each non-empty
// high subset, in increasing total, the low total nearest to what the half-sum still lacks lies
// at that amount's lower bound or just below it; the amount only falls, so one pointer moving
// down the low list finds them all. High subset 0 is paired with every low subset but the empty
// one, which alone is left out.
// Pass 2 (in the header, where the caller's sink is compiled in) hands over the subsets whose
// total is half-sum - d or half-sum + d: the high subsets found are visited in increasing h and,
// for each, the low subsets of the two wanted totals (two runs of the low list, each ordered by
// l) are merged in increasing l. That is increasing c.
//
// Why it is exact: all sums are exact 64-bit integers; pass 1 looks at the nearest low totals
// for every high subset, so d is the true minimum, and a high subset has a completion at d
// exactly when its nearest one lies at d; pass 2 hands over every subset at d, since its high
// part was found and its low part lies in one of the two runs. The visit would keep the subsets
// at d when d reaches the starting best difference (twice the half-sum), and none when no subset
// does (a negative sum). Between the passes the optimal subsets are counted: each marked high
// subset adds the lengths of its two runs, so the caller knows how many will come before any does.
// Cost: about 2^(n/2) steps and 6 to 12 bytes for each listed subset (384 KB at n = 30, 16 MB
// at n = 40 with ordinary masses), plus the caller's work for each optimal subset.
#include "search/partition_engine.h"

#include <algorithm>
#include <limits>

namespace balance {

namespace engine_detail {

namespace {

template <typename Sums>
halves<Sums> split_items(const fixed_masses& masses, int n) {
  halves<Sums> split;
  split.low_count = n / 2;
  split.low = sorted_subset_sums<Sums>(masses, 1, split.low_count);
  split.high = sorted_subset_sums<Sums>(masses, split.low_count + 1, n - split.low_count);
  return split;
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

// The number of optimal subsets: of every marked high subset with its completions, leaving out
// the empty subset (high subset 0 with low subset 0, when an optimal total is 0).
template <typename Sums>
std::int64_t count_optimal(const fixed_masses& masses, const halves<Sums>& split,
                           const std::vector<std::uint64_t>& high, const optimal_totals& totals) {
  std::int64_t count = 0;
  for (const std::uint64_t h : high) {
    const fixed_mass high_total = subset_total(masses, split.low_count + 1, h);
    count += static_cast<std::int64_t>(completions(split.low, totals, high_total).size());
    if (h == 0 && (totals.below == 0 || totals.above == 0)) --count;
  }
  return count;
}

// The high subsets of pass 1 in increasing h, in place: pass 1 finds them in increasing total.
void put_in_counter_order(std::vector<std::uint64_t>& high, std::size_t high_subsets) {
  std::vector<bool> marked(high_subsets, false);
  for (const std::uint64_t h : high) marked[h] = true;
  high.clear();
  for (std::uint64_t h = 0; h < marked.size(); ++h) {
    if (marked[h]) high.push_back(h);
  }
}

}  // namespace

template <typename Sums>
optimal_plan<Sums> plan_optimal_subsets(const fixed_masses& masses, int n, fixed_mass half_sum) {
  optimal_plan<Sums> plan;
  plan.split = split_items<Sums>(masses, n);
  best_subsets best = find_best_subsets(plan.split, half_sum);
  plan.count.totals = {half_sum - best.difference, half_sum + best.difference};
  if (best.difference > 2 * half_sum) return plan;  // a negative sum: no subset is optimal
  plan.high = std::move(best.high);
  plan.count.subsets = count_optimal(masses, plan.split, plan.high, plan.count.totals);
  put_in_counter_order(plan.high, plan.split.high.size());
  return plan;
}

template optimal_plan<narrow_narrow> plan_optimal_subsets(const fixed_masses&, int, fixed_mass);
template optimal_plan<narrow_wide> plan_optimal_subsets(const fixed_masses&, int, fixed_mass);
template optimal_plan<wide_wide> plan_optimal_subsets(const fixed_masses&, int, fixed_mass);

layout layout_for(const fixed_masses& masses, int n) {
  if (!totals_fit_32_bits(masses, 1, n)) return layout::wide_wide;
  const bool narrow_subsets = n - n / 2 <= 16;  // the high half is the larger one
  return narrow_subsets ? layout::narrow_narrow : layout::narrow_wide;
}

}  // namespace engine_detail

fixed_mass half_sum_of(const fixed_masses& masses, int n) {
  fixed_mass sum = 0;
  for (int k = 1; k <= n; ++k) sum += masses[static_cast<std::size_t>(k)];
  return sum / 2;
}

}  // namespace balance
