// The straightforward enumeration of every subset, one visit per counter value. Far too slow for
// the program, but so plain that it serves as the oracle that the program's search is checked
// against, and as the baseline of the whole-run benchmarks.
#pragma once

#include <string>

#include "search/partition_search.h"

namespace balance {

// Same contract and same bytes as search_partitions, for n up to 40 (2^40 visits: hours).
status straightforward_search_partitions(platform& sys, const fixed_masses& masses, int n,
                                         search_output& out);

}  // namespace balance
