#include "search/nearest_total.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <optional>
#include <vector>

#include "common/parallel_chunks.h"
#include "common/thread_memory.h"
#include "search/exact_totals.h"
#include "search/pair_bands.h"

namespace balance {

namespace {

constexpr scaled_mass NONE = std::numeric_limits<scaled_mass>::max();

scaled_mass distance(scaled_mass a, scaled_mass b) { return a > b ? a - b : b - a; }

scaled_mass nearest_directly(std::span<const scaled_mass> items, scaled_mass target) {
  const std::size_t size = std::size_t{1} << items.size();
  std::vector<scaled_mass> totals(size);
  totals[0] = 0;
  scaled_mass best = NONE;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::size_t half = std::size_t{1} << i;
    for (std::size_t s = 0; s < half; ++s) {
      totals[half + s] = totals[s] + items[i];
      best = std::min(best, distance(totals[half + s], target));
    }
  }
  return best;
}

constexpr std::size_t NO_SKIP = std::numeric_limits<std::size_t>::max();

// The nearest to target of the sums x[i] + y[j] of two increasing lists, leaving out x[skip_x]
// and y[skip_y]: the low list rising and the high one falling, as the classic sweep goes.
scaled_mass nearest_of_sums(std::span<const scaled_mass> x, std::span<const scaled_mass> y,
                            scaled_mass target, std::size_t skip_x, std::size_t skip_y) {
  scaled_mass best = NONE;
  std::size_t i = 0;
  std::size_t j = y.size();
  while (i < x.size() && j > 0) {
    if (i == skip_x) {
      ++i;
    } else if (j - 1 == skip_y) {
      --j;
    } else {
      const scaled_mass sum = x[i] + y[j - 1];
      best = std::min(best, distance(sum, target));
      if (sum < target) {
        ++i;
      } else {
        --j;
      }
    }
  }
  return best;
}

// The same for two increasing lists with nothing left out, fast: most steps of the sweep go
// either way at random, so the steps take no branch, and the low list is cut into shares swept
// side by side, each from the high total at or above its first one's complement, so that the
// steps of one share need not wait for another's.
scaled_mass nearest_in_sweep(std::span<const scaled_mass> low, std::span<const scaled_mass> high,
                             scaled_mass target) {
  constexpr std::size_t SHARES = 4;
  if (low.empty() || high.empty()) return NONE;
  struct share {
    std::size_t i;
    std::size_t end;
    std::ptrdiff_t j;
  };
  const auto last = static_cast<std::ptrdiff_t>(high.size()) - 1;
  share shares[SHARES];
  for (std::size_t s = 0; s < SHARES; ++s) {
    share& mine = shares[s];
    mine.i = low.size() * s / SHARES;
    mine.end = low.size() * (s + 1) / SHARES;
    const scaled_mass first = mine.i < mine.end ? low[mine.i] : 0;
    const auto above = std::partition_point(high.begin(), high.end(),
                                            [&](scaled_mass h) { return first + h < target; });
    mine.j = std::min<std::ptrdiff_t>(above - high.begin(), last);
  }
  scaled_mass best = NONE;
  const auto step = [&](share& mine) {
    const scaled_mass from_target = low[mine.i] + high[static_cast<std::size_t>(mine.j)] - target;
    best = std::min(best, from_target < 0 ? -from_target : from_target);
    const std::size_t rise = from_target < 0 ? 1 : 0;
    mine.i += rise;
    mine.j -= static_cast<std::ptrdiff_t>(1 - rise);
  };
  const auto going = [](const share& mine) { return mine.i < mine.end && mine.j >= 0; };
  while (going(shares[0]) && going(shares[1]) && going(shares[2]) && going(shares[3])) {
    for (share& mine : shares) step(mine);
  }
  for (share& mine : shares) {
    while (going(mine)) step(mine);
  }
  return best;
}

// Planned pairs of both sides in a band: its lists stay within a core's cache.
constexpr std::uint64_t PLANNED_PAIRS = std::uint64_t{1} << 16;
// Runs of consecutive bands handed to threads, per thread: enough to even out their shares.
constexpr std::size_t CHUNKS_PER_THREAD = 16;

// The subsets with a non-empty low half, against every high half. For each band [from, to) of low
// pair totals, its low pairs are swept against the high pairs whose complement target - total
// lies in the band, and against the nearest high pair below and above those: the nearest high
// pair to any low one in the band is among them, so each low pair meets its nearest partner, and
// the smallest distance of all bands is the answer.
class band_sweep {
 public:
  band_sweep(const run_pairs& high, scaled_mass target, bool skip_empty)
      : high_(high), target_(target), skip_empty_(skip_empty) {}

