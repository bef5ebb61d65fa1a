#include "search/exact_totals.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "common/parallel_chunks.h"
#include "common/thread_memory.h"
#include "search/pair_bands.h"

namespace balance {

namespace {

constexpr int HISTOGRAM_BITS_LIMIT = 16;

// How many items each of the four runs of n items has, low ones first: the two halves of a
// subset as even as they can be, since each residue costs about as much as the larger half's
// pairs, and each half's first run, the one bucketed by residue, the larger.
std::array<int, 4> quarter_sizes(int n) {
  const int low = n / 2;
  const int high = n - low;
  return {(low + 1) / 2, low / 2, (high + 1) / 2, high / 2};
}

// The four runs of items a subset is split into: low ones first, as the bits of a subset go.
struct quarters {
  int first[4] = {};
  int count[4] = {};
  grouped_subsets runs[4];

  explicit quarters(std::span<const scaled_mass> items) {
    const int n = static_cast<int>(items.size());
    const std::array<int, 4> sizes = quarter_sizes(n);
    for (int q = 0, at = 0; q < 4; ++q) {
      first[q] = at;
      count[q] = sizes[static_cast<std::size_t>(q)];
      runs[q] = group_subsets(
          items.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(count[q])));
      at += count[q];
    }
  }

  std::uint64_t compose(std::uint32_t s1, std::uint32_t s2, std::uint32_t s3,
                        std::uint32_t s4) const {
    return std::uint64_t{s1} | (std::uint64_t{s2} << first[1]) | (std::uint64_t{s3} << first[2]) |
           (std::uint64_t{s4} << first[3]);
  }
};

// Which subsets a pass looks at, by their top items.
struct top_range {
  int bits = 0;   // how many top items count; 0: every subset is in range
  int shift = 0;  // where they begin in the part that holds them
  std::uint32_t first = 0;
  std::uint32_t last = 0;

  std::uint32_t top(std::uint64_t part) const { return static_cast<std::uint32_t>(part >> shift); }
  bool holds(std::uint64_t part) const {
    return bits == 0 || (top(part) >= first && top(part) <= last);
  }
};

top_range range_of(const exact_totals_request& request, int part_items) {
  if (request.histogram_bits == 0) return {};
  return {request.histogram_bits, part_items - request.histogram_bits, request.top_first,
          request.top_last};
}

// Collected subsets of all workers count against one limit.
struct collection_limit {
  std::size_t limit = 0;
  std::atomic<std::size_t> taken{0};
  std::atomic<bool> overflowed{false};

  // Whether one more subset may be kept.
  bool take() {
    if (taken.fetch_add(1, std::memory_order_relaxed) < limit) return true;
    overflowed.store(true, std::memory_order_relaxed);
    return false;
  }
};

// What one worker finds. Each worker's own state fills whole cache lines, so that workers never
// write to a line that another one reads.
struct alignas(64) findings {
  std::uint64_t count = 0;
  std::vector<std::uint64_t> histogram;
  std::vector<std::uint64_t> collected;
};

exact_totals_result merge(std::vector<findings>& parts, const collection_limit& limit,
                          int histogram_bits) {
  exact_totals_result result;
  if (histogram_bits > 0) result.histogram.assign(std::size_t{1} << histogram_bits, 0);
  result.overflowed = limit.overflowed.load();
  std::size_t collected = 0;
  for (const findings& part : parts) collected += part.collected.size();
  if (!result.overflowed) result.collected.reserve(collected);
  for (findings& part : parts) {
    result.count += part.count;
    for (std::size_t bin = 0; bin < part.histogram.size(); ++bin)
      result.histogram[bin] += part.histogram[bin];
    if (!result.overflowed) {
      result.collected.insert(result.collected.end(), part.collected.begin(), part.collected.end());
    }
    part.collected = {};
  }
  return result;
}

// The empty subset has total 0; where it does not count, it leaves a pass that found it.
void drop_empty_subset(const exact_totals_request& request, exact_totals_result& result) {
  if (!request.exclude_empty) return;
  bool zero_is_target = false;
  for (int t = 0; t < request.target_count; ++t) zero_is_target |= request.targets[t] == 0;
  const bool in_range = request.histogram_bits == 0 || request.top_first == 0;
  if (!zero_is_target || !in_range) return;
  --result.count;
  if (request.histogram_bits > 0) --result.histogram[0];
}

findings fresh_findings(int histogram_bits) {
  findings found;
  if (histogram_bits > 0) found.histogram.assign(std::size_t{1} << histogram_bits, 0);
  return found;
}

// A match of pairs from the two sides: every a-pair of a group of pairs with every subset of
// b-groups (k3, k4); a_pairs(f) calls f(k1, k2) for each a-pair.
class match_recorder {
 public:
  match_recorder(const quarters& parts, const top_range& range,
                 const std::vector<std::uint32_t>& in_range4, const exact_totals_request& request,
                 collection_limit& limit)
      : parts_(parts), range_(range), in_range4_(in_range4), request_(request), limit_(limit) {}

