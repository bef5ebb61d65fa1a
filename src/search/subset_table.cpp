// Placeholder: every subset visited, for few items only, until the table lands.
#include "search/subset_table.h"

#include <cassert>
#include <cstdlib>
#include <numeric>

namespace balance {

std::uint64_t table_span(const fixed_masses& masses, int n) {
  fixed_mass divisor = 0;
  std::uint64_t sum = 0;
  for (int k = 1; k <= n; ++k) {
    const fixed_mass mass = masses[static_cast<std::size_t>(k)];
    divisor = std::gcd(divisor, mass < 0 ? -mass : mass);
  }
  if (divisor == 0) return 0;
  for (int k = 1; k <= n; ++k) {
    const fixed_mass mass = masses[static_cast<std::size_t>(k)];
    sum += static_cast<std::uint64_t>((mass < 0 ? -mass : mass) / divisor);
  }
  return sum;
}

status find_optimal_subsets_by_table(const fixed_masses& masses, int n,
                                     const search_options& /*options*/,
                                     const std::function<status(const table_count&)>& approve,
                                     const std::function<bool(wide_subset, fixed_mass)>& sink) {
  assert(n <= 24);
  const fixed_mass half = half_sum_of(masses, n);
  if (n == 0) return approve(table_count{0, {half, half}});
  const auto total_of = [&](std::uint64_t c) {
    fixed_mass total = 0;
    for (int k = 1; k <= n; ++k)
      if ((c >> (k - 1)) & 1U) total += masses[static_cast<std::size_t>(k)];
    return total;
  };
  const std::uint64_t last = (std::uint64_t{1} << n) - 1;
  fixed_mass best = -1;
  wide_count count = 0;
  for (std::uint64_t c = 1; c <= last; ++c) {
    const fixed_mass d = std::llabs(half - total_of(c));
    if (best < 0 || d < best) {
      best = d;
      count = 0;
    }
    if (d == best) ++count;
  }
  if (status approved = approve(table_count{count, {half - best, half + best}}); !approved.ok())
    return approved;
  for (std::uint64_t c = 1; c <= last; ++c) {
    const fixed_mass total = total_of(c);
    if (std::llabs(half - total) == best && !sink(c, total)) break;
  }
  return status::success();
}

}  // namespace balance
