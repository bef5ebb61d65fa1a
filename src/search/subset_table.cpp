// How the table search works. The masses are divided by their greatest common divisor g; the
// items are then whole numbers w_1..w_n whose magnitudes add up to the span S. A subset's total
// is L + u, where L is the sum of the negative items and u lies in 0..S: flipping the negative
// items in and out turns the subsets of w into those of |w| one to one, so every table below is
// built from the magnitudes, and each is symmetric (a subset and its complement), so only its
// lower half is stored.
//
// 1. The best difference: one bitset of the totals that items 1..n reach, built item by item
//    (shift and or), read outward from the half-sum. The empty subset reaches total 0; a
//    non-empty one does exactly when some item k completes a total of -w_k of items 1..k - 1,
//    which the build checks as it passes each item.
// 2. The count: the items are split in two halves of at most 50, and each half gets a table of
//    how many of its subsets have each total (64-bit counters: at most 2^50 each). The subsets of
//    all the items at total T number the sum, over the low half's totals x, of count_low(x) times
//    count_high(T - x): one 128-bit sum of products for each optimal total, exact up to 2^100.
//    The tables are freed before the walk.
// 3. The walk, in counter order: bitset j holds the totals that items 1..j reach. A depth-first
//    descent from item n down, bit 0 before bit 1, carries what items 1..k still have to make up
//    for each optimal total, and enters a branch only when bitset k - 1 says that it can be made
//    up. Each branch entered holds an optimal subset, so the first N cost N * n steps, and they
//    come in increasing counter value, both totals at once. The lowest 16 items are a list of
//    their subsets sorted by total and subset: there the completions of each total are one run,
//    and the two runs merged by subset keep the order.
// Memory: the two count tables, 4 bytes per unit of span; the bitsets, S / 16 bytes each at most
// for n of them; never both at once. At the span limit and 100 items, some 400 and 640 MB.
#include "search/subset_table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "common/parallel_chunks.h"
#include "platform/large_memory.h"

namespace balance {

namespace {

using scaled_total = std::int64_t;

// The items in units of their greatest common divisor, 1-based as the masses are.
struct scaled_items {
  fixed_mass divisor = 1;  // 1 when every mass is 0
  std::vector<scaled_total> items;
};

scaled_items scale(const fixed_masses& masses, int n) {
  scaled_items scaled;
  const fixed_mass divisor = mass_divisor(masses, n);
  scaled.divisor = divisor == 0 ? 1 : divisor;
  scaled.items.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int k = 1; k <= n; ++k) {
    scaled.items[static_cast<std::size_t>(k)] =
        masses[static_cast<std::size_t>(k)] / scaled.divisor;
  }
  return scaled;
}

std::uint64_t magnitude(scaled_total item) {
  return static_cast<std::uint64_t>(item < 0 ? -item : item);
}

scaled_total ceil_div(scaled_total a, scaled_total b) { return -floor_div(-a, b); }

// to[i] += from[i] for i < size; the two never overlap, so the loop runs on vectors.
void add_counts(std::uint64_t* __restrict to, const std::uint64_t* __restrict from,
                std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) to[i] += from[i];
}

// How many subsets of some magnitudes have each total from 0 to their sum, the empty one
// included: count(u) = count(span - u), so counts for u up to span / 2 are kept.
class symmetric_counts {
 public:
  // Room for magnitudes adding up to final_span.
  explicit symmetric_counts(std::uint64_t final_span) : half_(final_span / 2 + 1) { half_[0] = 1; }

  // Each count gains the one a magnitudes lower; the new counts above the old middle come from
  // the old ones by symmetry. Written from the top down, each count is read before it changes.
  void add(std::uint64_t a) {
    std::uint64_t* const h = half_.data();
    const std::uint64_t s = span_;
    const std::uint64_t middle = s / 2;
    span_ += a;
    if (a == 0) {
      for (std::uint64_t u = 0; u <= middle; ++u) h[u] *= 2;
      return;
    }
    for (std::uint64_t u = span_ / 2; u > middle; --u) {
      std::uint64_t count = u <= s ? h[s - u] : 0;
      if (u >= a) count += h[u - a];
      h[u] = count;
    }
    for (std::uint64_t high = middle + 1; high > a;) {
      const std::uint64_t low = std::max(a, high - std::min(a, high));
      add_counts(h + low, h + low - a, high - low);
      high = low;
    }
  }

  std::uint64_t span() const { return span_; }

