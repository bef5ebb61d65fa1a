// The exhaustive search for the best division of the items into two parts: every non-empty subset
// is visited in the order of a counter, and the working report keeps the numbered solution block
// of every subset at the smallest distance from half of the total mass found.
#pragma once

#include <string>

#include "common/status.h"
#include "common/types.h"
#include "platform/platform.h"

namespace balance {

// Searches items 1..n of masses, writes the solution blocks to the working report, then appends
// the run summary (write_run_summary) and appends the console summary to console.
// REQUIRES: 0 <= n <= SEARCH_ITEM_LIMIT and masses.size() > n.
// Fails with cannot_create, cannot_write or cannot_close on the working report, and stops there.
status search_partitions(platform& sys, const fixed_masses& masses, int n, std::string& console);

// A search with the contract of search_partitions; the driver runs whichever it is given.
using search_function = status (*)(platform& sys, const fixed_masses& masses, int n,
                                   std::string& console);

}  // namespace balance
