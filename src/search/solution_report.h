// The solution blocks of the working report, written into one buffered stream for the whole
// search; blocks are numbered by the caller. Blocks are built in their on-disk form straight in
// the buffer of a text_writer, so a report of millions of blocks costs a few large writes; the
// bytes are those of the text-mode printf formatting. The size of a run of blocks is known
// before any is written, so the caller can make sure that the disk holds them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/format_string.h"
#include "common/text_file.h"
#include "common/types.h"
#include "platform/platform.h"

namespace balance {

// A subset of the items as bits: bit k - 1 set means item k is in the first part.
using subset_bits = std::uint64_t;

class solution_report {
 public:
  // REQUIRES: masses outlives the report and holds slots 0..n; 0 <= n <= 64.
  solution_report(const fixed_masses& masses, int n);

  // Adds the block numbered number for subset to out: its items and first_total in the first
  // part, the other items and second_total (twice the half-sum less first_total) in the second
  // part. A failed write shows in out.ok(); nothing is written after it.
  void write_block(text_writer& out, std::int64_t number, subset_bits subset,
                   fixed_mass first_total, fixed_mass second_total) const;
  // The bytes on disk of blocks numbered 1..count, each of whose two parts weigh total_a and
  // total_b, in either order.
  std::uint64_t blocks_bytes(std::int64_t count, fixed_mass total_a, fixed_mass total_b) const;

 private:
  // The fixed text before and after the one number of a line, as on disk (CR LF).
  struct line_pieces {
    std::string before;
    std::string after;
  };
  // The text of a part's mass line.
  using mass_line_text = format_string<conversion_kind::real>;

  char* put_mass_line(char* out, const line_pieces& pieces, mass_line_text line_text,
                      fixed_mass total) const;
  std::size_t mass_line_bytes(const line_pieces& pieces, mass_line_text line_text,
                              fixed_mass total) const;

  int n_;
  std::string item_lines_;                // every item's whole line as on disk, item 1 first
  std::vector<std::size_t> item_starts_;  // item k's line is [item_starts_[k], item_starts_[k+1])
  line_pieces header_;                    // around the block number
  line_pieces first_mass_;                // around the first part's mass
  line_pieces second_mass_;               // around the second part's mass, empty line included
  std::string first_part_header_;         // as on disk
  std::string second_part_header_;        // as on disk
  std::size_t largest_block_ = 0;         // bytes on disk of the longest possible block
};

}  // namespace balance
