// The solution blocks of the working report, written through one buffered stream for the whole
// search. The file is opened once, when the first block is due, in the mode the search decided
// (create: a strictly better difference; append: a tie with the starting difference); blocks are
// numbered by the caller. Nothing is written through a file that failed to open.
#pragma once

#include <cstdint>
#include <memory>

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
  platform& sys_;
  const fixed_masses& masses_;
  int n_;
  std::unique_ptr<text_writer> writer_;
};

}  // namespace balance
