/*
 * Counts subsets by total with an in-place knapsack table. The constructor sizes it with
 * total_counts_size, sets the empty subset's count at total 0 and runs add_item once per item,
 * each widening the used range by the item's magnitude. Queries then read that range, turning
 * totals into indexes through lowest_.
 */
#include "search/total_counts.h"

#include <algorithm>
#include <cassert>

namespace balance {

namespace {

// to[i] += from[i] for i < size; the two never overlap, so the loop runs on vectors.
void add_counts(std::uint64_t* __restrict to, const std::uint64_t* __restrict from,
                std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) to[i] += from[i];
}

}  // namespace

std::uint64_t total_counts_size(std::span<const scaled_mass> items) {
  // Starts at 1 for total 0: items 10, 25, -4 need 40 counters, for totals -4 to 35.
  std::uint64_t span = 1;
  for (const scaled_mass item : items) span += static_cast<std::uint64_t>(item < 0 ? -item : item);
  return span;
}

void total_counts::add_item(scaled_mass item) {
  std::uint64_t* const counts = counts_.data();
  if (item == 0) {
    // With or without a zero item a subset has the same total, so counts double and the range
    // stays.
    for (std::size_t t = used_begin_; t < used_end_; ++t) counts[t] *= 2;
    return;
  }
  // Each count gains that of the total one item away. Done in blocks no longer than that
  // distance, taken in the order that reads every count before it changes.
  const auto step = static_cast<std::size_t>(item < 0 ? -item : item);
  if (item > 0) {
    std::fill(counts + used_end_, counts + used_end_ + step, 0);
    used_end_ += step;
    // Top block first, since sources lie below. Item 3 on used range [0, 5): [5, 8) gains [2, 5),
    // then [3, 5) gains [0, 2).
    for (std::size_t high = used_end_; high > used_begin_ + step;) {
      const std::size_t low = std::max(used_begin_ + step, high - std::min(step, high));
      add_counts(counts + low, counts + low - step, high - low);
      high = low;
    }
  } else {
    std::fill(counts + used_begin_ - step, counts + used_begin_, 0);
    used_begin_ -= step;
    // Mirror image: sources lie above, so the lowest block goes first.
    for (std::size_t low = used_begin_; low + step < used_end_;) {
      const std::size_t high = std::min(used_end_ - step, low + step);
      add_counts(counts + low, counts + low + step, high - low);
      low = high;
    }
  }
}

std::uint64_t total_counts::at(scaled_mass total) const {
  const scaled_mass index = total - lowest_;
  // Compared as signed, so a total below lowest_ is rejected before the cast could wrap it.
  if (index < static_cast<scaled_mass>(used_begin_) || index >= static_cast<scaled_mass>(used_end_))
    return 0;
  return counts_[static_cast<std::size_t>(index)];
}

std::optional<scaled_mass> total_counts::nonempty_at_most(scaled_mass limit) const {
  const scaled_mass lowest_used = lowest_ + static_cast<scaled_mass>(used_begin_);
  const scaled_mass highest_used = lowest_ + static_cast<scaled_mass>(used_end_) - 1;
  // With totals of 10, 25, -4 and limit 5, this passes 0, which only the empty subset has, and
  // returns -4.
  for (scaled_mass total = std::min(limit, highest_used); total >= lowest_used; --total) {
    if (nonempty_at(total) > 0) return total;
  }
  return std::nullopt;
}

std::optional<scaled_mass> total_counts::nonempty_at_least(scaled_mass limit) const {
  const scaled_mass lowest_used = lowest_ + static_cast<scaled_mass>(used_begin_);
  const scaled_mass highest_used = lowest_ + static_cast<scaled_mass>(used_end_) - 1;
  // A limit above highest_used skips the loop and gives nullopt.
  for (scaled_mass total = std::max(limit, lowest_used); total <= highest_used; ++total) {
    if (nonempty_at(total) > 0) return total;
  }
  return std::nullopt;
}

}  // namespace balance
