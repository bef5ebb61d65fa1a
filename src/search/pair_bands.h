// The pairs of groups of two runs of items (grouped_subsets.h) taken a band of totals at a time,
// each band listed and sorted on its own: the two sorted lists of a search for totals at or near a
// target, cut into pieces that fit a core's cache and that threads sweep independently.
//
// A search splits its items into a side and an other side, each two runs. For one group of a
// side's second run, the groups of its first run whose pair total lies in a band are a contiguous
// range of the first run's sorted totals, so a band is bounded by one index per group of the second
// run (a band_edge). The other side takes, for each band [from, to) of the side, the pairs whose
// complement target - total lies in it. Consecutive bands continue from the edges where the last
// one ended, so a walk through them lists each pair once. The cuts between bands come from a sample
// of both sides, so that bands hold about as many pairs each; a band found to hold more than its
// buffers take is halved where it is searched, down to a single total if need be, whose lists
// hold at most one pair for each group of a second run.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "search/grouped_subsets.h"

namespace balance {

// A pair of a group of the first run and a group of the second, with its total.
struct pair_entry {
  scaled_mass total;
  std::uint32_t first;
  std::uint32_t second;
};

// Where the pairs of at least some total begin: for each group of the second run, the first group
// of the first run whose pair with it reaches that total.
using band_edge = std::vector<std::uint32_t>;

// The pairs of two runs. REQUIRES: no pair total overflows.
class run_pairs {
 public:
  run_pairs(const grouped_subsets& first, const grouped_subsets& second)
      : first_(first), second_(second) {}

  const grouped_subsets& first() const { return first_; }
  const grouped_subsets& second() const { return second_; }
  std::uint64_t count() const { return std::uint64_t{first_.groups()} * second_.groups(); }
  scaled_mass lowest() const { return first_.totals.front() + second_.totals.front(); }
  scaled_mass highest() const { return first_.totals.back() + second_.totals.back(); }

  // Sets edge to where the pairs of total at least `total` begin.
  void edge_at(scaled_mass total, band_edge& edge) const;

  // Writes the pairs from edge `from` to total `end` at out (Value: scaled_mass for the total
  // alone, or pair_entry), by group of the second run, and sets `to` to the edge at end. Returns
  // how many; once more than limit, stops and returns more than limit, having written at most
  // limit + first().groups().
  template <typename Value>
  std::size_t list_rising(const band_edge& from, scaled_mass end, band_edge& to, Value* out,
                          std::size_t limit) const;
  // The same downwards: the pairs before edge `to` from total `begin` on, `from` set to the edge at
  // begin.
  template <typename Value>
  std::size_t list_falling(const band_edge& to, scaled_mass begin, band_edge& from, Value* out,
                           std::size_t limit) const;

  // The highest total of a pair before edge, and the lowest at or after it; none if no pair is.
  std::optional<scaled_mass> highest_before(const band_edge& edge) const;
  std::optional<scaled_mass> lowest_from(const band_edge& edge) const;

 private:
  const grouped_subsets& first_;
  const grouped_subsets& second_;
};

// The cuts between the bands of side's totals, increasing: band i is [cuts[i], cuts[i + 1]), from
// side's lowest total to one past its highest. Each holds about per_band pairs of side and of
// other's pairs whose complement target - total lies in it, for each of targets, as a sample of
// both tells. REQUIRES: per_band > 0, and no complement overflows.
std::vector<scaled_mass> band_cuts(const run_pairs& side, const run_pairs& other,
                                   std::span<const scaled_mass> targets, std::uint64_t per_band);

// Most pairs a list of a band holds before the band is halved: 2^17, beyond any second run's
// groups, so that a band of one total always fits.
inline constexpr std::size_t BAND_LIST_LIMIT = std::size_t{1} << 17;

// One thread's lists of consecutive bands, each sorted by total: the side's pairs and, for each
// target, the other side's pairs that complete them to it.
template <typename Value>
class band_lists {
 public:
  // REQUIRES: 1 <= targets.size() <= 2, and the second runs have at most `limit` groups.
  band_lists(const run_pairs& side, const run_pairs& other, std::span<const scaled_mass> targets,
             std::size_t limit = BAND_LIST_LIMIT);

  // The memory that the lists of one thread may take.
  static std::size_t bytes_needed(const run_pairs& side, const run_pairs& other, int targets,
                                  std::size_t limit = BAND_LIST_LIMIT);

  // Places the walk at the band that begins at total `from`.
  void start(scaled_mass from);
  // Lists and sorts the band [from, to) where the walk stands; false, and the walk where it stood,
  // when a list would hold more than `limit` pairs.
  bool take(scaled_mass from, scaled_mass to);
  // Moves the walk past the band taken.
  void advance();

  std::span<Value> side() const { return side_list_; }
  std::span<const Value> other(int target) const { return other_lists_[target]; }
  // Where the other side's pairs of the band taken begin and end, for a target.
  const band_edge& other_begin(int target) const { return other_edges_[target].begin; }
  const band_edge& other_end(int target) const { return other_edges_[target].end; }

 private:
  struct edges {
    band_edge begin;  // at the lowest total of the band taken
    band_edge end;    // one past the highest
  };
  // A list's room: allocated once, its pages used only as far as the largest band goes.
  using buffer = std::unique_ptr<Value[]>;

  // Sorts count values of list, totals from lowest on within span, into list.
  void sort(buffer& list, std::size_t count, scaled_mass lowest, std::uint64_t span);

  const run_pairs& side_;
  const run_pairs& other_;
  std::span<const scaled_mass> targets_;
  std::size_t limit_;
  edges side_edges_;
  edges other_edges_[2];
  buffer side_buffer_;
  buffer other_buffers_[2];
  buffer scratch_;
  std::unique_ptr<std::uint32_t[]> counts_;  // of the digits of a radix sort
  std::span<Value> side_list_;
  std::span<const Value> other_lists_[2];
};

extern template class band_lists<scaled_mass>;
extern template class band_lists<pair_entry>;

// Walks the bands between consecutive cuts, calling sweep(lists, from, to) on each with its lists
// taken; a band that does not fit is halved until it does.
template <typename Value, typename Sweep>
void sweep_band(band_lists<Value>& lists, scaled_mass from, scaled_mass to, Sweep& sweep) {
  if (lists.take(from, to)) {
    sweep(lists, from, to);
    lists.advance();
    return;
  }
  const auto span = static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
  assert(span > 1);
  const auto middle = static_cast<scaled_mass>(static_cast<std::uint64_t>(from) + span / 2);
  sweep_band(lists, from, middle, sweep);
  sweep_band(lists, middle, to, sweep);
}

template <typename Value, typename Sweep>
void sweep_bands(band_lists<Value>& lists, std::span<const scaled_mass> cuts, Sweep&& sweep) {
  lists.start(cuts.front());
  for (std::size_t band = 0; band + 1 < cuts.size(); ++band)
    sweep_band(lists, cuts[band], cuts[band + 1], sweep);
}

}  // namespace balance