  template <typename APairs>
  void record(findings& found, std::uint64_t a_count, APairs&& a_pairs, std::uint32_t k3,
              std::uint32_t k4, int target) const {
    const grouped_subsets& q3 = parts_.runs[2];
    const grouped_subsets& q4 = parts_.runs[3];
    const std::uint64_t with_k3 = a_count * q3.size_of(k3);
    found.count += with_k3 * in_range4_[k4];
    if (range_.bits > 0) {
      for (const std::uint32_t s4 : q4.members(k4)) {
        if (range_.holds(s4)) found.histogram[range_.top(s4)] += with_k3;
      }
    }
    if (request_.collect_limit == 0 || limit_.overflowed.load(std::memory_order_relaxed)) return;
    const std::uint64_t target_bit = target == 0 ? 0 : TARGET_BIT;
    a_pairs([&](std::uint32_t k1, std::uint32_t k2) {
      for (const std::uint32_t s1 : parts_.runs[0].members(k1)) {
        for (const std::uint32_t s2 : parts_.runs[1].members(k2)) {
          for (const std::uint32_t s3 : q3.members(k3)) {
            for (const std::uint32_t s4 : q4.members(k4)) {
              if (!range_.holds(s4)) continue;
              const std::uint64_t subset = parts_.compose(s1, s2, s3, s4);
              if (subset == 0 && request_.exclude_empty) continue;
              if (!limit_.take()) return;
              found.collected.push_back(subset | target_bit);
            }
          }
        }
      }
    });
  }

 private:
  const quarters& parts_;
  const top_range& range_;
  const std::vector<std::uint32_t>& in_range4_;
  const exact_totals_request& request_;
  collection_limit& limit_;
};

// How many members of each group of the top part are in range.
std::vector<std::uint32_t> members_in_range(const grouped_subsets& top, const top_range& range) {
  std::vector<std::uint32_t> counts(top.groups());
  for (std::size_t k = 0; k < top.groups(); ++k) {
    for (const std::uint32_t s : top.members(k)) counts[k] += range.holds(s) ? 1 : 0;
  }
  return counts;
}

// ---- By residues.
//
// Every total of residue r modulo M is r plus a multiple of M, so within residue r an a-pair is
// told apart by that multiple, its key: (total - low - c) / M, where low is the least a-pair total
// and c the residue of r - low, a number from 0 to the largest key. The division is exact, so it
// is a product with M's inverse modulo 2^64, and a product of a sum is a sum of products: each
// part's totals are kept times the inverse, and a pair's key costs one addition. A b-pair's key is
// that of the total it lacks; a lacking total above every a-pair gives a key above the largest,
// and one below low wraps around to such a key, so neither matches, and such keys are told apart
// before they are cut to 32 bits. Keys fit 32 bits but for the widest masses, which take 64.

bool is_prime(std::uint64_t value) {
  if (value < 2) return false;
  for (std::uint64_t d = 2; d * d <= value; ++d) {
    if (value % d == 0) return false;
  }
  return true;
}

std::uint64_t prime_at_least(std::uint64_t value) {
  while (!is_prime(value)) ++value;
  return value;
}

std::uint32_t residue(scaled_mass value, std::uint64_t modulus) {
  const auto m = static_cast<scaled_mass>(modulus);
  const scaled_mass r = value % m;
  return static_cast<std::uint32_t>(r < 0 ? r + m : r);
}

std::uint32_t minus_mod(std::uint32_t a, std::uint32_t b, std::uint32_t modulus) {
  return a >= b ? a - b : a + modulus - b;
}

// The inverse of an odd number modulo 2^64, by Newton's steps: each doubles the bits that are
// right, from the three of odd * odd = 1 modulo 8.
std::uint64_t inverse_of(std::uint64_t odd) {
  std::uint64_t inverse = odd;
  for (int step = 0; step < 5; ++step) inverse *= 2 - odd * inverse;
  return inverse;
}

std::uint64_t keyed(scaled_mass total, std::uint64_t factor) {
  return static_cast<std::uint64_t>(total) * factor;
}

// Entries read past a bucket's end: pairs are listed four at a time, whatever the bucket's size.
constexpr std::uint32_t LISTED_AT_ONCE = 4;

// The groups of the first part of a side by the residue of their total: entries start[w] ..
// start[w + 1] hold each one's total times the factor (M's inverse, or its negative on the b side)
// and its index in the part, padded at the end.
struct residue_buckets {
  std::vector<std::uint32_t> start;
  std::vector<std::uint64_t> keyed;
  std::vector<std::uint32_t> group;
  std::uint32_t largest = 0;  // the most entries of one residue

