// The numbered solution blocks of the large engine's batches of optimal subsets (large_engine.h),
// put together on several threads: a run of blocks is cut into rounds of slices, each slice
// formatted into a buffer of its own by a numbered_blocks started at the slice's first number,
// and the buffers are then written out in order, so that the bytes and the numbering are exactly
// those of one numbered_blocks writing every block. While the calling thread writes one round,
// the other threads format the next one into a second set of buffers. On one thread, or for a
// run no longer than a slice, the blocks go straight into the writer as numbered_blocks puts
// them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/text_file.h"
#include "common/types.h"
#include "search/large_engine.h"
#include "search/solution_report.h"

namespace balance {

// The bytes of the blocks that one slice holds, about: each is written at once, and the file
// system takes pieces of a few MiB at most in fresh pages faster than larger ones.
inline constexpr std::size_t BLOCK_SLICE_BYTES = std::size_t{1} << 20;
// Slices formatted at once for each thread, so that threads start once for several slices.
inline constexpr std::size_t SLICES_EACH = 4;
// What the slices of two rounds, the one written and the one formatted meanwhile, hold together
// at most. The calling thread's writes bound the pace anyway, so a few threads are all that
// formatting needs, however many the search takes.
inline constexpr std::size_t BLOCK_ROUND_BYTES = std::size_t{128} << 20;

class parallel_blocks {
 public:
  // Blocks whose first part weighs total_a or total_b, numbered from 1 in the order written, on up
  // to `threads` threads, as many as threads_within_memory() allows for two sets of SLICES_EACH
  // slices' buffers each within BLOCK_ROUND_BYTES.
  // REQUIRES: report outlives the blocks; threads >= 1; slice_bytes > 0.
  parallel_blocks(const solution_report& report, fixed_mass total_a, fixed_mass total_b,
                  int threads, std::size_t slice_bytes = BLOCK_SLICE_BYTES);

  // The most blocks formatted at once: SLICES_EACH slices for each thread.
  std::size_t round_blocks() const { return slice_blocks_ * slices_; }
  // The blocks written so far.
  std::int64_t written() const { return next_number_ - 1; }

  // Adds to out the blocks of batch's subsets [first, first + count), numbered on from the last
  // one written. A failed write shows in out.ok(); nothing is written after it.
  // REQUIRES: first + count <= batch.size(); batch's totals are total_a and total_b.
  void write(text_writer& out, const subset_batch& batch, std::size_t first, std::size_t count);

  // What a search's sink makes of a batch: its blocks, in order, until `limit` blocks are written
  // in all. After each round, progress(m) is called for every multiple m of `step` that written()
  // has reached. Returns false once the limit is reached or a write has failed, so that the
  // engine stops.
  // REQUIRES: as write(); step > 0.
  bool write_batch(text_writer& out, const subset_batch& batch, std::int64_t limit,
                   std::int64_t step, const std::function<void(std::int64_t)>& progress);

 private:
  // write(), calling after_round(blocks written before it) after each round.
  void write_rounds(text_writer& out, const subset_batch& batch, std::size_t first,
                    std::size_t count, const std::function<void(std::int64_t)>& after_round);
  bool by_slices(std::size_t round) const { return slices_ > 1 && round > slice_blocks_; }
  void write_directly(text_writer& out, const subset_batch& batch, std::size_t first,
                      std::size_t count);
  void make_buffers(std::size_t set);  // the buffers of a set, where not made yet
  // Formats the round of count blocks from first, numbered from `number`, into buffer set `set`
  // on up to `threads` threads.
  void format_round(const subset_batch& batch, std::size_t first, std::size_t count,
                    std::int64_t number, std::size_t set, int threads);
  void write_round(text_writer& out, std::size_t count, std::size_t set);
  std::size_t slices_in(std::size_t count) const {
    return std::min(slices_, (count + slice_blocks_ - 1) / slice_blocks_);
  }

  const solution_report& report_;
  fixed_mass total_a_;
  fixed_mass total_b_;
  std::size_t block_room_;    // what numbered_blocks::put_next needs for a block
  std::size_t slice_blocks_;  // blocks in a slice, at least 1
  int threads_;               // threads that format a round
  std::size_t slices_;        // slices of a round, SLICES_EACH for each thread
  std::int64_t next_number_ = 1;
  std::optional<numbered_blocks> direct_;  // the blocks written straight, numbered on
  // A slice's each, in two sets of slices_, made when first needed. From the heap, not
  // large_memory.h: the search before has freed memory there whose pages are in place already,
  // and fresh pages cost a fault each.
  std::vector<std::unique_ptr<char[]>> buffers_;
  std::vector<std::size_t> used_;  // bytes of each buffer that its slice filled
};

}  // namespace balance
