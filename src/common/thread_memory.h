// How many threads a piece of parallel work may start when each needs memory of its own: the
// work's threads together hold at most THREAD_MEMORY_BUDGET, whatever number was asked for, so
// that a run's peak stays bounded however many threads the environment names.
#pragma once

#include <algorithm>
#include <cstddef>

namespace balance {

// Memory that the threads of one piece of work may hold between them.
inline constexpr std::size_t THREAD_MEMORY_BUDGET = std::size_t{256} << 20;

// What a thread costs before its work takes anything: the pages of its stack and its own data
// that it touches.
inline constexpr std::size_t THREAD_BASE_BYTES = std::size_t{64} << 10;

// The threads to start, from 1 to `wanted`, when each needs bytes_each besides its base: as many
// as the budget holds, and always one, since the calling thread does the work when none other can.
constexpr int threads_within_memory(int wanted, std::size_t bytes_each,
                                    std::size_t budget = THREAD_MEMORY_BUDGET) {
  const std::size_t each = bytes_each + THREAD_BASE_BYTES;
  const std::size_t fitting = budget / each;
  return static_cast<int>(
      std::clamp<std::size_t>(fitting, 1, static_cast<std::size_t>(std::max(wanted, 1))));
}

}  // namespace balance
