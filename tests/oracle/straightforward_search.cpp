// How the enumeration works. The subsets of items 1..n are numbered by a counter from 1 to
// 2^n - 1; subset c holds item k exactly when bit k - 1 of c is set. The counter is not decoded:
// subset_mask holds the bits of the current subset, one byte per item, and each visit adds one to
// it as a binary number whose lowest digit is byte 1 (trailing ones become zeros, the next zero
// becomes one). The running total of the first part follows each flipped byte, so a visit costs
// two flips on average and no pass over the items. A subset is scored by how far its total lies
// from half of the whole sum. A first enumeration finds the best score and counts the subsets
// that reach it: a strictly better subset starts the count again, an equal one adds to it. The
// size of their report is then approved, and a second enumeration writes the block of every
// subset at the best score, numbered in counter order. Visits that change nothing touch neither
// memory nor files.
#include "oracle/straightforward_search.h"

#include <cassert>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/fixed_mass.h"
#include "common/format.h"
#include "common/run_file.h"
#include "common/text_file.h"
#include "common/texts.h"
#include "search/run_summary.h"
#include "search/solution_report.h"

namespace balance {

namespace {

// One byte per item, 1-based: 1 when the item is in the first part.
using subset_mask = std::vector<unsigned char>;

// The item lines of the items whose mask byte equals in_first_part, in increasing order.
void append_part_items(std::string& text, const fixed_masses& masses, const subset_mask& mask,
                       int n, unsigned char in_first_part) {
  for (int k = 1; k <= n; ++k) {
    const auto slot = static_cast<std::size_t>(k);
    if (mask[slot] == in_first_part) {
      format_text(text, texts::ITEM_LINE, k, in_kilograms(masses[slot]));
    }
  }
}

// The solution block numbered `number` for the subset in mask. second_total is the mass printed
// for the second part: twice the half-sum less the first part's total.
std::string solution_block(const fixed_masses& masses, const subset_mask& mask, int n,
                           std::int64_t number, fixed_mass first_total, fixed_mass second_total) {
  std::string text;
  format_text(text, texts::BLOCK_HEADER, number);
  text.append(texts::FIRST_PART_HEADER);
  append_part_items(text, masses, mask, n, 1);
  format_text(text, texts::FIRST_PART_MASS, in_kilograms(first_total));
  text.append(texts::SECOND_PART_HEADER);
  append_part_items(text, masses, mask, n, 0);
  format_text(text, texts::SECOND_PART_MASS, in_kilograms(second_total));
  return text;
}

fixed_mass sum_of_items(const fixed_masses& masses, int n) {
  fixed_mass sum = 0;
  for (int k = 1; k <= n; ++k) sum += masses[static_cast<std::size_t>(k)];
  return sum;
}

// Adds one to the mask as a binary number, byte 1 lowest, keeping total the first part's mass.
// REQUIRES: the mask is not all ones.
void advance_mask(subset_mask& mask, const fixed_masses& masses, fixed_mass& total) {
  std::size_t k = 1;
  while (mask[k] == 1) {
    mask[k] = 0;
    total -= masses[k];
    ++k;
  }
  mask[k] = 1;
  total += masses[k];
}

// The best difference from the half-sum met by a non-empty subset, starting from the magnitude of
// the sum (which the whole set always meets), and how many subsets meet it.
struct best_score {
  fixed_mass difference;
  std::int64_t count = 0;
};

best_score find_best_score(const fixed_masses& masses, int n, fixed_mass half_sum) {
  const fixed_mass sum = sum_of_items(masses, n);
  best_score best{sum < 0 ? -sum : sum};
  const std::int64_t combinations = std::int64_t{1} << n;
  subset_mask mask(static_cast<std::size_t>(n) + 1, 0);
  fixed_mass total = 0;
  for (std::int64_t counter = 1; counter <= combinations - 1; ++counter) {
    advance_mask(mask, masses, total);
    const fixed_mass difference = half_sum > total ? half_sum - total : total - half_sum;
    if (difference < best.difference) {
      best = {difference, 1};
    } else if (difference == best.difference) {
      ++best.count;
    }
  }
  return best;
}

}  // namespace

status straightforward_search_partitions(platform& sys, const fixed_masses& masses, int n,
                                         search_output& out) {
  search_timing timing;
  timing.started_ms = static_cast<double>(sys.clock_ms());
  assert(n >= 0 && n <= 62 && masses.size() > static_cast<std::size_t>(n));

  const fixed_mass half_sum = sum_of_items(masses, n) / 2;
  const std::int64_t combinations = std::int64_t{1} << n;
  const best_score best = find_best_score(masses, n, half_sum);
  const search_tally planned{best.count, combinations, combinations};
  const std::uint64_t blocks_bytes = solution_report(masses, n).blocks_bytes(
      best.count, half_sum - best.difference, half_sum + best.difference);
  if (status approved =
          out.approve({best.count, blocks_bytes + trailer_bytes_at_most(masses, n, planned)});
      !approved.ok()) {
    return approved;
  }

  subset_mask mask(static_cast<std::size_t>(n) + 1, 0);
  std::int64_t solutions = 0;
  fixed_mass total = 0;
  std::int64_t counter = 1;
  for (; counter <= combinations - 1 && best.count > 0; ++counter) {
    advance_mask(mask, masses, total);
    const fixed_mass difference = half_sum > total ? half_sum - total : total - half_sum;
    if (difference != best.difference) continue;
    ++solutions;
    out.report.write(solution_block(masses, mask, n, solutions, total, 2 * half_sum - total));
    if (!out.report.ok()) break;
  }

  if (status flushed = flush_written(out.report, out.report_path); !flushed.ok()) return flushed;
  timing.finished_ms = static_cast<double>(sys.clock_ms());
  const search_tally tally{solutions, combinations, combinations};
  std::string console;
  write_run_summary(out.report, masses, n, tally, timing, console);
  if (status flushed = flush_written(out.report, out.report_path); !flushed.ok()) return flushed;
  out.console.append(console);
  return status::success();
}

}  // namespace balance
