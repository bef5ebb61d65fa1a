#include "search/subset_sums.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace balance {

namespace {

// Runs of this many items or more have their subset lists doubled between two lists.
constexpr int TWO_SIDED_MERGE_ITEMS = 17;

// Doubles the sorted list held by entries [0, size) of sums: merges it with the same subsets
// plus one more item (bit `bit`, mass `mass`) into entries [0, 2 * size). Adding one mass keeps
// the second list sorted. The merge runs from the top down, so it needs no second list: the
// next entry written lies above every entry still to be read. On equal totals the subset with
// the item has the larger number and goes higher, which keeps equal totals in subset order.
template <typename Sums>
void double_in_place(Sums& sums, std::size_t size, typename Sums::total_type mass,
                     typename Sums::subset_type bit) {
  using Total = typename Sums::total_type;
  using Subset = typename Sums::subset_type;
  Total* const totals = sums.totals.data();
  Subset* const subsets = sums.subsets.data();
  std::size_t without = size;  // entries of the list without the item still to be placed
  std::size_t with = size;     // entries of the list with the item still to be placed
  while (without > 0 && with > 0) {
    const std::size_t out = without + with - 1;
    const Total with_total = static_cast<Total>(totals[with - 1] + mass);
    if (with_total >= totals[without - 1]) {
      totals[out] = with_total;
      subsets[out] = static_cast<Subset>(subsets[with - 1] | bit);
      --with;
    } else {
      totals[out] = totals[without - 1];
      subsets[out] = subsets[without - 1];
      --without;
    }
  }
  // What is left of the list without the item is in place already; what is left of the other
  // sits exactly on its own source entries.
  for (std::size_t k = 0; k < with; ++k) {
    totals[k] = static_cast<Total>(totals[k] + mass);
    subsets[k] = static_cast<Subset>(subsets[k] | bit);
  }
}

// Doubles a sorted list as double_in_place does, but from entries [0, size) of from into entries
// [0, 2 * size) of to. The merge runs from both ends at once, each
// end taking `size` entries, the smaller ones from the bottom and the larger ones from the top:
// each side's next step waits for its last, so two sides go twice as fast, and neither can run
// out of entries before its `size` steps are done. Which list gives the next entry is a coin
// toss, so it is chosen without a branch.
template <typename Sums>
void double_into(const Sums& from, std::size_t size, typename Sums::total_type mass,
                 typename Sums::subset_type bit, Sums& to) {
  using Total = typename Sums::total_type;
  using Subset = typename Sums::subset_type;
  const Total* const totals = from.totals.data();
  const Subset* const subsets = from.subsets.data();
  Total* const out_totals = to.totals.data();
  Subset* const out_subsets = to.subsets.data();
  std::size_t low_without = 0;  // the bottom side's next entries of each list
  std::size_t low_with = 0;
  std::size_t high_without = size;  // the top side's: one past them
  std::size_t high_with = size;
  for (std::size_t step = 0; step < size; ++step) {
    const Total bottom_without = totals[low_without];
    const Total bottom_with = static_cast<Total>(totals[low_with] + mass);
    const bool bottom_takes_without = bottom_without <= bottom_with;
    out_totals[step] = bottom_takes_without ? bottom_without : bottom_with;
    out_subsets[step] =
        bottom_takes_without ? subsets[low_without] : static_cast<Subset>(subsets[low_with] | bit);
    low_without += bottom_takes_without ? 1 : 0;
    low_with += bottom_takes_without ? 0 : 1;

    const Total top_without = totals[high_without - 1];
    const Total top_with = static_cast<Total>(totals[high_with - 1] + mass);
    const bool top_takes_with = top_with >= top_without;
    const std::size_t out = 2 * size - 1 - step;
    out_totals[out] = top_takes_with ? top_with : top_without;
    out_subsets[out] = top_takes_with ? static_cast<Subset>(subsets[high_with - 1] | bit)
                                      : subsets[high_without - 1];
    high_with -= top_takes_with ? 1 : 0;
    high_without -= top_takes_with ? 0 : 1;
  }
}

}  // namespace

template <typename Sums>
Sums sorted_subset_sums(const fixed_masses& masses, int first, int count) {
  using Total = typename Sums::total_type;
  using Subset = typename Sums::subset_type;
  assert(count >= 0 && count <= SUBSET_RUN_LIMIT && first >= 1);
  assert(count <= std::numeric_limits<Subset>::digits);
  assert(masses.size() >= static_cast<std::size_t>(first + count));
  const std::size_t size = std::size_t{1} << count;
  Sums sums{large_vector<Total>(size), large_vector<Subset>(size)};
  sums.totals[0] = 0;
  sums.subsets[0] = 0;
  // Short lists are doubled in place; long ones between two lists in turn, twice as fast, where
  // the second list costs less than the time it saves.
  Sums other;
  if (count >= TWO_SIDED_MERGE_ITEMS)
    other = {large_vector<Total>(size), large_vector<Subset>(size)};
  for (int i = 0; i < count; ++i) {
    const auto mass = static_cast<Total>(masses[static_cast<std::size_t>(first + i)]);
    const std::size_t half = std::size_t{1} << i;
    const auto bit = static_cast<Subset>(Subset{1} << i);
    if (count >= TWO_SIDED_MERGE_ITEMS) {
      double_into(sums, half, mass, bit, other);
      std::swap(sums, other);
    } else {
      double_in_place(sums, half, mass, bit);
    }
  }
  return sums;
}

bool totals_fit_32_bits(const fixed_masses& masses, int first, int count) {
  // The largest total adds every positive mass, the smallest every negative one.
  fixed_mass largest = 0;
  fixed_mass smallest = 0;
  for (int i = 0; i < count; ++i) {
    const fixed_mass mass = masses[static_cast<std::size_t>(first + i)];
    (mass > 0 ? largest : smallest) += mass;
  }
  return largest <= std::numeric_limits<std::int32_t>::max() &&
         smallest >= std::numeric_limits<std::int32_t>::min();
}

fixed_mass subset_total(const fixed_masses& masses, int first, std::uint64_t subset) {
  fixed_mass total = 0;
  for (std::size_t slot = static_cast<std::size_t>(first); subset != 0; subset >>= 1, ++slot) {
    if (subset & 1U) total += masses[slot];
  }
  return total;
}

template <typename Sums>
std::pair<std::size_t, std::size_t> equal_total_range(const Sums& sums, fixed_mass total) {
  using Total = typename Sums::total_type;
  const auto begin = std::lower_bound(sums.totals.begin(), sums.totals.end(), total,
                                      [](Total entry, fixed_mass t) { return entry < t; });
  const auto end = std::upper_bound(begin, sums.totals.end(), total,
                                    [](fixed_mass t, Total entry) { return t < entry; });
  return {static_cast<std::size_t>(begin - sums.totals.begin()),
          static_cast<std::size_t>(end - sums.totals.begin())};
}

template narrow_narrow sorted_subset_sums(const fixed_masses&, int, int);
template narrow_wide sorted_subset_sums(const fixed_masses&, int, int);
template subset_sums sorted_subset_sums(const fixed_masses&, int, int);
template std::pair<std::size_t, std::size_t> equal_total_range(const narrow_narrow&, fixed_mass);
template std::pair<std::size_t, std::size_t> equal_total_range(const narrow_wide&, fixed_mass);
template std::pair<std::size_t, std::size_t> equal_total_range(const subset_sums&, fixed_mass);

}  // namespace balance
