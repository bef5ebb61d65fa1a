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
// part was found and its low part lies in one of the two runs. Between the passes the optimal
// subsets are counted, so the caller knows how many will come before any does: pass 1 keeps, for
// each high subset that reaches d, where in the low list it looked, and its two runs lie right
// there; the count walks them once, in the order pass 1 found them, which walks the low list
// downwards, and keeps them (with the first low subset of each run) for pass 2, which takes them
// in increasing h after a radix sort.
// Cost: about 2^(n/2) steps and 6 to 12 bytes for each listed subset (384 KB at n = 30, 16 MB
// at n = 40 with ordinary masses, twice that while the lists are built), 28 bytes for each marked
// high subset, plus the caller's work for each optimal subset.
#include "search/partition_engine.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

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

// Where the empty subset lies in a list: first among the subsets of total 0, which are ordered by
// subset.
template <typename Sums>
std::size_t index_of_empty(const Sums& sums) {
  return equal_total_range(sums, 0).first;
}

// The lower bound of a falling target in sorted totals, found by one sweep from the top: a run
// of calls costs the length of the list in all.
template <typename Total>
class falling_lower_bound {
 public:
  explicit falling_lower_bound(const large_vector<Total>& totals)
      : totals_(totals), at_(totals.size()) {}

  // The first position whose total is not below target.
  // REQUIRES: target is no larger than at the previous call.
  std::size_t operator()(fixed_mass target) {
    // The position mostly moves by none, one or two entries, at random: those steps are taken
    // without a branch, which would be mispredicted half the time.
    for (int step = 0; step < 2; ++step) {
      const std::size_t before = at_ > 0 ? at_ - 1 : 0;
      at_ -= static_cast<std::size_t>((at_ > 0) & (totals_[before] >= target));
    }
    while (at_ > 0 && totals_[at_ - 1] >= target) --at_;
    return at_;
  }

 private:
  const large_vector<Total>& totals_;
  std::size_t at_;
};

// A high subset, by its position in the high list, with the position in the low list of the lower
// bound of what it lacks of the half-sum, which pass 1 finds anyway: its completions lie next to
// it.
struct high_candidate {
  std::uint32_t index = 0;
  std::uint32_t at = 0;  // for high subset 0, unused
};

// What pass 1 finds: the best difference and the high subsets that reach it.
struct best_subsets {
  fixed_mass difference = std::numeric_limits<fixed_mass>::max();
  large_vector<high_candidate> high;  // each some low subset completes at that difference

  // Takes note of a high subset whose best completion lies at distance d. Whether it reaches
  // the best difference is a matter of chance, so it is always written after the others and
  // kept by counting it or not, without a branch.
  void offer(high_candidate candidate, fixed_mass d) {
    if (d < difference) {
      difference = d;
      kept_ = 0;
    }
    if (kept_ == high.size()) high.resize(high.size() < 1024 ? 1024 : 2 * high.size());
    high[kept_] = candidate;
    kept_ += d == difference ? 1 : 0;
  }

  // Drops what offer() wrote but did not keep. Call once all are offered.
  void finish() { high.resize(kept_); }

 private:
  std::size_t kept_ = 0;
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
  // High subset 0: any low subset but the empty one. The nearest total lies next to the lower
  // bound of the half-sum, or one further on the side where the empty subset is.
  fixed_mass nearest = NONE;
  const std::size_t empty_low = index_of_empty(split.low);
  const std::size_t bound = equal_total_range(split.low, half_sum).first;
  for (std::size_t i = bound > 2 ? bound - 2 : 0; i < std::min(bound + 2, low.size()); ++i) {
    if (i != empty_low) nearest = std::min(nearest, distance(half_sum, low[i]));
  }
  const std::size_t empty_high = index_of_empty(split.high);
  if (nearest != NONE) best.offer({static_cast<std::uint32_t>(empty_high), 0}, nearest);
  // The others, in increasing total: the low total wanted falls, so one pointer finds them all.
  falling_lower_bound<typename Sums::total_type> lower_bound(low);
  for (std::size_t i = 0; i < split.high.size(); ++i) {
    if (i == empty_high) continue;
    const fixed_mass wanted = half_sum - split.high.totals[i];
    const std::size_t at = lower_bound(wanted);
    nearest = NONE;
    if (at < low.size()) nearest = low[at] - wanted;
    if (at > 0) nearest = std::min(nearest, wanted - low[at - 1]);
    best.offer({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(at)}, nearest);
  }
  best.finish();
  return best;
}

// How many entries equal value next to from, going up (from, from + 1, ...) or down (from - 1,
// from - 2, ...): by steps that double, then halve, so it costs the logarithm of the count,
// however long the run of equal totals is.
template <typename Total>
std::size_t equal_count_beside(const large_vector<Total>& totals, std::size_t from, bool up,
                               fixed_mass value) {
  const std::size_t limit = up ? totals.size() - from : from;  // entries on that side
  const auto equals = [&](std::size_t k) {  // whether the k-th entry from `from` equals value
    return totals[up ? from + k : from - 1 - k] == value;
  };
  std::size_t known = 0;  // the first `known` entries are equal
  std::size_t probe = 1;
  while (probe <= limit && equals(probe - 1)) {
    known = probe;
    probe *= 2;
  }
  std::size_t most = std::min(probe - 1, limit);  // the count is at most this
  while (known < most) {
    const std::size_t middle = known + (most - known + 1) / 2;
    if (equals(middle - 1)) {
      known = middle;
    } else {
      most = middle - 1;
    }
  }
  return known;
}

