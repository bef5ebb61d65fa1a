// Every subset of a short run of items, grouped by total: the building block of the searches over
// more items than two sorted lists can hold. Subsets of equal total form one group, so that runs of
// ties (equal masses, zeros) are counted by their size rather than one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace balance {

// Items of a run are whole multiples of the masses' common divisor (see large_engine.h).
using scaled_mass = std::int64_t;

// Most items a run may have: its subsets are 32-bit and its lists stay small.
inline constexpr int GROUPED_RUN_LIMIT = 24;

struct grouped_subsets {
  std::vector<scaled_mass> totals;     // of each group, increasing
  std::vector<std::uint32_t> begin;    // group k holds subsets[begin[k] .. begin[k + 1])
  std::vector<std::uint32_t> subsets;  // all of them: bit i stands for the run's item i
  std::uint32_t empty_group = 0;       // the group of the empty subset (total 0)

  std::size_t groups() const { return totals.size(); }
  std::uint32_t size_of(std::size_t group) const { return begin[group + 1] - begin[group]; }
  std::span<const std::uint32_t> members(std::size_t group) const {
    return {subsets.data() + begin[group], size_of(group)};
  }
};

// The subsets of items, each group's members in increasing order.
// REQUIRES: items.size() <= GROUPED_RUN_LIMIT, and no total overflows 64 bits.
grouped_subsets group_subsets(std::span<const scaled_mass> items);

}  // namespace balance
