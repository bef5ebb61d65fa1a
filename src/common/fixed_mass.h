// Masses in fixed point: a fixed_mass (common/types.h) counts units of 0.0001 kg, so that the
// search adds and compares masses exactly. Masses from a data file keep whole thousandths of a
// kilogram (grams), cut toward zero; the reports print a fixed mass back in kilograms.
#pragma once

#include "common/status.h"
#include "common/types.h"

namespace balance {

// Units of a fixed mass in one gram: every mass converted by to_fixed_mass is a multiple of it.
inline constexpr fixed_mass FIXED_UNITS_PER_GRAM = 10;

// The mass in units of 0.0001 kg: trunc(mass * 1000.0) computed in double precision, times 10.
// REQUIRES: |mass| < MASS_MAGNITUDE_LIMIT.
fixed_mass to_fixed_mass(double mass);

// Converts masses 1..n into fixed (resized to n + 1; slot 0 is 0). Fails with mass_out_of_range,
// naming the first weight whose mass is not finite or not below MASS_MAGNITUDE_LIMIT in magnitude.
status convert_masses(const mass_buffer& masses, int n, fixed_masses& fixed);

// The mass in kilograms, as the reports print it: mass / 10000.0, rounded once to double.
double in_kilograms(fixed_mass mass);

}  // namespace balance
