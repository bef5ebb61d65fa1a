#include "common/fixed_mass.h"

#include <cmath>

namespace balance {

fixed_mass to_fixed_mass(double mass) {
  // The product is rounded once to double and cut toward zero; the build forbids fused or
  // extended-precision arithmetic, which would change the cut for masses like 1.001.
  const double thousandths = mass * 1000.0;
  return static_cast<fixed_mass>(std::trunc(thousandths)) * FIXED_UNITS_PER_GRAM;
}

status convert_masses(const mass_buffer& masses, int n, fixed_masses& fixed) {
  fixed.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int k = 1; k <= n; ++k) {
    const double mass = masses[static_cast<std::size_t>(k)];
    if (!std::isfinite(mass) || std::fabs(mass) >= MASS_MAGNITUDE_LIMIT) {
      return status::count_failure(failure_kind::mass_out_of_range, k);
    }
    fixed[static_cast<std::size_t>(k)] = to_fixed_mass(mass);
  }
  return status::success();
}

double in_kilograms(fixed_mass mass) { return static_cast<double>(mass) / 10000.0; }

}  // namespace balance
