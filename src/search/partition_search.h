// The exact search for the best division of the items into two parts: of all non-empty subsets,
// numbered by a counter (subset c holds item k when bit k - 1 of c is set), the working report
// receives the numbered solution block of every subset at the smallest distance from half of the
// total mass, in counter order, exactly as a visit of every subset in that order would leave it.
#pragma once

#include <string>

#include "common/status.h"
#include "common/types.h"
#include "platform/platform.h"

namespace balance {

// Searches items 1..n of masses, writes the solution blocks to the working report, then appends
// the run summary (write_run_summary) and appends the console summary to console. The report is
// opened at most once: emptied when the best difference beats twice the half-sum, appended to
// when it only equals it (a sum of 0), left alone when no block is due (n = 0, a negative sum).
// The two clock readings bracket the sum, the search and all block output. Memory: 12 bytes for
// each of the 2^(n/2) + 2^(n - n/2) subsets of the two halves of the items.
// REQUIRES: 0 <= n <= SEARCH_ITEM_LIMIT and masses.size() > n.
// Fails with cannot_create, cannot_write or cannot_close on the working report, and stops there.
status search_partitions(platform& sys, const fixed_masses& masses, int n, std::string& console);

// A search with the contract of search_partitions; the driver runs whichever it is given.
using search_function = status (*)(platform& sys, const fixed_masses& masses, int n,
                                   std::string& console);

}  // namespace balance