// The completions of a high subset other than 0, found from the lower bound at of what it lacks
// (wanted): low totals below wanted end at at, those above it begin there, and none lies closer
// to wanted than the best difference d.
template <typename Total>
marked_high runs_beside(const large_vector<Total>& low, std::uint32_t h, std::uint32_t at,
                        fixed_mass wanted, fixed_mass d) {
  marked_high marked{h, at, at, at, at, 0, 0};
  // Most runs are empty or short: the entries beside at say which ones need looking for.
  if (d > 0 && at > 0 && low[at - 1] == wanted - d) {
    marked.below_begin -=
        static_cast<std::uint32_t>(equal_count_beside(low, at, false, wanted - d));
  }
  if (at < low.size() && low[at] == wanted + d) {
    marked.above_end += static_cast<std::uint32_t>(equal_count_beside(low, at, true, wanted + d));
  }
  return marked;
}

// The completions of high subset 0, the empty subset among them: any low subset at an optimal
// total. Found by binary search, since the empty low subset, which does not count for it, may lie
// between the two runs.
template <typename Sums>
marked_high runs_of_empty_high(const Sums& low, const optimal_totals& totals) {
  const auto [above_begin, above_end] = equal_total_range(low, totals.above);
  marked_high marked{
      0, 0, 0, static_cast<std::uint32_t>(above_begin), static_cast<std::uint32_t>(above_end),
      0, 0};
  if (totals.below != totals.above) {
    const auto [below_begin, below_end] = equal_total_range(low, totals.below);
    marked.below_begin = static_cast<std::uint32_t>(below_begin);
    marked.below_end = static_cast<std::uint32_t>(below_end);
  }
  return marked;
}

// Puts marked high subsets in increasing h, a digit of h at a time from the lowest, each pass
// stable: every pass moves the entries in a few thousand sequential streams, where putting each
// straight at its place would touch memory at random. h_bits: how many bits h can have.
void sort_by_high_subset(large_vector<marked_high>& marked, int h_bits) {
  constexpr int DIGIT_BITS = 11;
  constexpr std::uint32_t DIGITS = 1U << DIGIT_BITS;
  large_vector<marked_high> sorted(marked.size());
  for (int shift = 0; shift < h_bits; shift += DIGIT_BITS) {
    std::vector<std::uint32_t> next(DIGITS, 0);  // where the next entry of each digit goes
    for (const marked_high& entry : marked) ++next[(entry.h >> shift) & (DIGITS - 1)];
    std::uint32_t start = 0;
    for (std::uint32_t& place : next) start += std::exchange(place, start);
    for (const marked_high& entry : marked)
      sorted[next[(entry.h >> shift) & (DIGITS - 1)]++] = entry;
    std::swap(marked, sorted);
  }
}

// The marked high subsets with their completions, in increasing h, and their number of optimal
// subsets, leaving out the empty subset (high subset 0 with low subset 0, when an optimal total
// is 0). Pass 1 found them in increasing high total, so the low list is walked downwards once.
template <typename Sums>
large_vector<marked_high> mark_in_counter_order(const halves<Sums>& split, fixed_mass half_sum,
                                                const best_subsets& best,
                                                const optimal_totals& totals, std::int64_t& count) {
  large_vector<marked_high> marked(best.high.size());
  count = 0;
  for (std::size_t i = 0; i < best.high.size(); ++i) {
    const high_candidate candidate = best.high[i];
    const auto h = static_cast<std::uint32_t>(split.high.subsets[candidate.index]);
    marked_high& runs = marked[i];
    if (h == 0) {
      runs = runs_of_empty_high(split.low, totals);
      if (totals.below == 0 || totals.above == 0) --count;
    } else {
      const fixed_mass wanted = half_sum - split.high.totals[candidate.index];
      runs = runs_beside(split.low.totals, h, candidate.at, wanted, best.difference);
    }
    count += runs.below_end - runs.below_begin + runs.above_end - runs.above_begin;
    if (runs.below_begin < runs.below_end) runs.below_first = split.low.subsets[runs.below_begin];
    if (runs.above_begin < runs.above_end) runs.above_first = split.low.subsets[runs.above_begin];
  }
  sort_by_high_subset(marked, std::bit_width(split.high.size() - 1));
  return marked;
}

}  // namespace

template <typename Sums>
optimal_plan<Sums> plan_optimal_subsets(const fixed_masses& masses, int n, fixed_mass half_sum) {
  optimal_plan<Sums> plan;
  plan.split = split_items<Sums>(masses, n);
  const best_subsets best = find_best_subsets(plan.split, half_sum);
  plan.count.totals = {half_sum - best.difference, half_sum + best.difference};
  plan.high =
      mark_in_counter_order(plan.split, half_sum, best, plan.count.totals, plan.count.subsets);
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

fixed_mass mass_divisor(const fixed_masses& masses, int n) {
  fixed_mass divisor = 0;
  for (int k = 1; k <= n; ++k) {
    const fixed_mass mass = masses[static_cast<std::size_t>(k)];
    divisor = std::gcd(divisor, mass < 0 ? -mass : mass);
  }
  return divisor;
}

}  // namespace balance
