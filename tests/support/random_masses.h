// Random fixed masses for the differential tests of the searches, drawn so that ties are common
// where they matter: small masses, few distinct values, zeros, negatives, all zero, negative sums,
// odd sums, and spread ones. The same seed gives the same masses on every standard library.
#pragma once

#include <cstdint>
#include <random>

#include "common/types.h"

namespace balance::testing {

// A whole number from low to high, the same on every standard library.
std::int64_t draw(std::mt19937_64& random, std::int64_t low, std::int64_t high);

enum class mass_kind {
  small,         // 0 to 5 fixed units of 10
  small_signed,  // -4 to 5 units of 10
  few_values,    // each item one of three values, zero or negative possible
  all_zero,
  negative_sum,  // mostly negative small masses, the sum forced below zero by the caller
  odd_units,     // -7 to 7 single units: odd sums, whose half is cut toward zero
  wide,          // 1.000 to 900.000 kg: few ties
  wide_signed,   // -900.000 to 900.000 kg
  heavy,         // -300,000 to 500,000 tonnes in steps of 100,000: totals beyond 32 bits, ties
  spread,        // up to 100,000 t in grams: hardly any ties, totals far beyond 32 bits
  spread_signed,
  shared_factor,  // spread, but most of them multiples of the prime 1031
};

// The kinds up to heavy, and all of them.
inline constexpr int FIRST_KINDS = static_cast<int>(mass_kind::heavy) + 1;
inline constexpr int ALL_KINDS = static_cast<int>(mass_kind::shared_factor) + 1;

// One mass of kind; values are the three of few_values.
fixed_mass draw_mass(std::mt19937_64& random, mass_kind kind, const fixed_mass (&values)[3]);

// Fixed masses of n items of kind, slot 0 unused: the three values of few_values drawn first, then
// each mass; a negative_sum kind has its first mass lowered until the sum is below zero.
fixed_masses draw_masses(std::mt19937_64& random, mass_kind kind, std::int64_t n);

}  // namespace balance::testing
