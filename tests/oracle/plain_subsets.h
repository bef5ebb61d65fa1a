// Plain models of the optimal subsets, written apart from the engines that they check: every
// subset visited in counter order, and a meet in the middle by two sorted lists that looks each
// subset up one by one. Slow and simple; the engines must agree with them.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "common/types.h"

namespace balance {

// The optimal subsets of items 1..n (non-empty, nearest the half-sum of the masses), counted,
// with the first `keep` of them in increasing counter order, each with its total.
struct plain_subsets {
  wide_count count = 0;
  fixed_mass below = 0;  // the two optimal totals: the half-sum less and plus the best difference
  fixed_mass above = 0;
  std::vector<std::pair<wide_subset, fixed_mass>> first;
};

// Every subset visited. REQUIRES: 0 <= n <= 24, masses.size() > n.
plain_subsets plain_subsets_by_visits(const fixed_masses& masses, int n, std::size_t keep);

// Two halves of the items, each listing its subsets sorted by total; each subset of the upper
// half looks up the lower half's totals it needs. REQUIRES: 0 <= n <= 50, masses.size() > n.
plain_subsets plain_subsets_by_halves(const fixed_masses& masses, int n, std::size_t keep);

}  // namespace balance
