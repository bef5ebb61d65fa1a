/*
 * Tabulates the total of every subset, sorts the subsets by total and cuts the sorted list into
 * groups wherever the total changes.
 */
#include "search/grouped_subsets.h"

#include <algorithm>
#include <cassert>
#include <numeric>

namespace balance {

grouped_subsets group_subsets(std::span<const scaled_mass> items) {
  assert(items.size() <= static_cast<std::size_t>(GROUPED_RUN_LIMIT));
  const std::size_t size = std::size_t{1} << items.size();
  std::vector<scaled_mass> total_of(size);
  total_of[0] = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::size_t half = std::size_t{1} << i;
    // Adding item i to each subset of the items before it fills the next half: for i = 2,
    // total_of[5] = total_of[1] + items[2].
    for (std::size_t s = 0; s < half; ++s) total_of[half + s] = total_of[s] + items[i];
  }
  grouped_subsets grouped;
  grouped.subsets.resize(size);
  std::iota(grouped.subsets.begin(), grouped.subsets.end(), 0U);
  std::sort(grouped.subsets.begin(), grouped.subsets.end(), [&](std::uint32_t a, std::uint32_t b) {
    return total_of[a] != total_of[b] ? total_of[a] < total_of[b] : a < b;
  });
  for (std::uint32_t at = 0; at < size; ++at) {
    const scaled_mass total = total_of[grouped.subsets[at]];
    if (grouped.totals.empty() || grouped.totals.back() != total) {
      grouped.totals.push_back(total);
      grouped.begin.push_back(at);
    }
    // Negative items can put totals before 0, so the empty subset's group is not necessarily the
    // first.
    if (grouped.subsets[at] == 0) {
      grouped.empty_group = static_cast<std::uint32_t>(grouped.totals.size() - 1);
    }
  }
  // The closing end lets size_of work for the last group: items {2, 2} give begin = 0, 1, 3, 4.
  grouped.begin.push_back(static_cast<std::uint32_t>(size));
  return grouped;
}

}  // namespace balance
