#include "search/parallel_blocks.h"

#include <algorithm>
#include <cassert>
#include <string_view>

#include "common/parallel_chunks.h"
#include "common/thread_memory.h"

namespace balance {

parallel_blocks::parallel_blocks(const solution_report& report, fixed_mass total_a,
                                 fixed_mass total_b, int threads, std::size_t slice_bytes)
    : report_(report),
      total_a_(total_a),
      total_b_(total_b),
      block_room_(numbered_blocks(report, total_a, total_b).largest_block()),
      slice_blocks_(std::max<std::size_t>(1, slice_bytes / block_room_)),
      threads_(threads_within_memory(threads, SLICES_EACH * slice_blocks_ * block_room_,
                                     BLOCK_ROUND_BYTES)),
      slices_(threads_ > 1 ? SLICES_EACH * static_cast<std::size_t>(threads_) : 1) {
  assert(threads >= 1 && slice_bytes > 0);
}

void parallel_blocks::write(text_writer& out, const subset_batch& batch, std::size_t first,
                            std::size_t count) {
  assert(first + count <= batch.size());
  while (count > 0 && out.ok()) {
    const std::size_t round = std::min(count, round_blocks());
    if (slices_ <= 1 || round <= slice_blocks_) {
      write_directly(out, batch, first, round);
    } else {
      write_by_slices(out, batch, first, round);
    }
    next_number_ += static_cast<std::int64_t>(round);
    first += round;
    count -= round;
  }
}

bool parallel_blocks::write_batch(text_writer& out, const subset_batch& batch, std::int64_t limit,
                                  std::int64_t step,
                                  const std::function<void(std::int64_t)>& progress) {
  assert(step > 0);
  for (std::size_t first = 0; first < batch.size();) {
    if (written() >= limit) return false;
    const auto round = std::min(
        {batch.size() - first, static_cast<std::size_t>(limit - written()), round_blocks()});
    const std::int64_t before = written();
    write(out, batch, first, round);
    first += round;
    if (progress) {
      for (std::int64_t m = (before / step + 1) * step; m <= written(); m += step) progress(m);
    }
    if (!out.ok()) return false;
  }
  return written() < limit;
}

void parallel_blocks::write_directly(text_writer& out, const subset_batch& batch, std::size_t first,
                                     std::size_t count) {
  if (!direct_) direct_.emplace(report_, total_a_, total_b_, next_number_);
  for (std::size_t i = first; i < first + count; ++i) {
    direct_->write_next(out, batch.subset(i), batch.total(i));
  }
}

// Formats count blocks, at most round_blocks(), in slices shared out among the threads, then
// writes the slices in order.
void parallel_blocks::write_by_slices(text_writer& out, const subset_batch& batch,
                                      std::size_t first, std::size_t count) {
  direct_.reset();  // its numbers fall behind
  const std::size_t slices = std::min(slices_, (count + slice_blocks_ - 1) / slice_blocks_);
  while (buffers_.size() < slices) {
    buffers_.push_back(std::unique_ptr<char[]>(new char[slice_blocks_ * block_room_]));
  }
  used_.resize(buffers_.size());
  run_chunks(
      threads_, slices,
      [&](int, std::size_t slice) {
        const std::size_t begin = first + slice * slice_blocks_;
        const std::size_t end = std::min(first + count, begin + slice_blocks_);
        numbered_blocks blocks(report_, total_a_, total_b_,
                               next_number_ + static_cast<std::int64_t>(begin - first));
        char* const start = buffers_[slice].get();
        char* at = start;
        for (std::size_t i = begin; i < end; ++i) {
          at = blocks.put_next(at, batch.subset(i), batch.total(i));
        }
        used_[slice] = static_cast<std::size_t>(at - start);
      },
      [](std::size_t) {});
  for (std::size_t slice = 0; slice < slices && out.ok(); ++slice) {
    out.write_on_disk(std::string_view(buffers_[slice].get(), used_[slice]));
  }
}

}  // namespace balance
