// The end of a search: the trailer appended to the working report (problem statement, masses,
// number of solutions, subsets examined, running time) and the four-line console summary.
#pragma once

#include <string>

#include "common/status.h"
#include "common/types.h"
#include "platform/platform.h"

namespace balance {

// Appends the trailer for items 1..n to the working report, then appends the console summary to
// console. Fails with cannot_create, cannot_write or cannot_close on the working report; the
// console summary is then not produced.
status write_run_summary(platform& sys, const fixed_masses& masses, int n,
                         const search_tally& tally, const search_timing& timing,
                         std::string& console);

// The elapsed seconds of a search: (finished - started) / 1000.
double elapsed_seconds(const search_timing& timing);

}  // namespace balance
