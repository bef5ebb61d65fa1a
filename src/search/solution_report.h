// The solution blocks of the working report, written into one buffered stream for the whole
// search and numbered 1, 2, ... in the order written. Blocks are built in their on-disk form
// straight in the buffer of a text_writer, from pieces made once per search: the item lines of
// every subset of each group of eight items, the fixed lines, and the mass lines of the two
// totals that a part of an optimal division can weigh. The bytes are those of the text-mode
// printf formatting. The size of a run of blocks is known before any is written, so the caller
// can make sure that the disk holds them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/format_string.h"
#include "common/text_file.h"
#include "common/types.h"
#include "platform/vector_unit.h"

namespace balance {

// A subset of the items as bits: bit k - 1 set means item k is in the first part.
using subset_bits = std::uint64_t;

// What every block of a search shares: the item lines.
class solution_report {
 public:
  // Items are taken in groups of this many, whose every subset has its lines joined once.
  static constexpr int GROUP_ITEMS = 8;
  // Part of a text that holds several: where it begins and how many bytes it has.
  struct piece {
    std::uint32_t begin = 0;
    std::uint32_t size = 0;
  };

  // wide_copies: copy 32 bytes at a time, which needs AVX2; the default is whether the processor
  // has it. The bytes written are the same either way.
  // REQUIRES: masses outlives the report and holds slots 0..n; 0 <= n <= MASS_CAPACITY;
  // wide_copies only when avx2_available().
  solution_report(const fixed_masses& masses, int n, bool wide_copies = avx2_available());

  // The bytes on disk of blocks numbered 1..count, each of whose two parts weigh total_a and
  // total_b, in either order.
  byte_count blocks_bytes(wide_number count, fixed_mass total_a, fixed_mass total_b) const;

 private:
  friend class numbered_blocks;

  // Writes the item lines of the items in subset, in increasing k, and returns the end; Bits is
  // subset_bits or wide_subset.
  // REQUIRES: out has room for every item's line and group_copy_ bytes more.
  template <typename Bits>
  char* put_items(char* out, Bits subset) const;

  int n_;
  std::string pieces_;  // the item lines of every subset of every group, with slack after
  std::vector<std::array<piece, 1U << GROUP_ITEMS>> groups_;  // group g: items 8g + 1..8g + 8
  std::size_t item_bytes_ = 0;                                // every item's line once
  // Every group's lines are copied as this many bytes, the longest rounded up to whole copy
  // steps: the same number of steps each time, which the processor predicts.
  std::size_t group_copy_ = 0;
  bool wide_copies_ = false;
};

// The blocks of one search, each of whose first part weighs total_a or total_b, and the second
// part the other one, numbered in the order written from first_number on.
class numbered_blocks {
 public:
  // REQUIRES: report outlives the blocks; first_number >= 0.
  numbered_blocks(const solution_report& report, fixed_mass total_a, fixed_mass total_b,
                  std::int64_t first_number = 1);

  // Adds the next block to out: the items of subset and first_total in the first part, the other
  // items and the other total in the second part. A failed write shows in out.ok(); nothing is
  // written after it.
  // REQUIRES: first_total is total_a or total_b; subset has no bit past the report's items.
  void write_next(text_writer& out, subset_bits subset, fixed_mass first_total);
  // The same for a subset of up to 128 items; for subsets of up to 64 items the other is faster.
  void write_next_wide(text_writer& out, wide_subset subset, fixed_mass first_total);
  // The same as write_next, at `at` in a buffer of the caller's; returns the end of the block. The
  // copies may write up to largest_block() bytes from `at`, whatever the block's own size.
  // REQUIRES: as write_next, and largest_block() bytes of room at `at`.
  char* put_next(char* at, subset_bits subset, fixed_mass first_total);
  // The room that put_next needs for any block.
  std::size_t largest_block() const { return largest_block_; }

 private:
  using piece = solution_report::piece;

  template <typename Bits>
  void write_block(text_writer& out, Bits subset, fixed_mass first_total);
  template <typename Bits>
  char* put_block(char* begin, Bits subset, fixed_mass first_total);

  // The decimal digits of the next block's number, counted up in place.
  class decimal_counter {
   public:
    static constexpr std::size_t DIGITS = 19;  // enough for any std::int64_t >= 0

    explicit decimal_counter(std::int64_t first);
    const char* digits() const { return digits_.data() + first_; }
    std::size_t size() const { return DIGITS - first_; }
    void increment();

   private:
    std::array<char, DIGITS + 16> digits_{};  // right-aligned, then room to copy 16 at a time
    std::size_t first_ = DIGITS;
  };

  const solution_report& report_;
  fixed_mass total_a_;
  std::string pieces_;   // the fixed text of a block in its pieces below, with slack after
  piece before_number_;  // the header up to the number
  piece after_number_;   // the rest of the header and the first part's header
  piece middle_[2];      // the first part's mass line, the second part's header: total a, b first
  piece tail_[2];        // the second part's mass line with the empty line: total a, b first
  std::size_t largest_block_ = 0;
  decimal_counter number_;
};

}  // namespace balance
