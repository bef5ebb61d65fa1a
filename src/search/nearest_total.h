// The smallest distance between a target and the total of a non-empty subset of items, for any
// items: each half of the items is split in two runs, the pairs of each half are taken by bands of
// totals (pair_bands.h), and each band is matched with the other half's pairs that complete it,
// as two sorted lists would be, in memory for a band at a time. Bands are shared out among
// threads. Used when the best difference is not the smallest that the masses' common divisor
// allows.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "search/grouped_subsets.h"

namespace balance {

// REQUIRES: 1 <= items.size() <= 64, and no subset total or its distance from target overflows.
// progress(share), from 0 to 1, is called now and then on the calling thread.
scaled_mass nearest_total_distance(std::span<const scaled_mass> items, scaled_mass target,
                                   int threads = 1,
                                   const std::function<void(double)>& progress = {});

}  // namespace balance
