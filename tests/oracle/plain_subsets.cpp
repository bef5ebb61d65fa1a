#include "oracle/plain_subsets.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <limits>

namespace balance {

namespace {

fixed_mass half_of(const fixed_masses& masses, int n) {
  fixed_mass sum = 0;
  for (int k = 1; k <= n; ++k) sum += masses[static_cast<std::size_t>(k)];
  return sum / 2;
}

fixed_mass distance(fixed_mass a, fixed_mass b) { return a > b ? a - b : b - a; }

// The totals of every subset of items first..first + count - 1, indexed by subset.
std::vector<fixed_mass> totals_of(const fixed_masses& masses, int first, int count) {
  std::vector<fixed_mass> totals(std::size_t{1} << count, 0);
  for (std::size_t s = 1; s < totals.size(); ++s) {
    const int lowest = std::countr_zero(s);
    totals[s] = totals[s & (s - 1)] + masses[static_cast<std::size_t>(first + lowest)];
  }
  return totals;
}

}  // namespace

plain_subsets plain_subsets_by_visits(const fixed_masses& masses, int n, std::size_t keep) {
  assert(n >= 0 && n <= 24);
  plain_subsets found;
  const fixed_mass half = half_of(masses, n);
  found.below = found.above = half;
  const std::vector<fixed_mass> totals = totals_of(masses, 1, n);
  fixed_mass best = std::numeric_limits<fixed_mass>::max();
  for (std::size_t c = 1; c < totals.size(); ++c) best = std::min(best, distance(totals[c], half));
  if (n == 0) return found;
  found.below = half - best;
  found.above = half + best;
  for (std::size_t c = 1; c < totals.size(); ++c) {
    if (distance(totals[c], half) != best) continue;
    ++found.count;
    if (found.first.size() < keep) found.first.emplace_back(c, totals[c]);
  }
  return found;
}

plain_subsets plain_subsets_by_halves(const fixed_masses& masses, int n, std::size_t keep) {
  assert(n >= 0 && n <= 50);
  plain_subsets found;
  const fixed_mass half = half_of(masses, n);
  found.below = found.above = half;
  if (n == 0) return found;
  const int a = n / 2;
  const std::vector<fixed_mass> high = totals_of(masses, a + 1, n - a);
  // The lower half's subsets by total, then by subset.
  std::vector<std::pair<fixed_mass, std::uint64_t>> low;
  {
    const std::vector<fixed_mass> totals = totals_of(masses, 1, a);
    low.reserve(totals.size());
    for (std::size_t l = 0; l < totals.size(); ++l) low.emplace_back(totals[l], l);
    std::sort(low.begin(), low.end());
  }
  // The best difference: for each upper subset, the lower totals on either side of what it lacks;
  // the empty subset, first among those of total 0, is passed over when the upper one is empty.
  fixed_mass best = std::numeric_limits<fixed_mass>::max();
  for (std::size_t h = 0; h < high.size(); ++h) {
    const fixed_mass wanted = half - high[h];
    auto at = std::lower_bound(low.begin(), low.end(), std::pair{wanted, std::uint64_t{0}});
    for (auto it = at; it != low.end(); ++it) {
      if (h == 0 && it->second == 0) continue;
      best = std::min(best, distance(it->first, wanted));
      break;
    }
    for (auto it = at; it != low.begin();) {
      --it;
      if (h == 0 && it->second == 0) continue;
      best = std::min(best, distance(it->first, wanted));
      break;
    }
  }
  found.below = half - best;
  found.above = half + best;
  // In increasing counter order: upper subsets in increasing h, and for each the lower subsets
  // of either wanted total in increasing l.
  std::vector<std::pair<std::uint64_t, fixed_mass>> lows;
  for (std::size_t h = 0; h < high.size(); ++h) {
    lows.clear();
    for (const fixed_mass total : {found.below, found.above}) {
      const auto [begin, end] =
          std::equal_range(low.begin(), low.end(), std::pair{total - high[h], std::uint64_t{0}},
                           [](const auto& x, const auto& y) { return x.first < y.first; });
      // The empty subset, first of its run, counts only with a non-empty upper subset.
      const auto from = h == 0 && begin != end && begin->second == 0 ? begin + 1 : begin;
      found.count += static_cast<std::size_t>(end - from);
      if (found.first.size() < keep) {
        for (auto it = from; it != end; ++it) lows.emplace_back(it->second, total);
      }
      if (found.below == found.above) break;
    }
    std::sort(lows.begin(), lows.end());
    for (const auto& [l, total] : lows) {
      if (found.first.size() == keep) break;
      found.first.emplace_back((wide_subset{h} << a) | l, total);
    }
  }
  return found;
}

}  // namespace balance