  residue_buckets(const grouped_subsets& run, std::uint32_t modulus, std::uint64_t factor)
      : start(std::size_t{modulus} + 1, 0) {
    for (const scaled_mass total : run.totals) ++start[residue(total, modulus) + 1];
    for (std::uint32_t r = 0; r < modulus; ++r) {
      largest = std::max(largest, start[r + 1]);
      start[r + 1] += start[r];
    }
    keyed.assign(run.groups() + LISTED_AT_ONCE, 0);
    group.resize(run.groups());
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::uint32_t k = 0; k < run.groups(); ++k) {
      const std::uint32_t at = next[residue(run.totals[k], modulus)]++;
      keyed[at] = balance::keyed(run.totals[k], factor);
      group[at] = k;
    }
  }
};

// A group of the second part of a side: sixteen bytes, since every residue reads them all.
struct residue_entry {
  std::uint64_t keyed;  // total times the factor
  std::uint32_t residue;
  std::uint32_t group;  // its index in the part
};

// The groups of a second part with their residues, by residue, leaving out those that take_group
// refuses.
template <typename Take>
std::vector<residue_entry> entries_by_residue(const grouped_subsets& run, std::uint32_t modulus,
                                              std::uint64_t factor, Take&& take_group) {
  std::vector<residue_entry> entries;
  for (std::uint32_t k = 0; k < run.groups(); ++k) {
    if (!take_group(k)) continue;
    entries.push_back({keyed(run.totals[k], factor), residue(run.totals[k], modulus), k});
  }
  std::sort(entries.begin(), entries.end(),
            [](const residue_entry& a, const residue_entry& b) { return a.residue < b.residue; });
  return entries;
}

// The most totals of one run that share a residue.
std::uint32_t largest_bucket(const grouped_subsets& run, std::uint64_t modulus) {
  std::vector<std::uint32_t> counts(modulus, 0);
  std::uint32_t largest = 0;
  for (const scaled_mass total : run.totals)
    largest = std::max(largest, ++counts[residue(total, modulus)]);
  return largest;
}

// A modulus whose residues spread the groups of the first and third parts evenly enough: at most a
// few more per residue than the average. Odd, so that it has an inverse modulo 2^64. None when a
// few tries find no such prime.
std::uint64_t spreading_modulus(const quarters& parts) {
  const std::uint64_t groups = std::max(parts.runs[0].groups(), parts.runs[2].groups());
  std::uint64_t candidate = std::max<std::uint64_t>(groups, 3);
  for (int attempt = 0; attempt < 6; ++attempt) {
    const std::uint64_t modulus = prime_at_least(candidate);
    const std::uint64_t fair = (groups + modulus - 1) / modulus;
    const std::uint32_t allowed = static_cast<std::uint32_t>(4 * fair + 12);
    if (largest_bucket(parts.runs[0], modulus) <= allowed &&
        largest_bucket(parts.runs[2], modulus) <= allowed) {
      return modulus;
    }
    candidate = modulus + modulus / 3 + 1;
  }
  return 0;
}

// What every residue of the pass reads: each side's first part in buckets and second part in order
// of residue, the b side's totals negated, since a b-pair's key is that of a total it lacks.
struct residue_plan {
  const exact_totals_request& request;
  const quarters& parts;
  std::uint32_t modulus;
  std::uint64_t inverse;
  top_range range;
  std::vector<std::uint32_t> in_range4;
  residue_buckets first_a;
  residue_buckets first_b;
  std::vector<residue_entry> second_a;
  std::vector<residue_entry> second_b;
  scaled_mass low;  // the least a-pair total
  std::uint32_t low_residue;
  std::uint64_t largest_key;
  std::array<std::uint32_t, 2> target_residues{};
  std::array<std::uint64_t, 2> target_keyed{};

  residue_plan(const exact_totals_request& request, const quarters& parts, std::uint64_t modulus)
      : request(request),
        parts(parts),
        modulus(static_cast<std::uint32_t>(modulus)),
        inverse(inverse_of(modulus)),
        range(range_of(request, parts.count[3])),
        in_range4(members_in_range(parts.runs[3], range)),
        first_a(parts.runs[0], this->modulus, inverse),
        first_b(parts.runs[2], this->modulus, 0 - inverse),
        second_a(entries_by_residue(parts.runs[1], this->modulus, inverse,
                                    [](std::uint32_t) { return true; })),
        second_b(entries_by_residue(parts.runs[3], this->modulus, 0 - inverse,
                                    [&](std::uint32_t k) { return in_range4[k] > 0; })),
        low(parts.runs[0].totals.front() + parts.runs[1].totals.front()),
        low_residue(residue(low, modulus)),
        largest_key(static_cast<std::uint64_t>(parts.runs[0].totals.back() +
                                               parts.runs[1].totals.back() - low) /
                    modulus) {
    for (int t = 0; t < request.target_count; ++t) {
      target_residues[t] = residue(request.targets[t], modulus);
      target_keyed[t] = keyed(request.targets[t], inverse);
    }
  }

