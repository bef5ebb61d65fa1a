#include "search/pair_bands.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <utility>

namespace balance {

void run_pairs::edge_at(scaled_mass total, band_edge& edge) const {
  const std::vector<scaled_mass>& t1 = first_.totals;
  const std::vector<scaled_mass>& t2 = second_.totals;
  edge.resize(t2.size());
  // The first group of the lowest second total is found by bisection; as the second total rises,
  // the first group that reaches `total` can only come earlier.
  std::size_t k1 = static_cast<std::size_t>(
      std::partition_point(t1.begin(), t1.end(),
                           [&](scaled_mass t) { return t + t2.front() < total; }) -
      t1.begin());
  for (std::size_t k2 = 0; k2 < t2.size(); ++k2) {
    while (k1 > 0 && t1[k1 - 1] + t2[k2] >= total) --k1;
    edge[k2] = static_cast<std::uint32_t>(k1);
  }
}

namespace {

void put(scaled_mass* at, scaled_mass total, std::uint32_t, std::uint32_t) { *at = total; }
void put(pair_entry* at, scaled_mass total, std::uint32_t first, std::uint32_t second) {
  *at = {total, first, second};
}

}  // namespace

template <typename Value>
std::size_t run_pairs::list_rising(const band_edge& from, scaled_mass end, band_edge& to,
                                   Value* out, std::size_t limit) const {
  const scaled_mass* t1 = first_.totals.data();
  const auto groups = static_cast<std::uint32_t>(first_.groups());
  to.resize(from.size());
  std::size_t count = 0;
  for (std::size_t k2 = 0; k2 < from.size(); ++k2) {
    const scaled_mass t2 = second_.totals[k2];
    const auto second = static_cast<std::uint32_t>(k2);
    std::uint32_t k1 = from[k2];
    for (; k1 < groups && t1[k1] + t2 < end; ++k1) put(out + count++, t1[k1] + t2, k1, second);
    to[k2] = k1;
    if (count > limit) return count;
  }
  return count;
}

template <typename Value>
std::size_t run_pairs::list_falling(const band_edge& to, scaled_mass begin, band_edge& from,
                                    Value* out, std::size_t limit) const {
  const scaled_mass* t1 = first_.totals.data();
  from.resize(to.size());
  std::size_t count = 0;
  for (std::size_t k2 = 0; k2 < to.size(); ++k2) {
    const scaled_mass t2 = second_.totals[k2];
    const auto second = static_cast<std::uint32_t>(k2);
    std::uint32_t k1 = to[k2];
    for (; k1 > 0 && t1[k1 - 1] + t2 >= begin; --k1)
      put(out + count++, t1[k1 - 1] + t2, k1 - 1, second);
    from[k2] = k1;
    if (count > limit) return count;
  }
  return count;
}

template std::size_t run_pairs::list_rising(const band_edge&, scaled_mass, band_edge&, scaled_mass*,
                                            std::size_t) const;
template std::size_t run_pairs::list_rising(const band_edge&, scaled_mass, band_edge&, pair_entry*,
                                            std::size_t) const;
template std::size_t run_pairs::list_falling(const band_edge&, scaled_mass, band_edge&,
                                             scaled_mass*, std::size_t) const;
template std::size_t run_pairs::list_falling(const band_edge&, scaled_mass, band_edge&, pair_entry*,
                                             std::size_t) const;

std::optional<scaled_mass> run_pairs::highest_before(const band_edge& edge) const {
  std::optional<scaled_mass> highest;
  for (std::size_t k2 = 0; k2 < edge.size(); ++k2) {
    if (edge[k2] == 0) continue;
    const scaled_mass total = first_.totals[edge[k2] - 1] + second_.totals[k2];
    if (!highest || total > *highest) highest = total;
  }
  return highest;
}

std::optional<scaled_mass> run_pairs::lowest_from(const band_edge& edge) const {
  std::optional<scaled_mass> lowest;
  for (std::size_t k2 = 0; k2 < edge.size(); ++k2) {
    if (edge[k2] == first_.groups()) continue;
    const scaled_mass total = first_.totals[edge[k2]] + second_.totals[k2];
    if (!lowest || total < *lowest) lowest = total;
  }
  return lowest;
}

namespace {

// A total of the sample that places the cuts, standing for `weight` pairs.
struct sample_point {
  scaled_mass total;
  double weight;
};

// About `wanted` pair totals spread over the pairs: every so many groups of each run, paired.
std::vector<scaled_mass> sample_of(const run_pairs& pairs, std::uint64_t wanted) {
  const auto per_run = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(wanted))));
  const auto every = [&](const grouped_subsets& run) {
    std::vector<scaled_mass> taken;
    const std::size_t step = std::max<std::size_t>(1, run.groups() / per_run);
    for (std::size_t k = step / 2; k < run.groups(); k += step) taken.push_back(run.totals[k]);
    return taken;
  };
  const std::vector<scaled_mass> first = every(pairs.first());
  const std::vector<scaled_mass> second = every(pairs.second());
  std::vector<scaled_mass> totals;
  totals.reserve(first.size() * second.size());
  for (const scaled_mass t2 : second) {
    for (const scaled_mass t1 : first) totals.push_back(t1 + t2);
  }
  return totals;
}

