// The smallest distance between a target and the total of a non-empty subset of items, for any
// items: each half of the items is split in two runs, and the pairs of each half come in order of
// total from a heap (pair_stream.h), so that the two halves are matched in one sweep, as two sorted
// lists would be, in memory for about 2^(n/4) pairs. Used when the best difference is not the
// smallest that the masses' common divisor allows.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "search/grouped_subsets.h"

namespace balance {

// REQUIRES: 1 <= items.size() <= 64, and no subset total or its distance from target overflows.
// progress(share), from 0 to 1, is called now and then.
scaled_mass nearest_total_distance(std::span<const scaled_mass> items, scaled_mass target,
                                   const std::function<void(double)>& progress = {});

}  // namespace balance
