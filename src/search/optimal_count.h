// What both searches tell before they hand over any optimal subset: how many there are, and the
// two totals they can have.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace balance {

// The two totals an optimal subset can have: half-sum - d and half-sum + d for the best
// difference d; equal when d is 0.
struct optimal_totals {
  fixed_mass below = 0;
  fixed_mass above = 0;
};

// What is known of the optimal subsets before any of them is handed over.
struct optimal_count {
  std::int64_t subsets = 0;  // how many there are
  optimal_totals totals;     // each one's total is one of these
};

// The half-sum that distances are measured from: the sum of items 1..n, halved toward zero.
// REQUIRES: masses.size() > n.
fixed_mass half_sum_of(const fixed_masses& masses, int n);

// The greatest common divisor of the magnitudes of items 1..n, in which the searches past 40 items
// count their totals; 0 when every mass is 0. REQUIRES: masses.size() > n.
fixed_mass mass_divisor(const fixed_masses& masses, int n);

// a / b rounded down, for a total that may be negative. REQUIRES: b > 0.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0 && a < 0) ? 1 : 0);
}

}  // namespace balance