  // The subsets of total u; 0 past the span.
  std::uint64_t at(std::uint64_t u) const {
    if (u > span_) return 0;
    return half_[std::min(u, span_ - u)];
  }

 private:
  large_vector<std::uint64_t> half_;
  std::uint64_t span_ = 0;
};

// Bits 0..size - 1, all clear, with room for a shift and or.
class bit_row {
 public:
  explicit bit_row(std::uint64_t size) : words_(size / 64 + 1) {
    std::fill(words_.begin(), words_.end(), 0);
  }

  void set(std::uint64_t u) { words_[u / 64] |= std::uint64_t{1} << (u % 64); }
  bool test(std::uint64_t u) const { return (words_[u / 64] >> (u % 64)) & 1U; }
  const std::uint64_t* data() const { return words_.data(); }

  // Bits |= bits << a, for bits 0..top once shifted; done from the top word down, so that each
  // word is read before it changes.
  void or_shifted(std::uint64_t a, std::uint64_t top) {
    std::uint64_t* const w = words_.data();
    const std::uint64_t q = a / 64;
    const unsigned r = static_cast<unsigned>(a % 64);
    for (std::uint64_t i = top / 64 + 1; i-- > q;) {
      std::uint64_t moved = w[i - q] << r;
      if (r != 0 && i > q) moved |= w[i - q - 1] >> (64 - r);
      w[i] |= moved;
    }
  }

  // The highest set bit at or below u, or the lowest at or above it, within 0..size - 1.
  std::optional<std::uint64_t> highest_at_most(std::uint64_t u) const {
    for (std::uint64_t i = u / 64 + 1; i-- > 0;) {
      std::uint64_t word = words_[i];
      if (i == u / 64 && u % 64 != 63) word &= (std::uint64_t{2} << (u % 64)) - 1;
      if (word != 0) return i * 64 + 63 - static_cast<std::uint64_t>(std::countl_zero(word));
    }
    return std::nullopt;
  }
  std::optional<std::uint64_t> lowest_at_least(std::uint64_t u) const {
    for (std::uint64_t i = u / 64; i < words_.size(); ++i) {
      std::uint64_t word = words_[i];
      if (i == u / 64) word &= ~std::uint64_t{0} << (u % 64);
      if (word != 0) return i * 64 + static_cast<std::uint64_t>(std::countr_zero(word));
    }
    return std::nullopt;
  }

 private:
  large_vector<std::uint64_t> words_;
};

// Sums of the negative items and of the magnitudes, of items 1..j for each j.
struct prefix_sums {
  std::vector<scaled_total> lowest;  // L_j
  std::vector<std::uint64_t> span;   // S_j

  explicit prefix_sums(const scaled_items& scaled) {
    const std::size_t n = scaled.items.size() - 1;
    lowest.assign(n + 1, 0);
    span.assign(n + 1, 0);
    for (std::size_t k = 1; k <= n; ++k) {
      const scaled_total item = scaled.items[k];
      lowest[k] = lowest[k - 1] + (item < 0 ? item : 0);
      span[k] = span[k - 1] + magnitude(item);
    }
  }
};

// What the first pass finds: the totals that all the items reach, and for each j whether a
// non-empty subset of items 1..j has total 0.
struct reach_of_all {
  std::optional<bit_row> totals;  // bit u: total L_n + u
  std::vector<char> zero_nonempty;
};

reach_of_all reach_all(const scaled_items& scaled, const prefix_sums& sums) {
  const std::size_t n = scaled.items.size() - 1;
  reach_of_all reach;
  reach.totals.emplace(sums.span[n] + 1);
  bit_row& row = *reach.totals;
  row.set(0);
  reach.zero_nonempty.assign(n + 1, 0);
  for (std::size_t k = 1; k <= n; ++k) {
    const scaled_total item = scaled.items[k];
    const scaled_total u = -item - sums.lowest[k - 1];
    const bool completes = u >= 0 && static_cast<std::uint64_t>(u) <= sums.span[k - 1] &&
                           row.test(static_cast<std::uint64_t>(u));
    reach.zero_nonempty[k] = reach.zero_nonempty[k - 1] || completes;
    row.or_shifted(magnitude(item), sums.span[k]);
  }
  return reach;
}