  // What keys of residue r are offset by: low + c times the inverse, negated.
  std::uint64_t base_of(std::uint32_t r) const {
    return 0 - (keyed(low, inverse) + std::uint64_t{minus_mod(r, low_residue, modulus)} * inverse);
  }
  // The most pairs a residue lists on each side.
  std::size_t a_capacity() const { return second_a.size() * first_a.largest + LISTED_AT_ONCE; }
  std::size_t b_capacity() const { return second_b.size() * first_b.largest + LISTED_AT_ONCE; }
  std::size_t expected_a_pairs() const {
    return parts.runs[0].groups() * parts.runs[1].groups() / modulus + 1;
  }
};

template <typename Key>
constexpr Key NO_KEY = std::numeric_limits<Key>::max();

// The pairs of one side whose total has a given residue, listed for a residue of the pass: for each
// second-part entry j, the pairs with its bucket of the first part, from runs[j] on, each as its
// key. Which pair an index stands for is found by a binary search of the runs; once a residue
// looks up many, as where many subsets share the totals, the groups of every pair are written down.
template <typename Key>
class pair_listing {
 public:
  pair_listing(const residue_buckets& first, const std::vector<residue_entry>& second,
               std::size_t capacity)
      : first_(first),
        second_(second),
        keys_(std::make_unique_for_overwrite<Key[]>(capacity)),
        runs_(second.size()),
        groups_(
            std::make_unique_for_overwrite<std::pair<std::uint32_t, std::uint32_t>[]>(capacity)) {}

  // The most bytes a listing of that capacity holds.
  static std::size_t bytes_for(std::size_t capacity, std::size_t second) {
    return capacity * (sizeof(Key) + 2 * sizeof(std::uint32_t)) + second * sizeof(std::uint32_t);
  }

  // Lists the pairs whose total has residue `wanted`, keyed offset + both parts' keyed totals;
  // when checked, a key above largest becomes NO_KEY. Four entries of each bucket are copied
  // whatever its size, so that the loop rarely branches.
  template <bool checked>
  void list(std::uint32_t wanted, std::uint32_t modulus, std::uint64_t offset,
            std::uint64_t largest) {
    const auto key_of = [=](std::uint64_t key) {
      if constexpr (checked) return key <= largest ? static_cast<Key>(key) : NO_KEY<Key>;
      return static_cast<Key>(key);
    };
    wanted_ = wanted;
    modulus_ = modulus;
    looks_ = 0;
    std::uint32_t listed = 0;
    Key* const keys = keys_.get();
    for (std::size_t j = 0; j < second_.size(); ++j) {
      const residue_entry& entry = second_[j];
      const std::uint32_t bucket = minus_mod(wanted, entry.residue, modulus);
      const std::uint32_t from = first_.start[bucket];
      const std::uint32_t size = first_.start[bucket + 1] - from;
      const std::uint64_t* totals = first_.keyed.data() + from;
      const std::uint64_t shift = offset + entry.keyed;
      Key* out = keys + listed;
      out[0] = key_of(shift + totals[0]);
      out[1] = key_of(shift + totals[1]);
      out[2] = key_of(shift + totals[2]);
      out[3] = key_of(shift + totals[3]);
      if (size > LISTED_AT_ONCE) [[unlikely]] {
        for (std::uint32_t x = LISTED_AT_ONCE; x < size; ++x) out[x] = key_of(shift + totals[x]);
      }
      runs_[j] = listed;
      listed += size;
    }
    size_ = listed;
  }

  const Key* keys() const { return keys_.get(); }
  std::uint32_t size() const { return size_; }

  // The groups (first part, second part) of the pair at index.
  std::pair<std::uint32_t, std::uint32_t> groups_of(std::uint32_t index) {
    if (looks_ < searched_looks()) {
      ++looks_;
      const auto j = static_cast<std::size_t>(std::upper_bound(runs_.begin(), runs_.end(), index) -
                                              runs_.begin() - 1);
      return groups_in_run(j, index - runs_[j]);
    }
    if (looks_ == searched_looks()) {
      ++looks_;
      write_down_groups();
    }
    return groups_[index];
  }

 private:
  // Looks by binary search before the groups of every pair are written down: about as many as
  // cost the same, a few dozen pairs written for each.
  std::uint32_t searched_looks() const { return std::max<std::uint32_t>(16, size_ / 32); }

  std::pair<std::uint32_t, std::uint32_t> groups_in_run(std::size_t j, std::uint32_t at) const {
    const residue_entry& entry = second_[j];
    const std::uint32_t bucket = minus_mod(wanted_, entry.residue, modulus_);
    return {first_.group[first_.start[bucket] + at], entry.group};
  }

  void write_down_groups() {
    for (std::size_t j = 0; j < second_.size(); ++j) {
      const std::uint32_t end = j + 1 < second_.size() ? runs_[j + 1] : size_;
      for (std::uint32_t index = runs_[j]; index < end; ++index)
        groups_[index] = groups_in_run(j, index - runs_[j]);
    }
  }

