/*
 * Turns batches of subsets into numbered text blocks, formatting on several threads while the
 * calling thread does the writing. Both public calls run through one loop, which sends each round
 * either to a direct writer kept between calls or through slices formatted into one of two
 * alternating buffer sets. next_number_ ties the two ways together: slices derive their starting
 * numbers from it, and a direct writer made after sliced rounds starts from it. It advances once a
 * round has been written and the thread formatting ahead has been joined.
 */
#include "search/parallel_blocks.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <string_view>
#include <system_error>

#include "common/parallel_chunks.h"
#include "common/thread_memory.h"
#include "platform/worker_thread.h"

namespace balance {

// The initializers build on one another in member declaration order: block room, blocks in a
// slice, threads, slices. A block larger than slice_bytes still gets a slice of one block. At
// about 1 MiB a slice, each thread accounts for 2 * 4 slices, 8 MiB, so 128 MiB covers about 16
// threads.
parallel_blocks::parallel_blocks(const solution_report& report, fixed_mass total_a,
                                 fixed_mass total_b, int threads, std::size_t slice_bytes)
    : report_(report),
      total_a_(total_a),
      total_b_(total_b),
      block_room_(numbered_blocks(report, total_a, total_b).largest_block()),
      slice_blocks_(std::max<std::size_t>(1, slice_bytes / block_room_)),
      threads_(threads_within_memory(threads, 2 * SLICES_EACH * slice_blocks_ * block_room_,
                                     BLOCK_ROUND_BYTES)),
      slices_(threads_ > 1 ? SLICES_EACH * static_cast<std::size_t>(threads_) : 1) {
  assert(threads >= 1 && slice_bytes > 0);
}

void parallel_blocks::write(text_writer& out, const subset_batch& batch, std::size_t first,
                            std::size_t count) {
  write_rounds(out, batch, first, count, {});
}

bool parallel_blocks::write_batch(text_writer& out, const subset_batch& batch, std::int64_t limit,
                                  std::int64_t step,
                                  const std::function<void(std::int64_t)>& progress) {
  assert(step > 0);
  // Keeps limit - written() positive below; a negative difference would turn into a huge unsigned
  // count.
  if (written() >= limit) return false;
  const auto count = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(batch.size()), limit - written()));
  write_rounds(out, batch, 0, count, [&](std::int64_t before) {
    if (!progress) return;
    // Starts at the first multiple above before: with step 7, a round from 5 to 20 tells 7 and 14,
    // and one starting at 14 begins with 21, so none is told twice.
    for (std::int64_t m = (before / step + 1) * step; m <= written(); m += step) progress(m);
  });
  return out.ok() && written() < limit;
}

// Round after round: while the calling thread writes one, a thread of its own formats the next
// one on the other set of buffers with the other threads, where it can be started.
void parallel_blocks::write_rounds(text_writer& out, const subset_batch& batch, std::size_t first,
                                   std::size_t count,
                                   const std::function<void(std::int64_t)>& after_round) {
  assert(first + count <= batch.size());
  std::size_t set = 0;
  bool formatted = false;  // the round at first is in buffer set `set` already
  while (count > 0 && out.ok()) {
    const std::size_t round = std::min(count, round_blocks());
    const std::int64_t before = written();
    if (!by_slices(round)) {
      write_directly(out, batch, first, round);
    } else {
      direct_.reset();  // its numbers fall behind
      if (!formatted) {
        make_buffers(set);
        format_round(batch, first, round, next_number_, set, threads_);
      }
      // Zero after the last round, which by_slices() turns down, so no thread is started then.
      const std::size_t next = std::min(count - round, round_blocks());
      std::exception_ptr failure;          // set by `ahead`, which must go first
      std::optional<worker_thread> ahead;  // joined when it goes, whatever is thrown
      if (by_slices(next)) {
        make_buffers(1 - set);
        try {
          // The references to first, round and next hold because these change only after the join.
          // One thread fewer formats, since the caller is writing meanwhile.
          ahead.emplace(start_worker_thread([&, set, number = next_number_ + round] {
            try {
              format_round(batch, first + round, next, number, 1 - set, threads_ - 1);
            } catch (...) {
              failure = std::current_exception();
            }
          }));
        } catch (const std::system_error&) {
          // No thread: the next round is formatted after this one is written.
        }
      }
      write_round(out, round, set);
      // failure may be read only after this join, and the other set's buffers are complete only
      // then.
      if (ahead) ahead->join();
      if (failure) std::rethrow_exception(failure);
      // Without a thread this is false, and the next pass formats into the flipped set itself.
      formatted = ahead.has_value();
      set = 1 - set;
    }
    next_number_ += static_cast<std::int64_t>(round);
    first += round;
    count -= round;
    if (after_round) after_round(before);
  }
}

void parallel_blocks::write_directly(text_writer& out, const subset_batch& batch, std::size_t first,
                                     std::size_t count) {
  if (!direct_) direct_.emplace(report_, total_a_, total_b_, next_number_);
  for (std::size_t i = first; i < first + count; ++i) {
    direct_->write_next(out, batch.subset(i), batch.total(i));
  }
}

void parallel_blocks::make_buffers(std::size_t set) {
  // Sized for both sets at once, so making the second set later moves no entries.
  if (buffers_.size() < 2 * slices_) {
    buffers_.resize(2 * slices_);
    used_.resize(2 * slices_);
  }
  for (std::size_t slice = set * slices_; slice < (set + 1) * slices_; ++slice) {
    // Plain new leaves the bytes uninitialized, where make_unique would zero them first.
    if (!buffers_[slice]) buffers_[slice].reset(new char[slice_blocks_ * block_room_]);
  }
}

void parallel_blocks::format_round(const subset_batch& batch, std::size_t first, std::size_t count,
                                   std::int64_t number, std::size_t set, int threads) {
  const std::size_t slices = slices_in(count);
  const std::size_t base = set * slices_;
  run_chunks(
      threads, slices,
      [&](int, std::size_t slice) {
        // With first 100, number 101, count 120 and 50 blocks a slice, slice 2 takes blocks 200 to
        // 219, numbered from 201. Slices share no buffer or used_ entry, so they need no lock.
        const std::size_t begin = first + slice * slice_blocks_;
        const std::size_t end = std::min(first + count, begin + slice_blocks_);
        numbered_blocks blocks(report_, total_a_, total_b_,
                               number + static_cast<std::int64_t>(begin - first));
        char* const start = buffers_[base + slice].get();
        char* at = start;
        for (std::size_t i = begin; i < end; ++i) {
          at = blocks.put_next(at, batch.subset(i), batch.total(i));
        }
        used_[base + slice] = static_cast<std::size_t>(at - start);
      },
      [](std::size_t) {});
}

void parallel_blocks::write_round(text_writer& out, std::size_t count, std::size_t set) {
  const std::size_t slices = slices_in(count);
  for (std::size_t slice = set * slices_; slice < set * slices_ + slices && out.ok(); ++slice) {
    out.write_on_disk(std::string_view(buffers_[slice].get(), used_[slice]));
  }
}

}  // namespace balance