// Sample points per band: enough that the bands' sizes come out near the plan.
constexpr std::uint64_t POINTS_PER_BAND = 8;
constexpr std::uint64_t SAMPLE_LIMIT = std::uint64_t{1} << 20;

}  // namespace

std::vector<scaled_mass> band_cuts(const run_pairs& side, const run_pairs& other,
                                   std::span<const scaled_mass> targets, std::uint64_t per_band) {
  const std::uint64_t pairs = side.count() + other.count() * targets.size();
  const std::uint64_t wanted =
      std::clamp<std::uint64_t>(POINTS_PER_BAND * (pairs / per_band + 1), 1024, SAMPLE_LIMIT);
  std::vector<sample_point> points;
  const std::vector<scaled_mass> own = sample_of(side, wanted);
  const double own_weight = static_cast<double>(side.count()) / static_cast<double>(own.size());
  for (const scaled_mass total : own) points.push_back({total, own_weight});
  const std::vector<scaled_mass> theirs = sample_of(other, wanted);
  const double their_weight =
      static_cast<double>(other.count()) / static_cast<double>(theirs.size());
  for (const scaled_mass target : targets) {
    for (const scaled_mass total : theirs) points.push_back({target - total, their_weight});
  }
  std::sort(points.begin(), points.end(),
            [](const sample_point& a, const sample_point& b) { return a.total < b.total; });

  std::vector<scaled_mass> cuts{side.lowest()};
  const scaled_mass end = side.highest() + 1;
  double held = 0.0;
  for (const sample_point& point : points) {
    if (point.total < cuts.front() || point.total >= end) continue;
    held += point.weight;
    if (held >= static_cast<double>(per_band) && point.total > cuts.back()) {
      cuts.push_back(point.total);
      held = 0.0;
    }
  }
  cuts.push_back(end);
  return cuts;
}