  const residue_buckets& first_;
  const std::vector<residue_entry>& second_;
  std::unique_ptr<Key[]> keys_;
  std::vector<std::uint32_t> runs_;
  std::unique_ptr<std::pair<std::uint32_t, std::uint32_t>[]> groups_;  // of each, once written
  std::uint32_t size_ = 0;
  std::uint32_t wanted_ = 0;
  std::uint32_t modulus_ = 1;
  std::uint32_t looks_ = 0;
};

// The a-pairs of one residue by key, open-addressed in slots of a key and the pair's index in
// its listing, emptied for each residue. Pairs of equal keys (ties) share a slot: the first one
// stays in it, flagged CHAINED, and the others follow it in a chain, written only for them.
template <typename Key>
class alignas(64) key_table {
 public:
  static constexpr std::uint32_t CHAINED = std::uint32_t{1} << 31;
  static constexpr std::uint32_t INDEX = CHAINED - 1;

  // REQUIRES: capacity, the most pairs a residue has, below 2^31.
  key_table(std::size_t expected, std::size_t capacity)
      : next_(std::make_unique_for_overwrite<std::uint32_t[]>(capacity)),
        chain_subsets_(std::make_unique_for_overwrite<std::uint64_t[]>(capacity)) {
    assert(capacity <= INDEX);
    resize(2 * expected);
  }

  // The most bytes a table for that capacity holds.
  static std::size_t bytes_for(std::size_t capacity) {
    return 4 * capacity * sizeof(slot) + capacity * (sizeof(std::uint32_t) + sizeof(std::uint64_t));
  }

  // Empties the table for `pairs` pairs; it grows when they would fill it more than 5/8.
  void start(std::size_t pairs) {
    if (8 * pairs > 5 * slots_.size()) resize(2 * pairs);
    std::memset(static_cast<void*>(slots_.data()), 0xFF, slots_.size() * sizeof(slot));
    filter_.fill(0);
  }

  // Enters keys[0 .. count), each with its index.
  void add(const Key* keys, std::uint32_t count) {
    slot* const slots = slots_.data();
    const std::size_t mask = mask_;
    const int shift = shift_;
    for (std::uint32_t i = 0; i < count; ++i) {
      const Key key = keys[i];
      const std::uint64_t h = hash(key);
      std::size_t at = h >> shift;
      while (slots[at].key != NO_KEY<Key> && slots[at].key != key) at = (at + 1) & mask;
      if (slots[at].key == key) {
        chain(slots[at], i);
      } else {
        slots[at] = {key, i};
        filter_[filter_word(h)] |= filter_bit(h);
      }
    }
  }

  // Calls found(i, entry) for each of keys[0 .. count) in the table, entry being its slot's: the
  // index of its first pair, CHAINED when there are more.
  template <typename Found>
  void find(const Key* keys, std::uint32_t count, Found&& found) const {
    const slot* const slots = slots_.data();
    const std::uint64_t* const filter = filter_.data();
    const std::size_t mask = mask_;
    const int shift = shift_;
    for (std::uint32_t i = 0; i < count; ++i) {
      const Key key = keys[i];
      const std::uint64_t h = hash(key);
      if ((filter[filter_word(h)] & filter_bit(h)) == 0) continue;
      for (std::size_t at = h >> shift; slots[at].key != NO_KEY<Key>; at = (at + 1) & mask) {
        if (slots[at].key == key) {
          found(i, slots[at].index);
          break;
        }
      }
    }
  }

  // Calls f(index) for each pair of a slot's entry.
  template <typename F>
  void for_each_pair(std::uint32_t entry, F&& f) const {
    f(entry & INDEX);
    while ((entry & CHAINED) != 0) {
      entry = next_[entry & INDEX];
      f(entry & INDEX);
    }
  }

  // The subsets that the pairs of a slot's entry stand for, size_of_pair(index) each: for a
  // chain, added up at its first match in a residue and kept, since with many ties every look
  // matches and the chains are long.
  template <typename Size>
  std::uint64_t subsets(std::uint32_t entry, Size&& size_of_pair) {
    if ((entry & CHAINED) == 0) return size_of_pair(entry);
    std::uint64_t& known = chain_subsets_[entry & INDEX];
    if (known == 0) for_each_pair(entry, [&](std::uint32_t p) { known += size_of_pair(p); });
    return known;
  }

 private:
  struct slot {
    Key key;
    std::uint32_t index;
  };

  // index goes second in its slot's chain.
  void chain(slot& entry, std::uint32_t index) {
    const std::uint32_t first = entry.index & INDEX;
    if ((entry.index & CHAINED) != 0) {
      next_[index] = next_[first];
      next_[first] = index | CHAINED;
    } else {
      next_[first] = index;
      entry.index |= CHAINED;
      chain_subsets_[first] = 0;
    }
  }

  void resize(std::size_t at_least) {
    std::size_t size = 16;
    while (size < at_least) size *= 2;
    slots_.resize(size);
    mask_ = size - 1;
    shift_ = 64 - std::countr_zero(size);
  }

