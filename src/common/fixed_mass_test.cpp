/*
 * Checks the conversion of masses to fixed point and back on small tables, on a sweep of
 * three-decimal masses and on random whole grams. Expected values are written out or built with
 * integer arithmetic, so the functions under test do not supply their own answers. The round trip
 * also prints through append_fixed, so a failure there can come from the division or from the
 * printing.
 */
#include "common/fixed_mass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "common/format.h"

namespace balance {
namespace {

// 2.002 * 1000.0 rounds to a double just below 2002, so the cut leaves 2001 grams, or 20010 units.
// -1.0005 must give -10000; a floor would give -10010.
TEST(ToFixedMass, CutsTowardZeroAfterOneRoundedProduct) {
  const struct {
    double mass;
    fixed_mass expected;
  } cases[] = {
      {1.000, 10000},     {1.001, 10000},     {2.002, 20010},    {17.3, 173000},
      {123.456, 1234560}, {899.999, 8999990}, {900.0, 9000000},  {0.5, 5000},
      {1.0005, 10000},    {0.0001, 0},        {-1.0005, -10000}, {999999999.999, 9999999999990},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mass);
    EXPECT_EQ(to_fixed_mass(row.mass), row.expected);
  }
}

TEST(ToFixedMass, CountOfThreeDecimalMassesThatLoseAThousandth) {
  int lower = 0;
  int higher = 0;
  for (int thousandths = 1000; thousandths <= 900000; ++thousandths) {
    // The double nearest to the decimal text, as the reader produces it.
    const double mass = std::stod(std::to_string(thousandths / 1000) + "." +
                                  std::string(3 - std::to_string(thousandths % 1000).size(), '0') +
                                  std::to_string(thousandths % 1000));
    const fixed_mass fixed = to_fixed_mass(mass);
    // Counts masses that come out exactly one gram low, such as 1.001, which becomes 10000 units
    // and not 10010.
    lower += fixed == (thousandths - 1) * fixed_mass{10};
    higher += fixed > thousandths * fixed_mass{10};
  }
  // Rounding to nearest in place of the cut would bring this count to 0, so it pins the exact
  // double arithmetic.
  EXPECT_EQ(lower, 5907);
  EXPECT_EQ(higher, 0);
}

TEST(ConvertMasses, RefusesMassesOutOfRangeByWeightNumber) {
  const double limit = 1e9;
  const struct {
    double bad_mass;
    bool refused;
  } cases[] = {
      {999999999.999, false}, {-999999999.999, false}, {limit, true},
      {-limit, true},         {INFINITY, true},        {NAN, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.bad_mass);
    mass_buffer masses{};
    masses[1] = 1.0;
    // The tested mass stands between two good ones: a refusal must name weight 2, and an
    // acceptance must still convert weight 3.
    masses[2] = row.bad_mass;
    masses[3] = 2.0;
    fixed_masses fixed;
    const status result = convert_masses(masses, 3, fixed);
    if (row.refused) {
      EXPECT_EQ(result.kind, failure_kind::mass_out_of_range);
      EXPECT_EQ(result.number, 2);
    } else {
      EXPECT_TRUE(result.ok());
      ASSERT_EQ(fixed.size(), 4u);
      EXPECT_EQ(fixed[1], 10000);
      EXPECT_EQ(fixed[3], 20000);
    }
  }
}

TEST(InKilograms, IsTheNearestDoubleToTheQuotient) {
  const struct {
    fixed_mass mass;
    double kilograms;
  } cases[] = {
      {0, 0.0},    {10000, 1.0},    {10010, 1.001},   {-10010, -1.001},
      {5, 0.0005}, {12345, 1.2345}, {9000000, 900.0}, {9999999999990, 999999999.999},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mass);
    EXPECT_EQ(in_kilograms(row.mass), row.kilograms);
  }
}

// A whole-gram fixed mass prints as exactly its grams over the range of masses and their sums; a
// mass that a data file can hold comes back from its kilograms at most one gram nearer zero.
TEST(InKilograms, RoundTripOfWholeGrams) {
  constexpr auto DATA_FILE_GRAMS = static_cast<std::int64_t>(MASS_MAGNITUDE_LIMIT) * 1000;
  const auto check = [](std::int64_t grams) {
    const fixed_mass mass = grams * FIXED_UNITS_PER_GRAM;
    const auto magnitude = static_cast<std::uint64_t>(grams < 0 ? -grams : grams);
    std::string expected = grams < 0 ? "-" : "";
    // Adding 1000 and dropping the first digit keeps leading zeros: 5 grams gives 1005, then
    // "005".
    expected +=
        std::to_string(magnitude / 1000) + "." + std::to_string(1000 + magnitude % 1000).substr(1);
    std::string printed;
    append_fixed(printed, in_kilograms(mass), 0, 3);
    ASSERT_EQ(printed, expected) << grams;
    // Larger values stand for sums and are only printed, since to_fixed_mass requires a mass below
    // the limit.
    if (magnitude >= DATA_FILE_GRAMS) return;
    const fixed_mass back = to_fixed_mass(in_kilograms(mass));
    const fixed_mass nearer_zero = grams > 0   ? mass - FIXED_UNITS_PER_GRAM
                                   : grams < 0 ? mass + FIXED_UNITS_PER_GRAM
                                               : mass;
    ASSERT_TRUE(back == mass || back == nearer_zero) << grams << " came back as " << back;
  };
  // An ASSERT inside the lambda leaves only the lambda, so the loop itself has to look for a fatal
  // failure.
  for (std::int64_t grams = -1000; grams <= 900000 && !HasFatalFailure(); ++grams) check(grams);
  std::mt19937_64 random(1000);
  for (const std::int64_t limit : {DATA_FILE_GRAMS - 1, 100 * DATA_FILE_GRAMS}) {
    std::uniform_int_distribution<std::int64_t> grams(-limit, limit);
    for (int i = 0; i < 50000 && !HasFatalFailure(); ++i) check(grams(random));
  }
}

}  // namespace
}  // namespace balance