namespace {

// Digits of the radix sort: 2^12 counters of each, a pass over a band in a core's cache.
constexpr int DIGIT_BITS = 12;
constexpr int MOST_PASSES = (64 + DIGIT_BITS - 1) / DIGIT_BITS;
static_assert(MOST_PASSES <= 6);
constexpr std::size_t RADIX_COUNTERS = std::size_t{MOST_PASSES} << DIGIT_BITS;
// Below this many, a comparison sort is quicker than counting digits.
constexpr std::size_t RADIX_LEAST = 128;

scaled_mass total_of(scaled_mass value) { return value; }
scaled_mass total_of(const pair_entry& entry) { return entry.total; }

// The counts of each digit value of every pass, all passes in one read of the values.
template <int PASSES, typename Value, typename Key>
void count_digits(const Value* values, std::size_t size, const Key& key_of, int digit,
                  std::uint32_t* counts) {
  const std::size_t buckets = std::size_t{1} << digit;
  const std::uint64_t mask = buckets - 1;
  for (std::size_t k = 0; k < size; ++k) {
    const std::uint64_t key = key_of(values[k]);
    for (int p = 0; p < PASSES; ++p) ++counts[p * buckets + ((key >> (p * digit)) & mask)];
  }
}

// A least-significant-digit radix sort of the offsets of the totals from lowest, shifted right by
// `shift`, in as few passes as span needs, a pass whose digit is the same throughout skipped.
// Returns where the values ended: values or scratch.
template <typename Value>
Value* radix_sort(Value* values, Value* scratch, std::size_t size, scaled_mass lowest,
                  std::uint64_t span, int shift, std::uint32_t* counts) {
  const int bits = (span <= 1 ? 0 : std::bit_width(span - 1)) - shift;
  if (bits <= 0) return values;
  const int passes = (bits + DIGIT_BITS - 1) / DIGIT_BITS;
  const int digit = (bits + passes - 1) / passes;
  const std::size_t buckets = std::size_t{1} << digit;
  const std::uint64_t mask = buckets - 1;
  const auto key_of = [&](const Value& value) {
    return (static_cast<std::uint64_t>(total_of(value)) - static_cast<std::uint64_t>(lowest)) >>
           shift;
  };
  std::fill(counts, counts + passes * buckets, 0);
  switch (passes) {
    case 1:
      count_digits<1>(values, size, key_of, digit, counts);
      break;
    case 2:
      count_digits<2>(values, size, key_of, digit, counts);
      break;
    case 3:
      count_digits<3>(values, size, key_of, digit, counts);
      break;
    case 4:
      count_digits<4>(values, size, key_of, digit, counts);
      break;
    case 5:
      count_digits<5>(values, size, key_of, digit, counts);
      break;
    default:
      count_digits<6>(values, size, key_of, digit, counts);
      break;
  }
  for (int p = 0; p < passes; ++p) {
    std::uint32_t* count = counts + p * buckets;
    const int at_digit = p * digit;
    if (count[(key_of(values[0]) >> at_digit) & mask] == size) continue;
    std::uint32_t at = 0;
    for (std::size_t b = 0; b < buckets; ++b) at += std::exchange(count[b], at);
    for (std::size_t k = 0; k < size; ++k)
      scratch[count[(key_of(values[k]) >> at_digit) & mask]++] = values[k];
    std::swap(values, scratch);
  }
  return values;
}

// Puts values in order by insertion when they are nearly so; false, the values still a
// permutation of what they were, once that takes more than `moves` moves.
template <typename Value>
bool insertion_sort(Value* values, std::size_t size, std::size_t moves) {
  for (std::size_t k = 1; k < size; ++k) {
    if (total_of(values[k - 1]) <= total_of(values[k])) continue;
    const Value moving = values[k];
    std::size_t at = k;
    for (; at > 0 && total_of(values[at - 1]) > total_of(moving); --at) values[at] = values[at - 1];
    values[at] = moving;
    const std::size_t moved = k - at;
    if (moved > moves) return false;
    moves -= moved;
  }
  return true;
}

// Key bits beyond the count's own: with 2^8 times as many keys as values, few values share a key,
// and insertion puts those few in order.
constexpr int SPARE_KEY_BITS = 8;

// Sorts by a radix sort of the top bits of the offsets, a key per 2^8 totals or so that the values
// could have, then by insertion within a key; by every bit when many values share keys.
template <typename Value>
Value* sort_by_total(Value* values, Value* scratch, std::size_t size, scaled_mass lowest,
                     std::uint64_t span, std::uint32_t* counts) {
  if (size < RADIX_LEAST) {
    std::sort(values, values + size,
              [](const Value& a, const Value& b) { return total_of(a) < total_of(b); });
    return values;
  }
  const int bits = span <= 1 ? 0 : std::bit_width(span - 1);
  const int shift = std::max(0, bits - static_cast<int>(std::bit_width(size)) - SPARE_KEY_BITS);
  Value* sorted = radix_sort(values, scratch, size, lowest, span, shift, counts);
  if (shift == 0 || insertion_sort(sorted, size, size)) return sorted;
  return radix_sort(sorted, sorted == values ? scratch : values, size, lowest, span, 0, counts);
}

}  // namespace