// The best difference from half, over the totals of non-empty subsets.
fixed_mass best_difference(const reach_of_all& reach, const prefix_sums& sums, fixed_mass half,
                           fixed_mass g) {
  const std::size_t n = sums.span.size() - 1;
  const scaled_total lowest = sums.lowest[n];
  const auto span = static_cast<scaled_total>(sums.span[n]);
  const bit_row& row = *reach.totals;
  const bool zero_ok = reach.zero_nonempty[n] != 0;
  std::optional<fixed_mass> best;
  const auto offer = [&](scaled_total total) {
    const fixed_mass d = std::llabs(half - total * g);
    if (!best || d < *best) best = d;
  };
  // Below the half-sum: the highest total, passing over 0 when only the empty subset has it.
  for (scaled_total u = std::min(floor_div(half, g) - lowest, span); u >= 0;) {
    const std::optional<std::uint64_t> found = row.highest_at_most(static_cast<std::uint64_t>(u));
    if (!found) break;
    const scaled_total total = lowest + static_cast<scaled_total>(*found);
    if (total != 0 || zero_ok) {
      offer(total);
      break;
    }
    u = static_cast<scaled_total>(*found) - 1;
  }
  for (scaled_total u = std::max(ceil_div(half, g) - lowest, scaled_total{0}); u <= span;) {
    const std::optional<std::uint64_t> found = row.lowest_at_least(static_cast<std::uint64_t>(u));
    if (!found || static_cast<scaled_total>(*found) > span) break;
    const scaled_total total = lowest + static_cast<scaled_total>(*found);
    if (total != 0 || zero_ok) {
      offer(total);
      break;
    }
    u = static_cast<scaled_total>(*found) + 1;
  }
  assert(best);  // n >= 1: the whole set is a non-empty subset
  return *best;
}

// The optimal totals that a subset can have (multiples of the divisor), the lower one first.
struct target_totals {
  std::array<scaled_total, 2> scaled{};
  std::array<fixed_mass, 2> fixed{};
  std::array<wide_count, 2> count{};
  int size = 0;
};

target_totals targets_at(fixed_mass half, fixed_mass d, fixed_mass g) {
  target_totals targets;
  for (const fixed_mass total : {half - d, half + d}) {
    if (total % g != 0 || (targets.size == 1 && targets.fixed[0] == total)) continue;
    targets.fixed[static_cast<std::size_t>(targets.size)] = total;
    targets.scaled[static_cast<std::size_t>(targets.size)] = total / g;
    ++targets.size;
  }
  return targets;
}

// The subsets of the two halves' magnitudes at total u of the two together.
wide_count subsets_at(const symmetric_counts& low, const symmetric_counts& high, scaled_total u) {
  if (u < 0) return 0;
  const auto total = static_cast<std::uint64_t>(u);
  if (total > low.span() + high.span()) return 0;
  const std::uint64_t first = total > high.span() ? total - high.span() : 0;
  const std::uint64_t last = std::min(low.span(), total);
  wide_count sum = 0;
  for (std::uint64_t x = first; x <= last; ++x) {
    sum += static_cast<wide_count>(low.at(x)) * high.at(total - x);
  }
  return sum;
}

// Counts the subsets at each target (the empty one left out), by the two halves' tables.
void count_targets(const scaled_items& scaled, const prefix_sums& sums, target_totals& targets,
                   const search_options& options) {
  const std::size_t n = scaled.items.size() - 1;
  const std::size_t low_count = n / 2;
  std::array<std::vector<std::uint64_t>, 2> magnitudes;
  for (std::size_t k = 1; k <= n; ++k) {
    magnitudes[k <= low_count ? 0 : 1].push_back(magnitude(scaled.items[k]));
  }
  // In increasing magnitude, the tables grow as slowly as they can.
  double work = 0.0;
  for (std::vector<std::uint64_t>& half : magnitudes) {
    std::sort(half.begin(), half.end());
    std::uint64_t span = 0;
    for (const std::uint64_t a : half) work += static_cast<double>(span += a) + 1.0;
  }
  const std::uint64_t low_span = sums.span[low_count];
  std::array<std::optional<symmetric_counts>, 2> tables;
  std::atomic<std::uint64_t> done{0};
  run_chunks(
      std::min(options.threads, 2), 2,
      [&](int worker, std::size_t half) {
        tables[half].emplace(half == 0 ? low_span : sums.span[n] - low_span);
        for (const std::uint64_t a : magnitudes[half]) {
          tables[half]->add(a);
          done += tables[half]->span() + 1;
          if (worker == 0 && options.progress) {
            options.progress(std::min(1.0, static_cast<double>(done.load()) / work));
          }
        }
      },
      [](std::size_t) {});
  for (int t = 0; t < targets.size; ++t) {
    const auto i = static_cast<std::size_t>(t);
    targets.count[i] = subsets_at(*tables[0], *tables[1], targets.scaled[i] - sums.lowest[n]);
    if (targets.scaled[i] == 0) --targets.count[i];
  }
}

