// The search as a run sees it: the engine's optimal subsets become the numbered solution blocks of
// the working report, and the run summary follows them. The two clock readings bracket the sum,
// the search and all block output.
#include "search/partition_search.h"

#include <cassert>
#include <cstdint>
#include <optional>

#include "common/run_file.h"
#include "search/partition_engine.h"
#include "search/run_summary.h"
#include "search/solution_report.h"

namespace balance {

namespace {

// The engine's sink: writes each optimal subset as the next numbered block and tells the
// progress every PROGRESS_STEP blocks. Stops the engine once a write has failed.
struct block_writer {
  std::optional<numbered_blocks> blocks;  // once the two optimal totals are known
  text_writer& out;
  const std::function<void(std::int64_t)>& progress;
  std::int64_t solutions = 0;  // blocks written so far

  bool operator()(subset_bits subset, fixed_mass first_total) {
    ++solutions;
    blocks->write_next(out, subset, first_total);
    if (solutions % PROGRESS_STEP == 0 && progress) progress(solutions);
    return out.ok();
  }
};

}  // namespace

status search_partitions(platform& sys, const fixed_masses& masses, int n, search_output& out) {
  search_timing timing;
  timing.started_ms = static_cast<double>(sys.clock_ms());
  assert(n >= 0 && n <= SEARCH_ITEM_LIMIT && masses.size() > static_cast<std::size_t>(n));

  const std::int64_t combinations = std::int64_t{1} << n;
  const solution_report report(masses, n);
  block_writer writer{std::nullopt, out.report, out.progress};
  const auto approve = [&](const optimal_count& count) {
    const search_tally tally{count.subsets, combinations, combinations};
    writer.blocks.emplace(report, count.totals.below, count.totals.above);
    return out.approve(
        {count.subsets, report.blocks_bytes(count.subsets, count.totals.below, count.totals.above) +
                            trailer_bytes_at_most(masses, n, tally)});
  };
  if (status found = find_optimal_subsets(masses, n, approve, writer, out.options); !found.ok())
    return found;
  if (!out.report.ok()) return flush_written(out.report, out.report_path);

  timing.finished_ms = static_cast<double>(sys.clock_ms());
  const search_tally tally{writer.solutions, combinations, combinations};
  std::string console;
  write_run_summary(out.report, masses, n, tally, timing, console);
  if (status flushed = flush_written(out.report, out.report_path); !flushed.ok()) return flushed;
  out.console.append(console);
  return status::success();
}

}  // namespace balance