namespace {

// Room for a list: it may pass the limit by up to one range of first groups before it stops.
std::size_t list_room(const run_pairs& side, const run_pairs& other, std::size_t limit) {
  return limit + std::max(side.first().groups(), other.first().groups());
}

}  // namespace

template <typename Value>
band_lists<Value>::band_lists(const run_pairs& side, const run_pairs& other,
                              std::span<const scaled_mass> targets, std::size_t limit)
    : side_(side), other_(other), targets_(targets), limit_(limit) {
  assert(!targets.empty() && targets.size() <= 2);
  assert(side.second().groups() <= limit && other.second().groups() <= limit);
  const std::size_t room = list_room(side, other, limit);
  side_buffer_ = std::make_unique_for_overwrite<Value[]>(room);
  for (std::size_t t = 0; t < targets.size(); ++t)
    other_buffers_[t] = std::make_unique_for_overwrite<Value[]>(room);
  scratch_ = std::make_unique_for_overwrite<Value[]>(room);
  counts_ = std::make_unique_for_overwrite<std::uint32_t[]>(RADIX_COUNTERS);
}

template <typename Value>
std::size_t band_lists<Value>::bytes_needed(const run_pairs& side, const run_pairs& other,
                                            int targets, std::size_t limit) {
  const auto lists = static_cast<std::size_t>(targets) + 2;
  const std::size_t edges = 2 * side.second().groups() + 2 * targets * other.second().groups();
  return lists * list_room(side, other, limit) * sizeof(Value) +
         (edges + RADIX_COUNTERS) * sizeof(std::uint32_t);
}

template <typename Value>
void band_lists<Value>::start(scaled_mass from) {
  side_.edge_at(from, side_edges_.begin);
  for (std::size_t t = 0; t < targets_.size(); ++t)
    other_.edge_at(targets_[t] - from + 1, other_edges_[t].end);
}

template <typename Value>
void band_lists<Value>::sort(buffer& list, std::size_t count, scaled_mass lowest,
                             std::uint64_t span) {
  if (sort_by_total(list.get(), scratch_.get(), count, lowest, span, counts_.get()) != list.get())
    list.swap(scratch_);
}

template <typename Value>
bool band_lists<Value>::take(scaled_mass from, scaled_mass to) {
  const auto span = static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
  const std::size_t sides =
      side_.list_rising(side_edges_.begin, to, side_edges_.end, side_buffer_.get(), limit_);
  if (sides > limit_) return false;
  std::size_t others[2] = {};
  for (std::size_t t = 0; t < targets_.size(); ++t) {
    edges& edge = other_edges_[t];
    others[t] = other_.list_falling(edge.end, targets_[t] - to + 1, edge.begin,
                                    other_buffers_[t].get(), limit_);
    if (others[t] > limit_) return false;
  }
  sort(side_buffer_, sides, from, span);
  side_list_ = {side_buffer_.get(), sides};
  for (std::size_t t = 0; t < targets_.size(); ++t) {
    sort(other_buffers_[t], others[t], targets_[t] - to + 1, span);
    other_lists_[t] = {other_buffers_[t].get(), others[t]};
  }
  return true;
}

template <typename Value>
void band_lists<Value>::advance() {
  side_edges_.begin.swap(side_edges_.end);
  for (std::size_t t = 0; t < targets_.size(); ++t) other_edges_[t].end.swap(other_edges_[t].begin);
}

template class band_lists<scaled_mass>;
template class band_lists<pair_entry>;

}  // namespace balance
