// How a search may use the machine: its threads, the memory it may hold solutions in, and who
// hears of its progress.
#pragma once

#include <cstddef>
#include <functional>

namespace balance {

// Optimal subsets a search holds in memory at once, 8 bytes each: 128 MiB.
inline constexpr std::size_t COLLECT_LIMIT = std::size_t{1} << 24;

struct search_options {
  int threads = 1;  // at least 1
  std::size_t collect_limit = COLLECT_LIMIT;
  // Called now and then, on the calling thread, with the share done, from 0 to 1, of the work
  // before the count is known; a search of few items may never call it.
  std::function<void(double)> progress = {};
};

}  // namespace balance