  static std::uint64_t hash(Key key) { return std::uint64_t{key} * 0x9E3779B97F4A7C15ULL; }
  // Most looks find nothing: a bit per key in a filter small enough for the fastest cache answers
  // them, and only the others go on to the table.
  static std::size_t filter_word(std::uint64_t h) { return (h >> 46) & 4095; }
  static std::uint64_t filter_bit(std::uint64_t h) { return std::uint64_t{1} << ((h >> 40) & 63); }

  std::vector<slot> slots_;
  std::array<std::uint64_t, 4096> filter_{};
  std::unique_ptr<std::uint32_t[]> next_;
  std::unique_ptr<std::uint64_t[]> chain_subsets_;  // of a chain by its first pair; 0: not yet
  std::size_t mask_ = 0;
  int shift_ = 60;
};

// What one worker of the pass holds: its findings, its table and its listings.
template <typename Key>
struct residue_worker {
  findings found;
  key_table<Key> table;
  pair_listing<Key> a_pairs;
  pair_listing<Key> b_pairs;

  explicit residue_worker(const residue_plan& plan)
      : found(fresh_findings(plan.request.histogram_bits)),
        table(plan.expected_a_pairs(), plan.a_capacity()),
        a_pairs(plan.first_a, plan.second_a, plan.a_capacity()),
        b_pairs(plan.first_b, plan.second_b, plan.b_capacity()) {}

  // The most bytes a worker holds.
  static std::size_t bytes_for(const residue_plan& plan) {
    const std::size_t histogram =
        plan.request.histogram_bits > 0 ? sizeof(std::uint64_t) << plan.request.histogram_bits : 0;
    return sizeof(residue_worker) + histogram + key_table<Key>::bytes_for(plan.a_capacity()) +
           pair_listing<Key>::bytes_for(plan.a_capacity(), plan.second_a.size()) +
           pair_listing<Key>::bytes_for(plan.b_capacity(), plan.second_b.size());
  }
};

// One residue of the pass: the a-pairs of residue r listed and entered in the table, then for each
// target the b-pairs of the residue that completes it listed and looked up.
template <typename Key>
void search_residue(const residue_plan& plan, const match_recorder& recorder,
                    residue_worker<Key>& worker, std::uint32_t r) {
  const std::uint64_t base = plan.base_of(r);
  pair_listing<Key>& a_pairs = worker.a_pairs;
  a_pairs.template list<false>(r, plan.modulus, base, plan.largest_key);
  worker.table.start(a_pairs.size());
  worker.table.add(a_pairs.keys(), a_pairs.size());

  const grouped_subsets& q1 = plan.parts.runs[0];
  const grouped_subsets& q2 = plan.parts.runs[1];
  const auto subsets_of_pair = [&](std::uint32_t index) {
    const auto [k1, k2] = a_pairs.groups_of(index);
    return std::uint64_t{q1.size_of(k1)} * q2.size_of(k2);
  };
  pair_listing<Key>& b_pairs = worker.b_pairs;
  for (int t = 0; t < plan.request.target_count; ++t) {
    const std::uint32_t b_residue = minus_mod(plan.target_residues[t], r, plan.modulus);
    b_pairs.template list<true>(b_residue, plan.modulus, plan.target_keyed[t] + base,
                                plan.largest_key);
    worker.table.find(b_pairs.keys(), b_pairs.size(), [&](std::uint32_t i, std::uint32_t entry) {
      const auto [k3, k4] = b_pairs.groups_of(i);
      const std::uint64_t a_count = worker.table.subsets(entry, subsets_of_pair);
      recorder.record(
          worker.found, a_count,
          [&](auto&& f) {
            worker.table.for_each_pair(entry, [&](std::uint32_t index) {
              const auto [k1, k2] = a_pairs.groups_of(index);
              f(k1, k2);
            });
          },
          k3, k4, t);
    });
  }
}

// Where the chunks of residues handed to workers begin, and the end: 64 residues at a time, fewer
// towards the end, so that the workers finish together.
std::vector<std::uint32_t> residue_chunks(std::uint32_t modulus, int workers) {
  constexpr std::uint32_t LARGEST_CHUNK = 64;
  std::vector<std::uint32_t> bounds{0};
  for (std::uint32_t at = 0; at < modulus;) {
    const std::uint32_t share = (modulus - at) / (4 * static_cast<std::uint32_t>(workers));
    at += std::clamp<std::uint32_t>(share, 1, std::min(LARGEST_CHUNK, modulus - at));
    bounds.push_back(at);
  }
  return bounds;
}

