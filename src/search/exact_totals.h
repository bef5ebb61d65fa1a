// Finds the subsets of a set of items whose total is exactly one of one or two given totals: counts
// them, counts them by the items at the top, and collects them, up to a limit, for the caller to
// put in order. Used with the totals at the best difference, once that is known.
//
// How: the items are split into four runs of about n/4 items, each with its subsets grouped by
// total (grouped_subsets.h). A subset is four parts, a1 + a2 + b1 + b2 = t. For each residue r
// modulo a prime M of about 2^(n/4), the pairs (a1, a2) whose total is r modulo M are listed
// from a1's groups by residue, and then each pair (b1, b2) whose total is t - r modulo M looks for
// the exact total it lacks among them. Every pair of each side is met once in all: about 2^(n/2)
// steps with lists of 2^(n/4), where two sorted lists would hold 2^(n/2). Within a residue a total
// is known by its quotient by M, a 32-bit key but for the widest masses, so that the a-pairs go
// in a hash table of 8-byte slots. Equal totals count by their groups' sizes, so ties cost
// nothing more. Residues are shared out among as many threads as asked for and memory allows.
// When the groups' residues pile up on a few values (masses built to share a large factor with
// M), the pass walks the pairs of each side in order of total instead, by bands of a-totals each
// sorted and matched with the b-pairs that complete it (pair_bands.h), bands shared out among
// threads; runs of up to DIRECT_ITEM_LIMIT items are simply enumerated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "search/grouped_subsets.h"

namespace balance {

// Up to this many items, a pass visits every subset.
inline constexpr int DIRECT_ITEM_LIMIT = 20;

// What a pass looks for.
struct exact_totals_request {
  std::span<const scaled_mass> items;    // bit i of a subset: items[i]
  std::array<scaled_mass, 2> targets{};  // the totals; when two, distinct
  int target_count = 1;
  bool exclude_empty = false;  // the empty subset does not count, even where a total is 0
  // Count by the top histogram_bits items (at most histogram_bits_available()), and look only at
  // subsets whose top items, as a number, lie in [top_first, top_last].
  int histogram_bits = 0;
  std::uint32_t top_first = 0;
  std::uint32_t top_last = 0;
  std::size_t collect_limit = 0;  // collect up to this many subsets; 0: count only
  int threads = 1;
  // Called on the calling thread now and then with the share of the pass done, from 0 to 1.
  std::function<void(double)> progress = {};
};

// A subset found, with the index of its total in bit 63.
inline constexpr std::uint64_t TARGET_BIT = std::uint64_t{1} << 63;

struct exact_totals_result {
  std::uint64_t count = 0;               // subsets in range at the totals
  std::vector<std::uint64_t> histogram;  // by top items: 2^histogram_bits counts, when asked
  std::vector<std::uint64_t> collected;  // in no particular order; all of them unless overflowed
  bool overflowed = false;               // more than collect_limit were found
};

// How many top items a pass over count items can count by: those of its top run, at most 16.
int histogram_bits_available(int count);

// Runs one pass. REQUIRES: items.size() <= 64, totals of the items fit 63 bits, and
// histogram_bits <= histogram_bits_available(items.size()).
exact_totals_result find_exact_totals(const exact_totals_request& request);

// The same pass by each of its ways, for tests; find_exact_totals chooses among them.
exact_totals_result find_exact_totals_directly(const exact_totals_request& request);
exact_totals_result find_exact_totals_by_residues(const exact_totals_request& request);
exact_totals_result find_exact_totals_in_order(const exact_totals_request& request);

}  // namespace balance
