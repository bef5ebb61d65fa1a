// How many subsets of a set of items have each total, counted for every total at once. Where the
// totals span a small range (equal masses, everyday masses in grams) this counts astronomically
// many optimal subsets in seconds, long before any could be listed: a table of one counter per
// total, built item by item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/large_memory.h"
#include "search/grouped_subsets.h"

namespace balance {

// Most counters the table may have: 8 bytes each, 512 MiB in all.
inline constexpr std::uint64_t TOTAL_COUNTS_LIMIT = std::uint64_t{1} << 26;

// The number of counters that the items need: one per total from the sum of the negative items to
// the sum of the positive ones.
std::uint64_t total_counts_size(std::span<const scaled_mass> items);

class total_counts {
 public:
  // Counts the subsets of items, the empty one included. progress(items_done) is called after
  // each item. REQUIRES: total_counts_size(items) <= TOTAL_COUNTS_LIMIT.
  template <typename Progress>
  total_counts(std::span<const scaled_mass> items, Progress&& progress);
  explicit total_counts(std::span<const scaled_mass> items) : total_counts(items, [](int) {}) {}

  // The subsets whose total is total (none outside the range); at most 2^62.
  std::uint64_t at(scaled_mass total) const;

  // The largest total not above limit, and the smallest not below it, that a non-empty subset
  // has; none when there is no such subset.
  std::optional<scaled_mass> nonempty_at_most(scaled_mass limit) const;
  std::optional<scaled_mass> nonempty_at_least(scaled_mass limit) const;

 private:
  void add_item(scaled_mass item);
  std::uint64_t nonempty_at(scaled_mass total) const { return at(total) - (total == 0 ? 1 : 0); }

  scaled_mass lowest_ = 0;  // the total of counts_[0]
  large_vector<std::uint64_t> counts_;
  std::size_t used_begin_ = 0;  // counters outside [used_begin_, used_end_) are still 0
  std::size_t used_end_ = 0;
};

template <typename Progress>
total_counts::total_counts(std::span<const scaled_mass> items, Progress&& progress) {
  for (const scaled_mass item : items) lowest_ += item < 0 ? item : 0;
  counts_ = large_vector<std::uint64_t>(total_counts_size(items));
  const std::size_t origin = static_cast<std::size_t>(-lowest_);
  counts_[origin] = 1;
  used_begin_ = origin;
  used_end_ = origin + 1;
  int done = 0;
  for (const scaled_mass item : items) {
    add_item(item);
    progress(++done);
  }
}

}  // namespace balance