template <typename Key>
exact_totals_result by_residues_with(const residue_plan& plan) {
  const exact_totals_request& request = plan.request;
  collection_limit limit{request.collect_limit};
  const match_recorder recorder(plan.parts, plan.range, plan.in_range4, request, limit);
  const int threads = threads_within_memory(request.threads, residue_worker<Key>::bytes_for(plan));
  std::vector<std::unique_ptr<residue_worker<Key>>> workers(static_cast<std::size_t>(threads));
  const std::vector<std::uint32_t> bounds = residue_chunks(plan.modulus, threads);
  const std::size_t chunks = bounds.size() - 1;
  run_chunks(
      threads, chunks,
      [&](int w, std::size_t chunk) {
        std::unique_ptr<residue_worker<Key>>& worker = workers[static_cast<std::size_t>(w)];
        if (!worker) worker = std::make_unique<residue_worker<Key>>(plan);
        for (std::uint32_t r = bounds[chunk]; r < bounds[chunk + 1]; ++r)
          search_residue(plan, recorder, *worker, r);
      },
      [&](std::size_t done) {
        if (request.progress) request.progress(static_cast<double>(done) / chunks);
      });
  std::vector<findings> found;
  for (const auto& worker : workers) {
    if (worker) found.push_back(std::move(worker->found));
  }
  return merge(found, limit, request.histogram_bits);
}

exact_totals_result by_residues(const exact_totals_request& request, const quarters& parts,
                                std::uint64_t modulus) {
  const residue_plan plan(request, parts, modulus);
  if (plan.largest_key < NO_KEY<std::uint32_t>) return by_residues_with<std::uint32_t>(plan);
  return by_residues_with<std::uint64_t>(plan);
}

// ---- In order of total.

// Planned pairs of both sides in a band of the walk in order, and runs of consecutive bands per
// thread, as in the nearest-total sweep (nearest_total.cpp).
constexpr std::uint64_t ORDER_PLANNED_PAIRS = std::uint64_t{1} << 16;
constexpr std::size_t ORDER_CHUNKS_PER_THREAD = 16;

// One thread's lists of the walk in order, on cache lines of its own.
struct alignas(64) order_lists {
  std::optional<band_lists<pair_entry>> lists;
};

// Every a-pair of a run of equal totals a_run with every b-pair of the run that completes it.
void record_runs(std::span<const pair_entry> a_run, std::span<const pair_entry> b_run, int t,
                 const quarters& parts, const match_recorder& recorder, findings& found) {
  std::uint64_t a_count = 0;
  for (const pair_entry& p : a_run)
    a_count += std::uint64_t{parts.runs[0].size_of(p.first)} * parts.runs[1].size_of(p.second);
  for (const pair_entry& p : b_run) {
    recorder.record(
        found, a_count,
        [&](auto&& f) {
          for (const pair_entry& q : a_run) f(q.first, q.second);
        },
        p.first, p.second, t);
  }
}

// The matches of one band at one target: the a-pairs rising, the b-pairs falling, every a-pair of
// a total with every b-pair of the total that completes it. Most steps go either way at random, so
// they take no branch, and the a-pairs are cut into shares swept side by side, each from the
// highest b-pair that does not pass the target with its first a-pair, so that the steps of one
// share need not wait for another's. A run of equal a-totals cut by two shares is matched in two
// parts, each with the whole run of b-pairs: the same matches, once each.
void match_band(std::span<const pair_entry> a, std::span<const pair_entry> b, scaled_mass target,
                int t, const quarters& parts, const match_recorder& recorder, findings& found) {
  constexpr std::size_t SHARES = 4;
  struct share {
    std::size_t i;
    std::size_t end;
    std::size_t j;  // b[j - 1] is the b-pair met next
  };
  share shares[SHARES];
  for (std::size_t s = 0; s < SHARES; ++s) {
    share& mine = shares[s];
    mine.i = a.size() * s / SHARES;
    mine.end = a.size() * (s + 1) / SHARES;
    const scaled_mass first = mine.i < mine.end ? a[mine.i].total : 0;
    mine.j = static_cast<std::size_t>(
        std::partition_point(b.begin(), b.end(),
                             [&](const pair_entry& p) { return first + p.total <= target; }) -
        b.begin());
  }
  const auto step = [&](share& mine) {
    const scaled_mass total = a[mine.i].total + b[mine.j - 1].total;
    if (total != target) {
      const std::size_t rise = total < target ? 1 : 0;
      mine.i += rise;
      mine.j -= 1 - rise;
      return;
    }
    std::size_t a_end = mine.i + 1;
    while (a_end < mine.end && a[a_end].total == a[mine.i].total) ++a_end;
    std::size_t b_begin = mine.j - 1;
    while (b_begin > 0 && b[b_begin - 1].total == b[mine.j - 1].total) --b_begin;
    record_runs(a.subspan(mine.i, a_end - mine.i), b.subspan(b_begin, mine.j - b_begin), t, parts,
                recorder, found);
    mine.i = a_end;
    mine.j = b_begin;
  };
  const auto going = [](const share& mine) { return mine.i < mine.end && mine.j > 0; };
  while (going(shares[0]) && going(shares[1]) && going(shares[2]) && going(shares[3])) {
    for (share& mine : shares) step(mine);
  }
  for (share& mine : shares) {
    while (going(mine)) step(mine);
  }
}

