// The search of a run: of all non-empty subsets, numbered by a counter (subset c holds item k
// when bit k - 1 of c is set), the working report receives the numbered solution block of every
// subset at the smallest distance from half of the total mass, in counter order, exactly as a
// visit of every subset in that order would leave it, then the run summary. The subsets come from
// the engine (partition_engine.h); this is what a run makes of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/status.h"
#include "common/text_file.h"
#include "common/types.h"
#include "platform/platform.h"
#include "search/search_options.h"

namespace balance {

// What a search will write, known before it writes anything.
struct report_size {
  std::int64_t solutions = 0;    // solution blocks
  byte_count working_bytes = 0;  // on disk: the blocks exactly, the trailer at its longest
};

// A search tells its progress every this many solution blocks written.
inline constexpr std::int64_t PROGRESS_STEP = 1024;

// Where a search writes, and who lets it.
struct search_output {
  text_writer& report;             // the working report, empty
  const std::string& report_path;  // its name, for messages
  // Called once, before anything is written; a failure stops the search and is its result.
  std::function<status(const report_size&)> approve;
  std::string console;  // receives the console summary
  // When set, called with the number of blocks written each time it reaches a multiple of
  // PROGRESS_STEP.
  std::function<void(std::int64_t written)> progress = {};
  // The search's threads, and who hears how far it has come before the count is known.
  search_options options = {};
};

// Searches items 1..n of masses: finds and counts the solution blocks, has out.approve the size
// of the working report, then writes the blocks and the trailer (write_run_summary) to
// out.report, flushes it, and appends the console summary to out.console. The two clock readings
// bracket the sum, the search and all block output. Memory and threads: those of
// find_optimal_subsets (partition_engine.h) with out.options.
// REQUIRES: 0 <= n <= SEARCH_ITEM_LIMIT and masses.size() > n.
// Fails with approve's failure, or with cannot_write on out.report_path, and stops there.
status search_partitions(platform& sys, const fixed_masses& masses, int n, search_output& out);

// A search with the contract of search_partitions; the driver runs whichever it is given.
using search_function = status (*)(platform& sys, const fixed_masses& masses, int n,
                                   search_output& out);

}  // namespace balance
