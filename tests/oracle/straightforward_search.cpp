// How the enumeration works. The subsets of items 1..n are numbered by a counter from 1 to
// 2^n - 1; subset c holds item k exactly when bit k - 1 of c is set. The counter is not decoded:
// subset_mask holds the bits of the current subset, one byte per item, and each visit adds one to
// it as a binary number whose lowest digit is byte 1 (trailing ones become zeros, the next zero
// becomes one). The running total of the first part follows each flipped byte, so a visit costs
// two flips on average and no pass over the items. A subset is scored by how far its total lies
// from half of the whole sum. The working report always holds the blocks of the best score met
// so far: a strictly better subset empties it and starts the numbering again at 1, an equal one
// appends its block. Visits that change nothing touch neither memory nor files.
#include "oracle/straightforward_search.h"

#include <cassert>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/format.h"
#include "common/text_file.h"
#include "common/texts.h"
#include "search/run_summary.h"

namespace balance {

namespace {

// One byte per item, 1-based: 1 when the item is in the first part.
using subset_mask = std::vector<unsigned char>;

double in_kilograms(fixed_mass mass) { return static_cast<double>(mass) / 10000.0; }

// The item lines of the items whose mask byte equals in_first_part, in increasing order.
void append_part_items(std::string& text, const fixed_masses& masses, const subset_mask& mask,
                       int n, unsigned char in_first_part) {
  for (int k = 1; k <= n; ++k) {
    const auto slot = static_cast<std::size_t>(k);
    if (mask[slot] == in_first_part) {
      format_text(text, texts::ITEM_LINE, {k, in_kilograms(masses[slot])});
    }
  }
}

// The solution block numbered `number` for the subset in mask. second_total is the mass printed
// for the second part: twice the half-sum less the first part's total.
std::string solution_block(const fixed_masses& masses, const subset_mask& mask, int n,
                           std::int64_t number, fixed_mass first_total, fixed_mass second_total) {
  std::string text;
  format_text(text, texts::BLOCK_HEADER, {number});
  text.append(texts::FIRST_PART_HEADER);
  append_part_items(text, masses, mask, n, 1);
  format_text(text, texts::FIRST_PART_MASS, {in_kilograms(first_total)});
  text.append(texts::SECOND_PART_HEADER);
  append_part_items(text, masses, mask, n, 0);
  format_text(text, texts::SECOND_PART_MASS, {in_kilograms(second_total)});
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

}  // namespace

status straightforward_search_partitions(platform& sys, const fixed_masses& masses, int n,
                                         std::string& console) {
  search_timing timing;
  timing.started_ms = static_cast<double>(sys.clock_ms());
  assert(n >= 0 && n <= 62 && masses.size() > static_cast<std::size_t>(n));

  const fixed_mass half_sum = sum_of_items(masses, n) / 2;
  fixed_mass best_difference = 2 * half_sum;
  const std::int64_t combinations = std::int64_t{1} << n;
  subset_mask mask(static_cast<std::size_t>(n) + 1, 0);
  std::int64_t solutions = 0;
  fixed_mass total = 0;

  std::int64_t counter = 1;
  for (; counter <= combinations - 1; ++counter) {
    advance_mask(mask, masses, total);
    const fixed_mass difference = half_sum > total ? half_sum - total : total - half_sum;
    open_mode mode;
    if (difference < best_difference) {
      mode = open_mode::create;
      solutions = 1;
      best_difference = difference;
    } else if (difference == best_difference) {
      mode = open_mode::append;
      ++solutions;
    } else {
      continue;
    }
    const std::string block =
        solution_block(masses, mask, n, solutions, total, 2 * half_sum - total);
    // One open and one close per block, so the report on disk is complete after every block.
    if (status written = write_text_file(sys, WORKING_REPORT_NAME, mode, block); !written.ok()) {
      return written;
    }
  }

  timing.finished_ms = static_cast<double>(sys.clock_ms());
  const search_tally tally{solutions, counter, combinations};
  return write_run_summary(sys, masses, n, tally, timing, console);
}

}  // namespace balance