// Bitset j for j = 0..n - 1: the totals that items 1..j reach, bit u for total L_j + u, kept up to
// u = S_j / 2 (the rest by symmetry).
class prefix_reach {
 public:
  prefix_reach(const scaled_items& scaled, const prefix_sums& sums) : sums_(sums) {
    const std::size_t n = scaled.items.size() - 1;
    offset_.assign(n + 1, 0);
    for (std::size_t j = 0; j < n; ++j) offset_[j + 1] = offset_[j] + sums.span[j] / 2 / 64 + 1;
    words_ = large_vector<std::uint64_t>(offset_[n]);
    bit_row row(n == 0 ? 1 : sums.span[n - 1] + 1);
    row.set(0);
    for (std::size_t j = 0; j < n; ++j) {
      if (j > 0) row.or_shifted(magnitude(scaled.items[j]), sums.span[j]);
      std::copy(row.data(), row.data() + (offset_[j + 1] - offset_[j]), words_.data() + offset_[j]);
    }
  }

  // Whether items 1..j have a subset of total total (the empty one included).
  bool reaches(std::size_t j, scaled_total total) const {
    const scaled_total u = total - sums_.lowest[j];
    if (u < 0 || static_cast<std::uint64_t>(u) > sums_.span[j]) return false;
    const std::uint64_t bit = std::min(static_cast<std::uint64_t>(u), sums_.span[j] - u);
    return (words_[offset_[j] + bit / 64] >> (bit % 64)) & 1U;
  }

 private:
  const prefix_sums& sums_;
  std::vector<std::uint64_t> offset_;  // the first word of each bitset
  large_vector<std::uint64_t> words_;
};

// The subsets of the lowest items (1..b), sorted by total and then by subset: where the descent
// reaches item b, the completions of each optimal total are one run of them, in increasing
// subset, found at once instead of by b more levels of bitsets far apart in memory.
class low_subsets {
 public:
  static constexpr std::size_t ITEMS = 16;

  low_subsets(const scaled_items& scaled, std::size_t items) : items_(items) {
    std::vector<scaled_total> totals(std::size_t{1} << items, 0);
    entries_.resize(totals.size());
    for (std::size_t s = 0; s < totals.size(); ++s) {
      if (s != 0) totals[s] = totals[s & (s - 1)] + scaled.items[1 + std::countr_zero(s)];
      entries_[s] = {totals[s], static_cast<std::uint32_t>(s)};
    }
    std::sort(entries_.begin(), entries_.end());
  }

  std::size_t items() const { return items_; }

  // The subsets of total total, in increasing subset; the empty one among them comes first.
  std::pair<const std::pair<scaled_total, std::uint32_t>*,
            const std::pair<scaled_total, std::uint32_t>*>
  of_total(scaled_total total) const {
    const auto [begin, end] =
        std::equal_range(entries_.begin(), entries_.end(), std::pair{total, std::uint32_t{0}},
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    return {entries_.data() + (begin - entries_.begin()),
            entries_.data() + (end - entries_.begin())};
  }

 private:
  std::size_t items_;
  std::vector<std::pair<scaled_total, std::uint32_t>> entries_;
};

// The descent of the walk. rest[t]: what items 1..k must still make up for target t, for the
// targets in alive (bit t); chosen: the items above k taken.
class counter_order_walk {
 public:
  counter_order_walk(const scaled_items& scaled, const prefix_reach& reach, const low_subsets& low,
                     const std::vector<char>& zero_nonempty, const target_totals& targets,
                     const std::function<bool(wide_subset, fixed_mass)>& sink)
      : scaled_(scaled),
        reach_(reach),
        low_(low),
        zero_nonempty_(zero_nonempty),
        targets_(targets),
        sink_(sink) {}

  void run(std::size_t n) {
    unsigned alive = 0;
    for (int t = 0; t < targets_.size; ++t) {
      if (targets_.count[static_cast<std::size_t>(t)] > 0) alive |= 1U << t;
    }
    if (alive != 0) descend(n, targets_.scaled, alive, false, 0);
  }

