// The search as a run sees it: the engine's optimal subsets become the numbered solution blocks of
// the working report, and the run summary follows them. The two clock readings bracket the sum,
// the search and all block output.
#include "search/partition_search.h"

#include <cassert>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "common/run_file.h"
#include "search/large_engine.h"
#include "search/parallel_blocks.h"
#include "search/partition_engine.h"
#include "search/run_summary.h"
#include "search/solution_report.h"
#include "search/subset_table.h"

namespace balance {

namespace {

// The engine's sink: writes each optimal subset as the next numbered block, up to the limit, and
// tells the progress every PROGRESS_STEP blocks. Stops the engine once the limit is reached or a
// write has failed.
struct block_writer {
  std::optional<numbered_blocks> blocks;   // once the two optimal totals are known
  std::optional<parallel_blocks> batches;  // the same, for the large engine's batches
  text_writer& out;
  const std::function<void(std::int64_t)>& progress;
  std::int64_t limit;          // blocks to write at most
  std::int64_t solutions = 0;  // blocks written so far

  // Bits: subset_bits, or wide_subset for more than 64 items.
  template <typename Bits>
  bool operator()(Bits subset, fixed_mass first_total) {
    if (solutions == limit) return false;
    ++solutions;
    if constexpr (std::is_same_v<Bits, wide_subset>) {
      blocks->write_next_wide(out, subset, first_total);
    } else {
      blocks->write_next(out, subset, first_total);
    }
    if (solutions % PROGRESS_STEP == 0 && progress) progress(solutions);
    return out.ok() && solutions < limit;
  }

  // The same for a batch of the large engine's.
  bool operator()(const subset_batch& batch) {
    const bool more = batches->write_batch(out, batch, limit, PROGRESS_STEP, progress);
    solutions = batches->written();
    return more;
  }
};

}  // namespace

bool uses_subset_table(const fixed_masses& masses, int n) {
  return n > MEET_IN_MIDDLE_LIMIT && table_span(masses, n) <= TABLE_SPAN_LIMIT;
}

status search_partitions(platform& sys, const fixed_masses& masses, int n, search_output& out) {
  search_timing timing;
  timing.started_ms = static_cast<double>(sys.clock_ms());
  assert(n >= 0 && n <= MASS_CAPACITY && masses.size() > static_cast<std::size_t>(n));
  const bool by_table = uses_subset_table(masses, n);
  if (n > SEARCH_ITEM_LIMIT && !by_table) {
    return status::span_failure(static_cast<std::int64_t>(table_span(masses, n)), n);
  }

  const wide_number combinations = wide_number{1} << n;
  const solution_report report(masses, n);
  block_writer writer{std::nullopt, std::nullopt, out.report, out.progress,
                      out.limit.value_or(REPORT_LIMIT_MAX)};
  // The blocks listed: all solutions, or the limit when it leaves some out (-1 for all, as the
  // tally has it).
  const auto listed_of = [&](wide_number solutions) -> wide_number {
    return out.limit && *out.limit < solutions ? *out.limit : -1;
  };
  wide_number solutions = 0;
  const auto approve = [&](wide_number count, const optimal_totals& totals) {
    solutions = count;
    const search_tally tally{count, combinations, combinations, listed_of(count)};
    writer.blocks.emplace(report, totals.below, totals.above);
    writer.batches.emplace(report, totals.below, totals.above, out.options.threads);
    const byte_count blocks =
        report.blocks_bytes(tally.listed < 0 ? count : tally.listed, totals.below, totals.above);
    return out.approve(
        {count, blocks + trailer_bytes_at_most(masses, n, tally), tally.listed, totals});
  };
  status found;
  if (by_table) {
    found = find_optimal_subsets_by_table(
        masses, n, out.options,
        [&](const table_count& count) {
          return approve(static_cast<wide_number>(count.subsets), count.totals);
        },
        [&](wide_subset subset, fixed_mass total) {
          // Subsets of up to 64 items take the blocks' faster way.
          return n <= 64 ? writer(static_cast<subset_bits>(subset), total) : writer(subset, total);
        });
  } else if (n > MEET_IN_MIDDLE_LIMIT) {
    found = find_optimal_subsets_large(
        masses, n, out.options,
        [&](const optimal_count& count) { return approve(count.subsets, count.totals); },
        [&](const subset_batch& batch) { return writer(batch); });
  } else {
    found = find_optimal_subsets(
        masses, n, [&](const optimal_count& count) { return approve(count.subsets, count.totals); },
        writer, out.options);
  }
  if (!found.ok()) return found;
  if (!out.report.ok()) return flush_written(out.report, out.report_path);

  timing.finished_ms = static_cast<double>(sys.clock_ms());
  const search_tally tally{solutions, combinations, combinations,
                           listed_of(solutions) < 0 ? -1 : writer.solutions};
  std::string console;
  write_run_summary(out.report, masses, n, tally, timing, console);
  if (status flushed = flush_written(out.report, out.report_path); !flushed.ok()) return flushed;
  out.console.append(console);
  return status::success();
}

}  // namespace balance
