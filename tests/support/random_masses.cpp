/*
 * Turns a caller's seeded generator into repeatable test masses. draw_masses picks three candidate
 * values, then calls draw_mass for each item, which maps the kind to a range for draw. They all
 * advance one generator, so the order of calls decides the result.
 */
#include "support/random_masses.h"

namespace balance::testing {

std::int64_t draw(std::mt19937_64& random, std::int64_t low, std::int64_t high) {
  // The remainder runs from 0 to high - low: for -4 to 5 it is 0 to 9. high must not be below low.
  return low + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(high - low + 1));
}

fixed_mass draw_mass(std::mt19937_64& random, mass_kind kind, const fixed_mass (&values)[3]) {
  switch (kind) {
    case mass_kind::small:
      return 10 * draw(random, 0, 5);
    case mass_kind::small_signed:
      return 10 * draw(random, -4, 5);
    case mass_kind::few_values:
      return values[draw(random, 0, 2)];
    case mass_kind::all_zero:
      return 0;
    case mass_kind::negative_sum:
      return 10 * draw(random, -9, 3);
    case mass_kind::odd_units:
      return draw(random, -7, 7);
    case mass_kind::wide:
      return 10 * draw(random, 1000, 900000);
    case mass_kind::wide_signed:
      return 10 * draw(random, -900000, 900000);
    case mass_kind::heavy:
      return draw(random, -3, 5) * 1'000'000'000'000;
    case mass_kind::spread:
      return 10 * draw(random, 1, 100'000'000'000);
    case mass_kind::spread_signed:
      return 10 * draw(random, -100'000'000'000, 100'000'000'000);
    case mass_kind::shared_factor:
      return draw(random, 0, 7) == 0 ? draw(random, 1, 1'000'000) : 1031 * draw(random, 1, 1 << 30);
  }
  return 0;
}

fixed_masses draw_masses(std::mt19937_64& random, mass_kind kind, std::int64_t n) {
  // Drawn for every kind, used or not; a braced list is evaluated left to right, so the order is
  // fixed.
  const fixed_mass values[3] = {10 * draw(random, -100, 1000), 10 * draw(random, 0, 1000),
                                10 * draw(random, 0, 1000)};
  fixed_masses masses{0};
  fixed_mass sum = 0;
  for (std::int64_t k = 1; k <= n; ++k) {
    masses.push_back(draw_mass(random, kind, values));
    sum += masses.back();
  }
  // A sum of 20 lowers the first mass by 30, leaving -10.
  if (kind == mass_kind::negative_sum && n > 0 && sum >= 0) masses[1] -= sum + 10;
  return masses;
}

}  // namespace balance::testing