 private:
  // False once the sink has had enough.
  bool descend(std::size_t k, const std::array<scaled_total, 2>& rest, unsigned alive,
               bool nonempty, wide_subset chosen) {
    if (k == low_.items()) return hand_over_low(rest, alive, nonempty, chosen);
    // Without item k: items 1..k - 1 make up the rest, with a non-empty subset if nothing is
    // taken yet and the rest is 0.
    unsigned without = 0;
    for (int t = 0; t < 2; ++t) {
      const scaled_total r = rest[static_cast<std::size_t>(t)];
      if ((alive >> t & 1U) != 0 && reach_.reaches(k - 1, r) &&
          (nonempty || r != 0 || zero_nonempty_[k - 1] != 0)) {
        without |= 1U << t;
      }
    }
    if (without != 0 && !descend(k - 1, rest, without, nonempty, chosen)) return false;
    const scaled_total item = scaled_.items[k];
    const std::array<scaled_total, 2> less{rest[0] - item, rest[1] - item};
    unsigned with = 0;
    for (int t = 0; t < 2; ++t) {
      if ((alive >> t & 1U) != 0 && reach_.reaches(k - 1, less[static_cast<std::size_t>(t)]))
        with |= 1U << t;
    }
    return with == 0 || descend(k - 1, less, with, true, chosen | (wide_subset{1} << (k - 1)));
  }

  // The completions by the lowest items of both targets, merged in increasing subset.
  bool hand_over_low(const std::array<scaled_total, 2>& rest, unsigned alive, bool nonempty,
                     wide_subset chosen) {
    using entry = std::pair<scaled_total, std::uint32_t>;
    std::array<const entry*, 2> at{};
    std::array<const entry*, 2> end{};
    for (std::size_t t = 0; t < 2; ++t) {
      if ((alive >> t & 1U) == 0) continue;
      std::tie(at[t], end[t]) = low_.of_total(rest[t]);
      if (!nonempty && at[t] != end[t] && at[t]->second == 0) ++at[t];
    }
    while (at[0] != end[0] || at[1] != end[1]) {
      const std::size_t t =
          at[1] == end[1] || (at[0] != end[0] && at[0]->second < at[1]->second) ? 0 : 1;
      if (!sink_(chosen | at[t]->second, targets_.fixed[t])) return false;
      ++at[t];
    }
    return true;
  }

  const scaled_items& scaled_;
  const prefix_reach& reach_;
  const low_subsets& low_;
  const std::vector<char>& zero_nonempty_;
  const target_totals& targets_;
  const std::function<bool(wide_subset, fixed_mass)>& sink_;
};

}  // namespace

std::uint64_t table_span(const fixed_masses& masses, int n) {
  const fixed_mass divisor = mass_divisor(masses, n);
  std::uint64_t sum = 0;
  if (divisor == 0) return 0;
  for (int k = 1; k <= n; ++k) {
    const fixed_mass mass = masses[static_cast<std::size_t>(k)];
    sum += static_cast<std::uint64_t>((mass < 0 ? -mass : mass) / divisor);
  }
  return sum;
}

status find_optimal_subsets_by_table(const fixed_masses& masses, int n,
                                     const search_options& options,
                                     const std::function<status(const table_count&)>& approve,
                                     const std::function<bool(wide_subset, fixed_mass)>& sink) {
  assert(n >= 0 && n <= MASS_CAPACITY && masses.size() > static_cast<std::size_t>(n));
  assert(table_span(masses, n) <= TABLE_SPAN_LIMIT);
  const fixed_mass half = half_sum_of(masses, n);
  if (n == 0) return approve(table_count{0, {half, half}});
  const scaled_items scaled = scale(masses, n);
  const prefix_sums sums(scaled);
  target_totals targets;
  std::vector<char> zero_nonempty;
  fixed_mass d = 0;
  {
    reach_of_all reach = reach_all(scaled, sums);
    d = best_difference(reach, sums, half, scaled.divisor);
    zero_nonempty = std::move(reach.zero_nonempty);
  }
  targets = targets_at(half, d, scaled.divisor);
  count_targets(scaled, sums, targets, options);
  const wide_count count = targets.count[0] + targets.count[1];
  if (status approved = approve(table_count{count, {half - d, half + d}}); !approved.ok())
    return approved;
  if (count == 0) return status::success();
  const prefix_reach reach(scaled, sums);
  const low_subsets low(scaled, std::min(static_cast<std::size_t>(n), low_subsets::ITEMS));
  counter_order_walk(scaled, reach, low, zero_nonempty, targets, sink)
      .run(static_cast<std::size_t>(n));
  return status::success();
}

}  // namespace balance
