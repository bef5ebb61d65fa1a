#include "search/exact_totals.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <limits>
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

// A group of one part as the pass reads it: sixteen bytes, since every residue reads them all.
struct group_entry {
  scaled_mass total;
  std::uint32_t residue;
  std::uint32_t group;  // its index in the part
};

// The groups of one part by the residue of their total: entries[start[r] .. start[r + 1]).
struct residue_buckets {
  std::vector<std::uint32_t> start;
  std::vector<group_entry> entries;
  std::uint32_t largest = 0;

  residue_buckets(const grouped_subsets& run, std::uint64_t modulus) : start(modulus + 1, 0) {
    for (const scaled_mass total : run.totals) ++start[residue(total, modulus) + 1];
    for (std::uint64_t r = 0; r < modulus; ++r) {
      largest = std::max(largest, start[r + 1]);
      start[r + 1] += start[r];
    }
    entries.resize(run.groups());
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (std::uint32_t k = 0; k < run.groups(); ++k) {
      const std::uint32_t r = residue(run.totals[k], modulus);
      entries[next[r]++] = {run.totals[k], r, k};
    }
  }
};

// The groups of one part with their residues, by residue, leaving out those that take_group
// refuses.
template <typename Take>
std::vector<group_entry> entries_by_residue(const grouped_subsets& run, std::uint64_t modulus,
                                            Take&& take_group) {
  std::vector<group_entry> entries;
  for (std::uint32_t k = 0; k < run.groups(); ++k) {
    if (take_group(k)) entries.push_back({run.totals[k], residue(run.totals[k], modulus), k});
  }
  std::sort(entries.begin(), entries.end(),
            [](const group_entry& a, const group_entry& b) { return a.residue < b.residue; });
  return entries;
}

// A modulus whose residues spread the groups of the first and third parts evenly enough: at most a
// few more per residue than the average. None when a few tries find no such prime.
std::uint64_t spreading_modulus(const quarters& parts) {
  const std::uint64_t groups = std::max(parts.runs[0].groups(), parts.runs[2].groups());
  std::uint64_t candidate = std::max<std::uint64_t>(groups, 1);
  for (int attempt = 0; attempt < 6; ++attempt) {
    const std::uint64_t modulus = prime_at_least(candidate);
    const std::uint64_t fair = (groups + modulus - 1) / modulus;
    const std::uint32_t allowed = static_cast<std::uint32_t>(4 * fair + 12);
    if (residue_buckets(parts.runs[0], modulus).largest <= allowed &&
        residue_buckets(parts.runs[2], modulus).largest <= allowed) {
      return modulus;
    }
    candidate = modulus + modulus / 3 + 1;
  }
  return 0;
}

// The a-pairs of one residue, by total: a table of distinct totals, each with a chain of its
// pairs. Slots of earlier residues are told apart by a
// stamp, so the table is never cleared; it grows, kept at most half full, to the largest residue.
class alignas(64) pair_table {
 public:
  struct pair {
    std::uint32_t k1;
    std::uint32_t k2;
    std::uint32_t next;
  };
  static constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

  explicit pair_table(std::size_t expected_pairs) { resize(2 * expected_pairs); }

  void start() {
    ++stamp_;
    pairs_.clear();
    std::fill(filter_.begin(), filter_.end(), 0);
  }

  void add(scaled_mass total, std::uint32_t k1, std::uint32_t k2) {
    if (2 * (pairs_.size() + 1) > slots_.size()) grow();
    pairs_.push_back({k1, k2, NONE});
    link(static_cast<std::uint32_t>(pairs_.size() - 1), total);
    const std::uint64_t bit = filter_bit(total);
    filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }

  // The slot of total, or NONE.
  std::uint32_t find(scaled_mass total) const {
    const std::uint64_t bit = filter_bit(total);
    if (((filter_[bit / 64] >> (bit % 64)) & 1U) == 0) return NONE;
    for (std::size_t at = slot_of(total); slots_[at].stamp == stamp_; at = next(at)) {
      if (slots_[at].total == total) return static_cast<std::uint32_t>(at);
    }
    return NONE;
  }

  template <typename F>
  void for_each_pair(std::uint32_t at, F&& f) const {
    for (std::uint32_t p = slots_[at].head; p != NONE; p = pairs_[p].next)
      f(pairs_[p].k1, pairs_[p].k2);
  }

  // The subsets that the pairs of a slot stand for, size_of_pair(k1, k2) each: added up at the
  // first match of the slot in a residue and kept, since with many ties every look matches and
  // the chains are long.
  template <typename Size>
  std::uint64_t subsets(std::uint32_t at, Size&& size_of_pair) {
    counted& known = counted_[at];
    if (known.stamp != stamp_) {
      known = {0, stamp_};
      for_each_pair(
          at, [&](std::uint32_t k1, std::uint32_t k2) { known.subsets += size_of_pair(k1, k2); });
    }
    return known.subsets;
  }

 private:
  // Sixteen bytes, four to a cache line: the table is read at random.
  struct slot {
    scaled_mass total;
    std::uint32_t head;
    std::uint32_t stamp;
  };
  struct counted {
    std::uint64_t subsets;
    std::uint32_t stamp;
  };

  void link(std::uint32_t index, scaled_mass total) {
    std::size_t at = slot_of(total);
    while (slots_[at].stamp == stamp_ && slots_[at].total != total) at = next(at);
    slot& entry = slots_[at];
    if (entry.stamp != stamp_) entry = {total, NONE, stamp_};
    pairs_[index].next = entry.head;
    entry.head = index;
  }

  void resize(std::size_t at_least) {
    std::size_t size = 16;
    while (size < at_least) size *= 2;
    slots_.assign(size, slot{0, NONE, 0});
    counted_.assign(size, counted{0, 0});
    shift_ = 64 - std::countr_zero(size);
    stamp_ = 1;
  }

