// The exact search for the best division of items 1..n into two parts, apart from any output. Of
// all non-empty subsets, numbered by a counter (subset c holds item k when bit k - 1 of c is set),
// the optimal ones are those whose total lies at the smallest distance from half of the total
// mass. The engine counts them, lets its caller approve the count, then hands each of them to a
// sink in increasing c. It knows nothing of files, clocks or reports: the caller decides what an
// optimal subset becomes.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/status.h"
#include "common/types.h"
#include "search/large_engine.h"
#include "search/optimal_count.h"
#include "search/search_options.h"
#include "search/subset_sums.h"

namespace balance {

// Most items that the search by two sorted lists takes; more go to large_engine.h.
inline constexpr int MEET_IN_MIDDLE_LIMIT = 40;

// Finds the optimal subsets of items 1..n and calls approve(const optimal_count&) -> status once.
// When it succeeds, calls sink(std::uint64_t subset, fixed_mass total) -> bool for each optimal
// subset in increasing counter order, with its bits and its total, until the sink returns false.
// There are none without items; with items, the best difference is the smallest distance that a
// non-empty subset has, whatever the sign of the sum. Returns approve's result. Up to
// MEET_IN_MIDDLE_LIMIT items, on the calling thread, memory: 2 to 4 bytes for each subset's total
// and 2 or 4 for its bits, for each of the 2^(n/2) + 2^(n - n/2) subsets of the two halves of the
// items (twice that while a list of 17 or more items is built), and 28 bytes for each high subset
// that some optimal subset contains; beyond, large_engine.h with options.
// REQUIRES: 0 <= n <= SEARCH_ITEM_LIMIT and masses.size() > n.
template <typename Approve, typename Sink>
status find_optimal_subsets(const fixed_masses& masses, int n, Approve&& approve, Sink&& sink,
                            const search_options& options = {});

// The rest of this header is the engine's own: what a caller's sink is compiled into.
namespace engine_detail {

// The layout of the subset lists (subset_sums.h) that a search takes.
using wide_wide = subset_sums;
enum class layout { narrow_narrow, narrow_wide, wide_wide };

layout layout_for(const fixed_masses& masses, int n);

// The two halves of the items, each with its subsets sorted by total.
template <typename Sums>
struct halves {
  int low_count = 0;  // a: items 1..a are the low half
  Sums low;           // subsets l of items 1..a
  Sums high;          // subsets h of items a + 1..n
};

// Where the completions of one marked high subset h lie in the low list: the entries [below_begin,
// below_end) have the lower optimal total less the high total, [above_begin, above_end) the
// higher one (when the two optimal totals are equal, only the second run is used). Each run is
// in increasing l. Positions fit 32 bits: a half has at most SUBSET_RUN_LIMIT items.
struct marked_high {
  std::uint32_t h;
  std::uint32_t below_begin;
  std::uint32_t below_end;
  std::uint32_t above_begin;
  std::uint32_t above_end;
  // The first low subset of each run, when it has one: most runs hold one entry, and pass 2
  // then hands it over without a look into the low list, which lies far from any cache.
  std::uint32_t below_first;
  std::uint32_t above_first;
};

// What the first pass leaves for the second: the lists, the high subsets that some low subset
// completes to an optimal total, each with its completions, and the count.
template <typename Sums>
struct optimal_plan {
  halves<Sums> split;
  large_vector<marked_high> high;  // in increasing h
  optimal_count count;
};

// Pass 1 and the count, for items 1..n with n >= 1 (see partition_engine.cpp).
template <typename Sums>
optimal_plan<Sums> plan_optimal_subsets(const fixed_masses& masses, int n, fixed_mass half_sum);

// Asks the processor to start loading the memory at address, which is read soon.
inline void prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

// How many marked high subsets ahead pass 2 prefetches their longer runs of completions: each
// one's low entries lie anywhere in a list larger than the caches.
inline constexpr std::size_t PREFETCH_AHEAD = 8;

// Pass 2, for one marked high subset: the optimal subsets with its high part, in increasing l,
// the two runs of completions merged, each counted in handed. False once the sink has returned
// false.
template <typename Sums, typename Sink>
bool hand_over_high(const optimal_plan<Sums>& plan, const marked_high& marked, Sink& sink,
                    std::int64_t& handed) {
  const int low_count = plan.split.low_count;
  const auto* const low = plan.split.low.subsets.data();
  const std::uint64_t high_part = std::uint64_t{marked.h} << low_count;
  const fixed_mass below = plan.count.totals.below;
  const fixed_mass above = plan.count.totals.above;
  std::size_t i = marked.below_begin;
  std::size_t j = marked.above_begin;
  const std::size_t i_end = marked.below_end;
  const std::size_t j_end = marked.above_end;
  const auto hand = [&](std::uint64_t low_subset, fixed_mass total) {
    const std::uint64_t subset = high_part | low_subset;
    if (subset == 0) return true;
    ++handed;
    return sink(subset, total);
  };
  // Runs of at most one entry each, the usual case: their subsets are in the entry itself.
  if (i_end - i <= 1 && j_end - j <= 1) {
    const bool has_below = i != i_end;
    const bool has_above = j != j_end;
    if (has_below && has_above && marked.above_first < marked.below_first) {
      return hand(marked.above_first, above) && hand(marked.below_first, below);
    }
    return (!has_below || hand(marked.below_first, below)) &&
           (!has_above || hand(marked.above_first, above));
  }
  while (i < i_end || j < j_end) {
    const bool take_below = j == j_end || (i < i_end && low[i] < low[j]);
    const std::size_t at = take_below ? i++ : j++;
    if (!hand(low[at], take_below ? below : above)) return false;
  }
  return true;
}

// Both passes in one layout, with the count approved in between. Pass 2 visits the marked high
// subsets in increasing h, each with its low subsets in increasing l: that is increasing c.
template <typename Sums, typename Approve, typename Sink>
status find_in_layout(const fixed_masses& masses, int n, fixed_mass half_sum, Approve& approve,
                      Sink& sink) {
  const optimal_plan<Sums> plan = plan_optimal_subsets<Sums>(masses, n, half_sum);
  if (status approved = approve(plan.count); !approved.ok()) return approved;
  std::int64_t handed = 0;
  const large_vector<marked_high>& high = plan.high;
  const auto* const low = plan.split.low.subsets.data();
  for (std::size_t r = 0; r < high.size(); ++r) {
    if (r + PREFETCH_AHEAD < high.size()) {
      const marked_high& next = high[r + PREFETCH_AHEAD];
      if (next.below_end - next.below_begin > 1) prefetch(low + next.below_begin);
      if (next.above_end - next.above_begin > 1) prefetch(low + next.above_begin);
    }
    if (!hand_over_high(plan, high[r], sink, handed)) return status::success();
  }
  assert(handed == plan.count.subsets);
  return status::success();
}

}  // namespace engine_detail

template <typename Approve, typename Sink>
status find_optimal_subsets(const fixed_masses& masses, int n, Approve&& approve, Sink&& sink,
                            const search_options& options) {
  using namespace engine_detail;
  assert(n >= 0 && n <= SEARCH_ITEM_LIMIT && masses.size() > static_cast<std::size_t>(n));
  if (n > MEET_IN_MIDDLE_LIMIT) {
    return find_optimal_subsets_large(
        masses, n, options, [&](const optimal_count& count) { return approve(count); },
        [&](std::uint64_t subset, fixed_mass total) { return sink(subset, total); });
  }
  const fixed_mass half_sum = half_sum_of(masses, n);
  if (n == 0) return approve(optimal_count{0, {half_sum, half_sum}});
  switch (layout_for(masses, n)) {
    case layout::narrow_narrow:
      return find_in_layout<narrow_narrow>(masses, n, half_sum, approve, sink);
    case layout::narrow_wide:
      return find_in_layout<narrow_wide>(masses, n, half_sum, approve, sink);
    case layout::wide_wide:
      break;
  }
  return find_in_layout<wide_wide>(masses, n, half_sum, approve, sink);
}

}  // namespace balance