// The a-pairs and b-pairs taken by bands of a-totals (pair_bands.h), each band's two lists sorted
// and matched at each target, bands shared out among threads.
exact_totals_result in_order(const exact_totals_request& request, const quarters& parts) {
  const top_range range = range_of(request, parts.count[3]);
  const std::vector<std::uint32_t> in_range4 = members_in_range(parts.runs[3], range);
  collection_limit limit{request.collect_limit};
  const match_recorder recorder(parts, range, in_range4, request, limit);
  const run_pairs a(parts.runs[0], parts.runs[1]);
  const run_pairs b(parts.runs[2], parts.runs[3]);
  const std::span<const scaled_mass> targets(request.targets.data(),
                                             static_cast<std::size_t>(request.target_count));
  const std::vector<scaled_mass> cuts = band_cuts(a, b, targets, ORDER_PLANNED_PAIRS);
  const std::size_t bands = cuts.size() - 1;

  const std::size_t bytes_each = band_lists<pair_entry>::bytes_needed(a, b, request.target_count) +
                                 (std::size_t{1} << request.histogram_bits) * sizeof(std::uint64_t);
  const int workers = threads_within_memory(request.threads, bytes_each);
  std::vector<findings> found(static_cast<std::size_t>(workers),
                              fresh_findings(request.histogram_bits));
  std::vector<order_lists> lists(static_cast<std::size_t>(workers));
  const std::size_t chunks =
      std::min(bands, ORDER_CHUNKS_PER_THREAD * static_cast<std::size_t>(workers));
  run_chunks(
      workers, chunks,
      [&](int worker, std::size_t chunk) {
        const auto w = static_cast<std::size_t>(worker);
        if (!lists[w].lists) lists[w].lists.emplace(a, b, targets);
        const std::size_t first = bands * chunk / chunks;
        const std::size_t last = bands * (chunk + 1) / chunks;
        sweep_bands(*lists[w].lists, std::span(cuts).subspan(first, last - first + 1),
                    [&](band_lists<pair_entry>& band, scaled_mass, scaled_mass) {
                      for (int t = 0; t < request.target_count; ++t) {
                        match_band(band.side(), band.other(t), targets[static_cast<std::size_t>(t)],
                                   t, parts, recorder, found[w]);
                      }
                    });
      },
      [&](std::size_t done) {
        if (request.progress) request.progress(static_cast<double>(done) / chunks);
      });
  return merge(found, limit, request.histogram_bits);
}

}  // namespace

int histogram_bits_available(int count) {
  return std::min(HISTOGRAM_BITS_LIMIT, quarter_sizes(count)[3]);
}

exact_totals_result find_exact_totals_directly(const exact_totals_request& request) {
  const int n = static_cast<int>(request.items.size());
  assert(n <= GROUPED_RUN_LIMIT);
  const std::size_t size = std::size_t{1} << n;
  std::vector<scaled_mass> totals(size);
  totals[0] = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t half = std::size_t{1} << i;
    for (std::size_t s = 0; s < half; ++s) totals[half + s] = totals[s] + request.items[i];
  }
  const top_range range = range_of(request, n);
  exact_totals_result result;
  if (request.histogram_bits > 0) result.histogram.assign(std::size_t{1} << range.bits, 0);
  for (std::uint64_t subset = request.exclude_empty ? 1 : 0; subset < size; ++subset) {
    for (int t = 0; t < request.target_count; ++t) {
      if (totals[subset] != request.targets[t] || !range.holds(subset)) continue;
      ++result.count;
      if (range.bits > 0) ++result.histogram[range.top(subset)];
      if (result.collected.size() < request.collect_limit) {
        result.collected.push_back(subset | (t == 0 ? 0 : TARGET_BIT));
      } else if (request.collect_limit > 0) {
        result.overflowed = true;
      }
    }
  }
  if (result.overflowed) result.collected.clear();
  if (request.progress) request.progress(1.0);
  return result;
}

exact_totals_result find_exact_totals_by_residues(const exact_totals_request& request) {
  const quarters parts(request.items);
  const std::uint64_t modulus = spreading_modulus(parts);
  exact_totals_result result =
      modulus == 0 ? in_order(request, parts) : by_residues(request, parts, modulus);
  drop_empty_subset(request, result);
  return result;
}

exact_totals_result find_exact_totals_in_order(const exact_totals_request& request) {
  const quarters parts(request.items);
  exact_totals_result result = in_order(request, parts);
  drop_empty_subset(request, result);
  return result;
}

exact_totals_result find_exact_totals(const exact_totals_request& request) {
  if (static_cast<int>(request.items.size()) <= DIRECT_ITEM_LIMIT)
    return find_exact_totals_directly(request);
  return find_exact_totals_by_residues(request);
}

}  // namespace balance