  // Doubles the table and enters this residue's pairs again.
  void grow() {
    std::vector<std::pair<std::uint32_t, scaled_mass>> pairs;
    pairs.reserve(pairs_.size());
    for (const slot& entry : slots_) {
      if (entry.stamp != stamp_) continue;
      for (std::uint32_t p = entry.head; p != NONE; p = pairs_[p].next)
        pairs.emplace_back(p, entry.total);
    }
    resize(2 * slots_.size());
    for (const auto& [index, total] : pairs) link(index, total);
  }

  static std::uint64_t hash(scaled_mass total) {
    return static_cast<std::uint64_t>(total) * 0x9E3779B97F4A7C15ULL;
  }
  std::size_t slot_of(scaled_mass total) const {
    return static_cast<std::size_t>(hash(total) >> shift_);
  }
  // Most looks find nothing: a bit per total in a filter small enough for the fastest cache
  // answers them, and only the others go on to the table.
  static constexpr int FILTER_BITS = 18;
  static std::uint64_t filter_bit(scaled_mass total) { return hash(total) >> (64 - FILTER_BITS); }
  std::vector<std::uint64_t> filter_ = std::vector<std::uint64_t>((1U << FILTER_BITS) / 64, 0);
  std::size_t next(std::size_t at) const { return (at + 1) & (slots_.size() - 1); }

  std::vector<slot> slots_;
  std::vector<counted> counted_;
  std::vector<pair> pairs_;
  int shift_ = 60;
  std::uint32_t stamp_ = 1;
};

// Residues handed to a worker at a time.
constexpr std::size_t RESIDUES_PER_CHUNK = 64;

exact_totals_result by_residues(const exact_totals_request& request, const quarters& parts,
                                std::uint64_t modulus_64) {
  const auto modulus = static_cast<std::uint32_t>(modulus_64);
  const grouped_subsets& q1 = parts.runs[0];
  const grouped_subsets& q2 = parts.runs[1];
  const grouped_subsets& q4 = parts.runs[3];
  const residue_buckets buckets1(q1, modulus);
  const residue_buckets buckets3(parts.runs[2], modulus);
  const top_range range = range_of(request, parts.count[3]);
  const std::vector<std::uint32_t> in_range4 = members_in_range(q4, range);
  // Each side's second part by residue: the first part's buckets are then read in order.
  const std::vector<group_entry> groups2 =
      entries_by_residue(q2, modulus, [](std::uint32_t) { return true; });
  const std::vector<group_entry> groups4 =
      entries_by_residue(q4, modulus, [&](std::uint32_t k) { return in_range4[k] > 0; });
  std::uint32_t target_residues[2] = {};
  for (int t = 0; t < request.target_count; ++t)
    target_residues[t] = residue(request.targets[t], modulus);

  collection_limit limit{request.collect_limit};
  const match_recorder recorder(parts, range, in_range4, request, limit);
  const int workers = std::max(request.threads, 1);
  std::vector<findings> found(static_cast<std::size_t>(workers),
                              fresh_findings(request.histogram_bits));
  const std::size_t expected_pairs = q1.groups() * q2.groups() / modulus + 1;
  std::vector<pair_table> tables(static_cast<std::size_t>(workers), pair_table(expected_pairs));

  const auto search_residue = [&](findings& mine, pair_table& table, std::uint32_t r) {
    table.start();
    for (const group_entry& a2 : groups2) {
      const std::uint32_t wanted = minus_mod(r, a2.residue, modulus);
      const std::uint32_t end = buckets1.start[wanted + 1];
      for (std::uint32_t at = buckets1.start[wanted]; at < end; ++at) {
        const group_entry& a1 = buckets1.entries[at];
        table.add(a1.total + a2.total, a1.group, a2.group);
      }
    }
    for (int t = 0; t < request.target_count; ++t) {
      const std::uint32_t b_residue = minus_mod(target_residues[t], r, modulus);
      for (const group_entry& b2 : groups4) {
        const std::uint32_t wanted = minus_mod(b_residue, b2.residue, modulus);
        const scaled_mass lacking = request.targets[t] - b2.total;
        const std::uint32_t end = buckets3.start[wanted + 1];
        for (std::uint32_t at = buckets3.start[wanted]; at < end; ++at) {
          const group_entry& b1 = buckets3.entries[at];
          const std::uint32_t slot = table.find(lacking - b1.total);
          if (slot == pair_table::NONE) continue;
          const std::uint64_t a_count =
              table.subsets(slot, [&](std::uint32_t k1, std::uint32_t k2) {
                return std::uint64_t{q1.size_of(k1)} * q2.size_of(k2);
              });
          recorder.record(
              mine, a_count, [&](auto&& f) { table.for_each_pair(slot, f); }, b1.group, b2.group,
              t);
        }
      }
    }
  };

  const std::size_t chunks = (modulus + RESIDUES_PER_CHUNK - 1) / RESIDUES_PER_CHUNK;
  run_chunks(
      workers, chunks,
      [&](int worker, std::size_t chunk) {
        const auto w = static_cast<std::size_t>(worker);
        const auto first = static_cast<std::uint32_t>(chunk * RESIDUES_PER_CHUNK);
        const std::uint32_t last = std::min<std::uint32_t>(
            modulus, first + static_cast<std::uint32_t>(RESIDUES_PER_CHUNK));
        for (std::uint32_t r = first; r < last; ++r) search_residue(found[w], tables[w], r);
      },
      [&](std::size_t done) {
        if (request.progress) request.progress(static_cast<double>(done) / chunks);
      });
  return merge(found, limit, request.histogram_bits);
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
