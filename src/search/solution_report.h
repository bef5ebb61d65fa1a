// The solution blocks of the working report, written through one buffered stream for the whole
// search. The file is opened once, when the first block is due, in the mode the search decided
// (create: a strictly better difference; append: a tie with the starting difference); blocks are
// numbered by the caller. Nothing is written through a file that failed to open. Blocks are built
// in their on-disk form straight in the buffer of a text_writer, so a report of millions of blocks
// costs a few large writes; the bytes are those of the text-mode printf formatting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "common/text_file.h"
#include "common/types.h"
#include "platform/platform.h"

namespace balance {

// A subset of the items as bits: bit k - 1 set means item k is in the first part.
using subset_bits = std::uint64_t;

class solution_report {
 public:
  // REQUIRES: masses outlives the report and holds slots 0..n; 0 <= n <= 64.
  // A report dropped without close() still writes out what it holds, without reporting errors.
  solution_report(platform& sys, const fixed_masses& masses, int n);

  // Opens the working report. Fails with cannot_create. REQUIRES: called once, before any block.
  status open(open_mode mode);
  // Adds the block numbered number for subset: its items and first_total in the first part, the
  // other items and second_total (twice the half-sum less first_total) in the second part.
  // Fails with cannot_write; after a failure nothing more is written.
  status write_block(std::int64_t number, subset_bits subset, fixed_mass first_total,
                     fixed_mass second_total);
  // Flushes and closes, if open. Fails with cannot_write or cannot_close.
  status close();

 private:
  // The fixed text before and after the one number of a line, as on disk (CR LF).
  struct line_pieces {
    std::string before;
    std::string after;
  };

  char* put_mass_line(char* out, const line_pieces& pieces, std::string_view line_text,
                      fixed_mass total) const;
  status fail_write();

  platform& sys_;
  int n_;
  std::string item_lines_;                // every item's whole line as on disk, item 1 first
  std::vector<std::size_t> item_starts_;  // item k's line is [item_starts_[k], item_starts_[k+1])
  line_pieces header_;                    // around the block number
  line_pieces first_mass_;                // around the first part's mass
  line_pieces second_mass_;               // around the second part's mass, empty line included
  std::string first_part_header_;         // as on disk
  std::string second_part_header_;        // as on disk
  std::size_t largest_block_ = 0;         // bytes on disk of the longest possible block
  std::unique_ptr<text_writer> writer_;   // while the report is open
  io_result failure_;                     // the failed write that closed the report
};

}  // namespace balance
