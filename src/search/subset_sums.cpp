#include "search/subset_sums.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace balance {

namespace {

// Doubles the sorted list held by entries [0, size) of sums: merges it with the same subsets
// plus one more item (bit `bit`, mass `mass`) into entries [0, 2 * size). Adding one mass keeps
// the second list sorted. The merge runs from the top down, so it needs no second buffer: the
// next entry written lies above every entry still to be read. On equal totals the subset with
// the item has the larger number and goes higher, which keeps equal totals in subset order.
template <typename Sums>
void double_with_item(Sums& sums, std::size_t size, typename Sums::total_type mass,
                      typename Sums::subset_type bit) {
  using Total = typename Sums::total_type;
  using Subset = typename Sums::subset_type;
  Total* totals = sums.totals.data();
  Subset* subsets = sums.subsets.data();
  std::size_t without = size;  // entries of the list without the item still to be placed
  std::size_t with = size;     // entries of the list with the item still to be placed
  // Which list gives the next entry is a coin toss, so it is chosen without a branch.
  while (without > 0 && with > 0) {
    const std::size_t out = without + with - 1;
    const Total with_total = static_cast<Total>(totals[with - 1] + mass);
    const Total without_total = totals[without - 1];
    const Subset with_subset = static_cast<Subset>(subsets[with - 1] | bit);
    const Subset without_subset = subsets[without - 1];
    const bool take_with = with_total >= without_total;
    totals[out] = take_with ? with_total : without_total;
    subsets[out] = take_with ? with_subset : without_subset;
    with -= take_with ? 1 : 0;
    without -= take_with ? 0 : 1;
  }
  // What is left of the list without the item is in place already; what is left of the other
  // sits exactly on its own source entries.
  for (std::size_t k = 0; k < with; ++k) {
    totals[k] = static_cast<Total>(totals[k] + mass);
    subsets[k] = static_cast<Subset>(subsets[k] | bit);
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
  Sums sums{large_vector<Total>(size), large_vector<Subset>(size)};  // filled by the doubling
  sums.totals[0] = 0;
  sums.subsets[0] = 0;
  for (int i = 0; i < count; ++i) {
    const auto mass = static_cast<Total>(masses[static_cast<std::size_t>(first + i)]);
    double_with_item(sums, std::size_t{1} << i, mass, static_cast<Subset>(Subset{1} << i));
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

// The three layouts the search chooses from.
using narrow_narrow = basic_subset_sums<std::int32_t, std::uint16_t>;
using narrow_wide = basic_subset_sums<std::int32_t, std::uint32_t>;
template narrow_narrow sorted_subset_sums(const fixed_masses&, int, int);
template narrow_wide sorted_subset_sums(const fixed_masses&, int, int);
template subset_sums sorted_subset_sums(const fixed_masses&, int, int);
template std::pair<std::size_t, std::size_t> equal_total_range(const narrow_narrow&, fixed_mass);
template std::pair<std::size_t, std::size_t> equal_total_range(const narrow_wide&, fixed_mass);
template std::pair<std::size_t, std::size_t> equal_total_range(const subset_sums&, fixed_mass);

}  // namespace balance
