#include "search/nearest_total.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <optional>
#include <vector>

#include "search/exact_totals.h"
#include "search/pair_stream.h"

namespace balance {

namespace {

scaled_mass distance(scaled_mass a, scaled_mass b) { return a > b ? a - b : b - a; }

scaled_mass nearest_directly(std::span<const scaled_mass> items, scaled_mass target) {
  const std::size_t size = std::size_t{1} << items.size();
  std::vector<scaled_mass> totals(size);
  totals[0] = 0;
  scaled_mass best = std::numeric_limits<scaled_mass>::max();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::size_t half = std::size_t{1} << i;
    for (std::size_t s = 0; s < half; ++s) {
      totals[half + s] = totals[s] + items[i];
      best = std::min(best, distance(totals[half + s], target));
    }
  }
  return best;
}

// The pairs of one half, without the pair that stands for its empty subset alone.
class nonempty_pairs {
 public:
  nonempty_pairs(const grouped_subsets& low, const grouped_subsets& high, bool increasing)
      : low_(low), high_(high), stream_(low, high, increasing) {}

  std::optional<pair_stream::pair> next() {
    while (!stream_.done()) {
      const pair_stream::pair pair = stream_.pop();
      ++taken_;
      if (!is_empty_alone(pair)) return pair;
    }
    return std::nullopt;
  }
  std::uint64_t taken() const { return taken_; }

 private:
  bool is_empty_alone(const pair_stream::pair& pair) const {
    return pair.low == low_.empty_group && pair.high == high_.empty_group &&
           low_.size_of(pair.low) == 1 && high_.size_of(pair.high) == 1;
  }

  const grouped_subsets& low_;
  const grouped_subsets& high_;
  pair_stream stream_;
  std::uint64_t taken_ = 0;
};

}  // namespace

scaled_mass nearest_total_distance(std::span<const scaled_mass> items, scaled_mass target,
                                   const std::function<void(double)>& progress) {
  assert(!items.empty() && items.size() <= 64);
  if (items.size() <= static_cast<std::size_t>(DIRECT_ITEM_LIMIT))
    return nearest_directly(items, target);
  const std::size_t n = items.size();
  grouped_subsets runs[4];
  for (std::size_t q = 0, at = 0; q < 4; ++q) {
    const std::size_t count = (n + q) / 4;
    runs[q] = group_subsets(items.subspan(at, count));
    at += count;
  }
  constexpr scaled_mass NONE = std::numeric_limits<scaled_mass>::max();
  // Subsets with a non-empty low half, against every high half: the classic sweep of two sorted
  // lists, the low totals rising and the high ones falling.
  nonempty_pairs low(runs[0], runs[1], true);
  pair_stream high(runs[2], runs[3], false);
  // Subsets whose low half is empty: the high totals nearest to the target, which the sweep
  // passes on its way down.
  nonempty_pairs high_alone(runs[2], runs[3], false);
  scaled_mass best = NONE;
  const std::uint64_t low_pairs = std::uint64_t{runs[0].groups()} * runs[1].groups();
  std::optional<pair_stream::pair> a = low.next();
  while (a && !high.done()) {
    const scaled_mass total = a->total + high.total();
    best = std::min(best, distance(total, target));
    if (total > target) {
      high.pop();
    } else {
      a = low.next();
      if (progress && (low.taken() & 0xFFFF) == 0)
        progress(static_cast<double>(low.taken()) / static_cast<double>(low_pairs));
    }
  }
  for (std::optional<pair_stream::pair> b = high_alone.next(); b; b = high_alone.next()) {
    best = std::min(best, distance(b->total, target));
    if (b->total < target) break;
  }
  return best;
}

}  // namespace balance