  // Lowers best to the nearest distance of the band's subsets, where it is nearer.
  void operator()(band_lists<scaled_mass>& lists, scaled_mass from, scaled_mass to,
                  scaled_mass& best) const {
    std::span<scaled_mass> low = lists.side();
    if (skip_empty_ && from <= 0 && 0 < to) low = without_one_zero(low);
    if (low.empty()) return;
    best = std::min(best, nearest_in_sweep(low, lists.other(0), target_));
    // A high pair below the band's completes every low pair to less than the target, by at least
    // to - low.back(); one above them to more, by at least low.front() - from + 1. So the highest
    // low pair meets the nearest below, the lowest the nearest above, when that can be nearer.
    if (to - low.back() < best) {
      if (const std::optional<scaled_mass> below = high_.highest_before(lists.other_begin(0)))
        best = std::min(best, target_ - (low.back() + *below));
    }
    if (low.front() - from + 1 < best) {
      if (const std::optional<scaled_mass> above = high_.lowest_from(lists.other_end(0)))
        best = std::min(best, low.front() + *above - target_);
    }
  }

 private:
  // The band's sorted totals without the one of the pair that stands for the empty low half alone.
  static std::span<scaled_mass> without_one_zero(std::span<scaled_mass> totals) {
    const auto zero = std::lower_bound(totals.begin(), totals.end(), scaled_mass{0});
    assert(zero != totals.end() && *zero == 0);
    std::copy_backward(totals.begin(), zero, zero + 1);
    return totals.subspan(1);
  }

  const run_pairs& high_;
  scaled_mass target_;
  bool skip_empty_;
};

// One thread's lists and its nearest distance so far, on cache lines of its own.
struct alignas(64) worker {
  std::optional<band_lists<scaled_mass>> lists;
  scaled_mass best = NONE;
};

// Whether the group of the empty subset of a run holds it alone.
bool empty_alone(const grouped_subsets& run) { return run.size_of(run.empty_group) == 1; }

// Subsets whose low half is the empty one alone: the high pairs nearest to the target, the empty
// high half alone left out.
scaled_mass nearest_of_high_half(const grouped_subsets& first, const grouped_subsets& second,
                                 scaled_mass target) {
  if (!empty_alone(first) || !empty_alone(second))
    return nearest_of_sums(first.totals, second.totals, target, NO_SKIP, NO_SKIP);
  const std::size_t empty = first.empty_group;
  return std::min(nearest_of_sums(first.totals, second.totals, target, empty, NO_SKIP),
                  nearest_of_sums(std::span(first.totals).subspan(empty, 1), second.totals, target,
                                  NO_SKIP, second.empty_group));
}

}  // namespace

scaled_mass nearest_total_distance(std::span<const scaled_mass> items, scaled_mass target,
                                   int threads, const std::function<void(double)>& progress) {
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
  const run_pairs low(runs[0], runs[1]);
  const run_pairs high(runs[2], runs[3]);
  const bool low_empty_alone = empty_alone(runs[0]) && empty_alone(runs[1]);
  const band_sweep sweep(high, target, low_empty_alone);
  const std::span<const scaled_mass> targets(&target, 1);
  const std::vector<scaled_mass> cuts = band_cuts(low, high, targets, PLANNED_PAIRS);
  const std::size_t bands = cuts.size() - 1;

  const int workers =
      threads_within_memory(threads, band_lists<scaled_mass>::bytes_needed(low, high, 1));
  const std::size_t chunks = std::min(bands, CHUNKS_PER_THREAD * static_cast<std::size_t>(workers));
  std::vector<worker> work(static_cast<std::size_t>(workers));
  run_chunks(
      workers, chunks,
      [&](int w, std::size_t chunk) {
        worker& mine = work[static_cast<std::size_t>(w)];
        if (!mine.lists) mine.lists.emplace(low, high, targets);
        const std::size_t first = bands * chunk / chunks;
        const std::size_t last = bands * (chunk + 1) / chunks;
        sweep_bands(*mine.lists, std::span(cuts).subspan(first, last - first + 1),
                    [&](band_lists<scaled_mass>& lists, scaled_mass from, scaled_mass to) {
                      sweep(lists, from, to, mine.best);
                    });
      },
      [&](std::size_t done) {
        if (progress) progress(static_cast<double>(done) / static_cast<double>(chunks));
      });
  scaled_mass best = low_empty_alone ? nearest_of_high_half(runs[2], runs[3], target) : NONE;
  for (const worker& mine : work) best = std::min(best, mine.best);
  return best;
}

}  // namespace balance
