// The exact search for the best division when the items are too many for two sorted lists of the
// subset totals of each half (more than 40): the same result as partition_engine.h, counted
// first, approved, then handed over in counter order, with memory bounded whatever the items.
//
// The masses are divided by their greatest common divisor g, so that totals are small whole
// numbers where the masses allow. The best difference d then comes from one of three ways:
// - totals spanning a small range (equal or everyday masses): a table of the number of subsets at
//   each total (total_counts.h) gives d and the count at once, however many subsets tie;
// - otherwise the subsets at the smallest distance that g allows are looked for (exact_totals.h):
//   with many items and widely spread masses there are always some, and the pass that finds them
//   counts them and collects them;
// - only when there are none, the nearest total is searched for (nearest_total.h), and the subsets
//   at that distance are found as above.
// The subsets found are collected up to options.collect_limit and put in counter order. When there
// are more, they are handed over piece by piece: a pass counts them by the top items of the
// counter, and consecutive ranges of those items, each within the limit, are found again and
// handed over in turn; a single value of the top items with too many becomes a smaller search of
// its own, the top items fixed. So memory never grows with the number of solutions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "common/status.h"
#include "common/types.h"
#include "search/optimal_count.h"
#include "search/search_options.h"

namespace balance {

// Optimal subsets handed over together, in increasing counter order: subset i is prefix with the
// bits of entries[i] below bit 63, and bit 63 says which of the two totals it weighs.
struct subset_batch {
  static constexpr std::uint64_t SECOND_TOTAL = std::uint64_t{1} << 63;

  std::span<const std::uint64_t> entries;
  std::uint64_t prefix = 0;
  std::array<fixed_mass, 2> totals{};  // the lower optimal total first

  std::size_t size() const { return entries.size(); }
  std::uint64_t subset(std::size_t i) const { return prefix | (entries[i] & ~SECOND_TOTAL); }
  fixed_mass total(std::size_t i) const { return totals[(entries[i] & SECOND_TOTAL) != 0 ? 1 : 0]; }
};

// The search of partition_engine.h, by the ways above, for any n: approve is called once with the
// count; when it succeeds, sink(batch) is called with the optimal subsets in increasing counter
// order, batch after batch, until it returns false. Sorting a batch takes up to options.threads.
// Returns approve's result.
// REQUIRES: 0 <= n <= SEARCH_ITEM_LIMIT, masses.size() > n, every |mass| below 2^47.
status find_optimal_subsets_large(const fixed_masses& masses, int n, const search_options& options,
                                  const std::function<status(const optimal_count&)>& approve,
                                  const std::function<bool(const subset_batch&)>& sink);
// The same, with each optimal subset handed to sink(subset, total) on its own.
status find_optimal_subsets_large(const fixed_masses& masses, int n, const search_options& options,
                                  const std::function<status(const optimal_count&)>& approve,
                                  const std::function<bool(std::uint64_t, fixed_mass)>& sink);

}  // namespace balance
