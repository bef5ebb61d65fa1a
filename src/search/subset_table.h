// The exact search by a table of subset totals, for up to MASS_CAPACITY items whose totals span a
// small range: the masses in units of their greatest common divisor add up, in magnitude, to at
// most TABLE_SPAN_LIMIT (everyday masses in grams, whole kilograms, few distinct values). The
// same result as partition_engine.h (the optimal subsets, counted, approved, then handed over in
// increasing counter order), with the count exact in 128 bits, so that a caller may stop after
// the first few of an astronomical number. Memory is bounded by the span and the items, never by
// the solutions.
#pragma once

#include <cstdint>
#include <functional>

#include "common/status.h"
#include "common/types.h"
#include "search/optimal_count.h"
#include "search/search_options.h"

namespace balance {

// The widest span the table takes: its memory stays within 1 GiB for MASS_CAPACITY items.
inline constexpr std::uint64_t TABLE_SPAN_LIMIT = 100'000'000;

// The span of items 1..n: the sum of the masses' magnitudes divided by their greatest common
// divisor; 0 when every mass is 0. REQUIRES: masses.size() > n.
std::uint64_t table_span(const fixed_masses& masses, int n);

// What is known of the optimal subsets before any is handed over, the count in 128 bits.
struct table_count {
  wide_count subsets = 0;
  optimal_totals totals;
};

// Finds the optimal subsets of items 1..n (non-empty, at the smallest distance from the half-sum)
// and calls approve once with their count; when it succeeds, calls sink(subset, total) for each
// in increasing counter order (bit k - 1 of subset: item k) until sink returns false. Returns
// approve's result. options.progress hears how far the counting has come.
// REQUIRES: 0 <= n <= MASS_CAPACITY, masses.size() > n, table_span(masses, n) <= TABLE_SPAN_LIMIT.
status find_optimal_subsets_by_table(const fixed_masses& masses, int n,
                                     const search_options& options,
                                     const std::function<status(const table_count&)>& approve,
                                     const std::function<bool(wide_subset, fixed_mass)>& sink);

}  // namespace balance
