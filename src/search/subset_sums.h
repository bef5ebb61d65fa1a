// Subset sums of a run of consecutive items, the building block of a search that meets in the
// middle: every subset of the run with its total, sorted so that equal totals can be found by
// binary search and come out in increasing subset order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "common/types.h"
#include "platform/large_memory.h"

namespace balance {

// Every subset of a run of items, sorted by total and, for equal totals, by subset. A subset is
// a set of bits: bit i stands for the run's item i, from 0. Entry i is subsets[i], whose total
// mass is totals[i]. Two arrays rather than one of pairs, so that each can be narrow.
template <typename Total, typename Subset>
struct basic_subset_sums {
  using total_type = Total;
  using subset_type = Subset;

  large_vector<Total> totals;
  large_vector<Subset> subsets;

  std::size_t size() const { return totals.size(); }
};

// The layouts the search by two sorted lists chooses from: 32-bit totals whenever every total
// fits them, and with them 16-bit subsets for runs of up to 16 items. Memory touched for the
// first time is a large part of a small search's cost, and each layout saves more than a tenth of
// the searches it serves; 16-bit subsets beside 64-bit totals saved too little, so wide totals
// keep 32-bit subsets.
using narrow_narrow = basic_subset_sums<std::int32_t, std::uint16_t>;
using narrow_wide = basic_subset_sums<std::int32_t, std::uint32_t>;
using subset_sums = basic_subset_sums<fixed_mass, std::uint32_t>;

// Largest run whose subsets sorted_subset_sums lists.
inline constexpr int SUBSET_RUN_LIMIT = 30;

// All 2^count subsets of items first..first + count - 1 of masses. Built by doubling:
// O(2^count) time; for runs of 17 items or more, a second list of the same size while it works.
// REQUIRES: 0 <= count <= SUBSET_RUN_LIMIT, first >= 1 and masses.size() >= first + count;
// for 32-bit totals also totals_fit_32_bits(masses, first, count); for 16-bit subsets count <= 16.
template <typename Sums = subset_sums>
Sums sorted_subset_sums(const fixed_masses& masses, int first, int count);

// True when every subset total of items first..first + count - 1 fits a 32-bit integer.
bool totals_fit_32_bits(const fixed_masses& masses, int first, int count);

// The total of subset of items first, first + 1, ... (bit i: item first + i).
// REQUIRES: masses holds every item that subset names.
fixed_mass subset_total(const fixed_masses& masses, int first, std::uint64_t subset);

// The entries [begin, end) of sums whose total equals total, in increasing subset order.
template <typename Sums>
std::pair<std::size_t, std::size_t> equal_total_range(const Sums& sums, fixed_mass total);

}  // namespace balance
