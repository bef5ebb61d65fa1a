// The search of a run: of all non-empty subsets, numbered by a counter (subset c holds item k
// when bit k - 1 of c is set), the working report receives the numbered solution block of every
// subset at the smallest distance from half of the total mass, in counter order, exactly as a
// visit of every subset in that order would leave it, then the run summary; with a limit, only
// the first blocks of those, and the same summary with a line that says so. The subsets come
// from an engine (partition_engine.h, or subset_table.h for many items of a narrow span); this
// is what a run makes of them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/status.h"
#include "common/text_file.h"
#include "common/types.h"
#include "platform/platform.h"
#include "search/optimal_count.h"
#include "search/search_options.h"

namespace balance {

// What a search will write, known before it writes anything.
struct report_size {
  wide_number solutions = 0;     // the optimal subsets, all of them
  byte_count working_bytes = 0;  // on disk: the blocks exactly, the trailer at its longest
  // The solution blocks when a limit leaves some of the solutions out; negative: all of them.
  wide_number listed = -1;
  optimal_totals parts = {};  // the masses of the first and the second part of a best division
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
  // At most this many solution blocks, the first in counter order; none: all of them.
  std::optional<std::int64_t> limit = std::nullopt;
};

// Whether the search of items 1..n takes the table of subset counts (subset_table.h) rather than
// the lists of half-sums: never up to MEET_IN_MIDDLE_LIMIT items, past it whenever the table
// takes the masses. Past SEARCH_ITEM_LIMIT items it is the only search there is.
// REQUIRES: masses.size() > n.
bool uses_subset_table(const fixed_masses& masses, int n);

// Searches items 1..n of masses: finds and counts the solution blocks, has out.approve the size
// of the working report, then writes the blocks and the trailer (write_run_summary) to
// out.report, flushes it, and appends the console summary to out.console. The two clock readings
// bracket the sum, the search and all block output. Memory and threads: those of
// find_optimal_subsets (partition_engine.h) or find_optimal_subsets_by_table (subset_table.h)
// with out.options; when large_engine.h searches, the blocks too are put together on
// out.options.threads (parallel_blocks.h).
// REQUIRES: 0 <= n <= MASS_CAPACITY and masses.size() > n.
// Fails with span_too_wide past SEARCH_ITEM_LIMIT items that the table does not take, with
// approve's failure, or with cannot_write on out.report_path, and stops there.
status search_partitions(platform& sys, const fixed_masses& masses, int n, search_output& out);

// A search with the contract of search_partitions; the driver runs whichever it is given.
using search_function = status (*)(platform& sys, const fixed_masses& masses, int n,
                                   search_output& out);

}  // namespace balance
