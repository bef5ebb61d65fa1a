// The end of a search: the trailer appended to the working report (problem statement, masses,
// number of solutions, subsets examined, running time) and the four-line console summary. When a
// limit left some solutions out of the report, one line after that of the solutions, in both,
// says how many the report lists.
#pragma once

#include <cstdint>
#include <string>

#include "common/text_file.h"
#include "common/types.h"

namespace balance {

// Appends the trailer for items 1..n to the working report, then the console summary to
// console. A failed write shows in report.ok().
void write_run_summary(text_writer& report, const fixed_masses& masses, int n,
                       const search_tally& tally, const search_timing& timing,
                       std::string& console);

// The most bytes on disk that the trailer can take for this tally, whatever the running time.
std::uint64_t trailer_bytes_at_most(const fixed_masses& masses, int n, const search_tally& tally);

// The elapsed seconds of a search: (finished - started) / 1000.
double elapsed_seconds(const search_timing& timing);

}  // namespace balance
