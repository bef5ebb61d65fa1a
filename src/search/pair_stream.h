// The pairs of groups of two runs of items (grouped_subsets.h) in order of their total, made one
// at a time by a heap that holds one pair for each group of the second run: every pair of two lists
// of 2^k totals in order, in memory for 2^k.
#pragma once

#include <cstdint>
#include <queue>
#include <vector>

#include "search/grouped_subsets.h"

namespace balance {

// The pairs (low, high) of a group of the low run and a group of the high run, by total, in
// increasing or decreasing order.
class pair_stream {
 public:
  struct pair {
    scaled_mass total;
    std::uint32_t low;
    std::uint32_t high;
  };

  pair_stream(const grouped_subsets& low, const grouped_subsets& high, bool increasing)
      : low_(low), high_(high), increasing_(increasing), heap_(order{increasing}) {
    if (low.groups() == 0) return;
    const auto first_low = static_cast<std::uint32_t>(increasing ? 0 : low.groups() - 1);
    for (std::uint32_t h = 0; h < high.groups(); ++h)
      heap_.push({low.totals[first_low] + high.totals[h], first_low, h});
  }

  bool done() const { return heap_.empty(); }
  scaled_mass total() const { return heap_.top().total; }

  // Takes every pair of the next total.
  void take_run(std::vector<pair>& run) {
    run.clear();
    const scaled_mass total = heap_.top().total;
    while (!heap_.empty() && heap_.top().total == total) run.push_back(pop());
  }

  // Takes the next pair.
  pair pop() {
    const pair next = heap_.top();
    heap_.pop();
    const bool more = increasing_ ? next.low + 1 < low_.groups() : next.low > 0;
    if (more) {
      const std::uint32_t low = increasing_ ? next.low + 1 : next.low - 1;
      heap_.push({low_.totals[low] + high_.totals[next.high], low, next.high});
    }
    return next;
  }

 private:
  // Puts the next pair on top of the heap.
  struct order {
    bool increasing;
    bool operator()(const pair& a, const pair& b) const {
      return increasing ? a.total > b.total : a.total < b.total;
    }
  };

  const grouped_subsets& low_;
  const grouped_subsets& high_;
  bool increasing_;
  std::priority_queue<pair, std::vector<pair>, order> heap_;
};

}  // namespace balance
