#include "common/format.h"

#include <gtest/gtest.h>

#include <concepts>
#include <cstdio>
#include <random>
#include <string>

#include "common/fixed_mass.h"
#include "common/texts.h"
#include "support/golden.h"

namespace balance {
namespace {

std::string integer(std::int64_t value, int width) {
  std::string out;
  append_integer(out, value, width);
  return out;
}

std::string fixed(double value, int width, int precision) {
  std::string out;
  append_fixed(out, value, width, precision);
  return out;
}

std::string general(double value) {
  std::string out;
  append_general(out, value);
  return out;
}

TEST(Format, Integers) {
  struct row {
    std::int64_t value;
    int width;
    std::string_view expected;
  };
  const row rows[] = {
      {0, 0, "0"},
      {7, 0, "7"},
      {-42, 0, "-42"},
      {1073741824, 0, "1073741824"},
      {-9223372036854775807 - 1, 0, "-9223372036854775808"},
      {5, 2, " 5"},
      {10, 2, "10"},
      {123, 2, "123"},
      {-5, 2, "-5"},
      {-5, 3, " -5"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.expected);
    EXPECT_EQ(integer(r.value, r.width), r.expected);
  }
}

// The run's 128-bit figures, every digit, as "%d" prints an integer: 2^100 subsets of 100 items.
TEST(Format, WideIntegers) {
  const wide_number two_to_the_100 = wide_number{1} << 100;
  const wide_number most = static_cast<wide_number>(~byte_count{0} >> 1);
  struct row {
    wide_number value;
    int width;
    std::string_view expected;
  };
  const row rows[] = {
      {0, 0, "0"},
      {-42, 0, "-42"},
      {5, 2, " 5"},
      {-9223372036854775807 - 1, 0, "-9223372036854775808"},
      {wide_number{9223372036854775807} + 1, 0, "9223372036854775808"},
      {two_to_the_100, 0, "1267650600228229401496703205376"},
      {two_to_the_100 - 1, 33, "  1267650600228229401496703205375"},
      {-two_to_the_100, 0, "-1267650600228229401496703205376"},
      {most, 0, "170141183460469231731687303715884105727"},
      {-most - 1, 0, "-170141183460469231731687303715884105728"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.expected);
    std::string out = "kept ";
    append_wide_integer(out, r.value, r.width);
    EXPECT_EQ(out, "kept " + std::string(r.expected));
  }
  std::string out;
  format_text(out, texts::TRAILER_VISITED, two_to_the_100, two_to_the_100);
  EXPECT_EQ(out, testing::to_cp866("Просмотрено  1267650600228229401496703205376  сочетаний  из   "
                                   "1267650600228229401496703205376\n"));
}

TEST(Format, FixedPoint) {
  struct row {
    double value;
    int width;
    std::string_view expected;
  };
  const row rows[] = {
      {1.0, 7, "  1.000"},       {0.0, 7, "  0.000"},
      {1234.5, 7, "1234.500"},  // wider than the field, never cut
      {-1.5, 7, " -1.500"},      {-1234.5, 7, "-1234.500"},
      {0.0, 5, "0.000"},         {123456.789, 5, "123456.789"},
      {2.125, 1, "2.125"},       {900.0, 1, "900.000"},
      {0.0005, 1, "0.001"},  // the double lies just above the halfway point
      {1.0005, 1, "1.000"},  // the double lies just below it
      {0.0625, 1, "0.062"},  // exact halfway values go to the even digit
      {0.1875, 1, "0.188"},      {-0.0625, 1, "-0.062"},
      {999.9995, 1, "1000.000"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.expected);
    EXPECT_EQ(fixed(r.value, r.width, 3), r.expected);
  }
}

TEST(Format, General) {
  struct row {
    double value;
    std::string_view expected;
  };
  const row rows[] = {
      {0.0, "0"},
      {1.0, "1"},
      {-1.5, "-1.5"},
      {0.5, "0.5"},
      {100000.0, "100000"},
      {1000000.0, "1e+006"},
      {123456.5, "123457"},  // exact halfway: away from zero
      {-123456.5, "-123457"},
      {0.0001, "0.0001"},
      {0.00001, "1e-005"},
      {0.000123456789, "0.000123457"},
      {0.000099999999, "0.0001"},  // rounding carries into the next decade
      {1e-10, "1e-010"},
      {1e100, "1e+100"},
      {-1.5e300, "-1.5e+300"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.expected);
    EXPECT_EQ(general(r.value), r.expected);
  }
}

TEST(Format, ElapsedSecondsInReportAndOnConsole) {
  struct row {
    double milliseconds;
    std::string_view in_report;
    std::string_view on_console;
  };
  const row rows[] = {
      {0, "0.000", "0"},
      {16, "0.016", "0.016"},
      {1500, "1.500", "1.5"},
      {60000, "60.000", "60"},
      {1234125, "1234.125", "1234.13"},
      {1234567, "1234.567", "1234.57"},
      {123456789, "123456.789", "123457"},
      {999999500, "999999.500", "1e+006"},
      {1234567890, "1234567.890", "1.23457e+006"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.in_report);
    const double seconds = r.milliseconds / 1000.0;
    std::string report;
    format_text(report, checked_format<cp866(u8"%5.3f")>, seconds);
    EXPECT_EQ(report, r.in_report);
    EXPECT_EQ(general(seconds), r.on_console);
  }
}

TEST(Format, TextWithConversions) {
  std::string out = "kept ";
  format_text(out, checked_format<cp866(u8"p[%2d] = %7.3f\n")>, 3, 3.0);
  format_text(out, checked_format<cp866(u8"%d  %d %%Р№")>, std::int64_t{8}, -1);
  format_text(out, checked_format<cp866(u8"")>);
  format_text(out, checked_format<cp866(u8"no conversion\n")>);
  format_text(out, checked_format<cp866(u8"%f|%12.10f|%3d")>, 0.5, 1.0 / 3.0, 7);
  EXPECT_EQ(out, "kept p[ 3] =   3.000\n8  -1 %\x90\xFCno conversion\n0.500000|0.3333333333|  7");
}

// format_text compiles only when the arguments match the text's conversions in number and kind:
// "%d" takes an int or a std::int64_t, "%f" a double, and nothing converts implicitly.
template <typename Text, typename... Args>
concept formats_with = requires(std::string& out, const Text& text, Args... args) {
  format_text(out, text, args...);
};
using item_line = decltype(texts::ITEM_LINE);  // "p[%2d] = %7.3f\n"
static_assert(formats_with<item_line, int, double>);
static_assert(formats_with<item_line, std::int64_t, double>);
static_assert(formats_with<item_line, wide_number, double>);
static_assert(!formats_with<item_line, byte_count, double>);  // the unsigned 128 bits
static_assert(!formats_with<item_line, double, int>);         // swapped
static_assert(!formats_with<item_line, int>);
static_assert(!formats_with<item_line, int, double, int>);
static_assert(!formats_with<item_line>);
static_assert(!formats_with<item_line, int, float>);
static_assert(!formats_with<item_line, int, int>);
static_assert(!formats_with<item_line, unsigned, double>);
static_assert(!formats_with<item_line, std::size_t, double>);
static_assert(!formats_with<item_line, bool, double>);
static_assert(!formats_with<item_line, char, double>);
static_assert(formats_with<decltype(texts::TRAILER_VISITED), std::int64_t, std::int64_t>);
static_assert(!formats_with<decltype(texts::TRAILER_VISITED), std::int64_t>);
static_assert(!formats_with<decltype(texts::TRAILER_ELAPSED), std::int64_t>);
static_assert(!formats_with<decltype(texts::BLOCK_HEADER), double>);
// Only checked formats are formatted: not a plain text, nor a string made at run time.
static_assert(!formats_with<decltype(texts::FIRST_PART_HEADER)>);
static_assert(!formats_with<std::string_view, int>);
static_assert(!formats_with<const char*, int>);

// A text makes a checked format only when every '%' in it starts a conversion the formatting
// does as printf would, or "%%"; the kinds are read off the text.
template <cp866_text Text>
concept is_checked_format = requires {
  checked_format<Text>;
};
static_assert(std::same_as<decltype(checked_format<cp866(u8"%2d %% %7.3f %f %d")>),
                           const format_string<conversion_kind::integer, conversion_kind::real,
                                               conversion_kind::real, conversion_kind::integer>>);
static_assert(std::same_as<decltype(checked_format<cp866(u8"100%% Р")>), const format_string<>>);
static_assert(is_checked_format<cp866(u8"%99.99f %99d")>);
static_assert(!is_checked_format<cp866(u8"%")>);
static_assert(!is_checked_format<cp866(u8"%%%")>);
static_assert(!is_checked_format<cp866(u8"%7.3")>);
static_assert(!is_checked_format<cp866(u8"%s")>);
static_assert(!is_checked_format<cp866(u8"%u")>);
static_assert(!is_checked_format<cp866(u8"%ld")>);
static_assert(!is_checked_format<cp866(u8"%.3d")>);     // precision of an integer
static_assert(!is_checked_format<cp866(u8"%7.f")>);     // a point without precision
static_assert(!is_checked_format<cp866(u8"%05d")>);     // zero padding
static_assert(!is_checked_format<cp866(u8"%-5d")>);     // left alignment
static_assert(!is_checked_format<cp866(u8"%+d")>);      // sign
static_assert(!is_checked_format<cp866(u8"%100d")>);    // a width of three digits
static_assert(!is_checked_format<cp866(u8"%1.100f")>);  // a precision of three digits
static_assert(!is_checked_format<cp866(u8"%*d")>);

// Where each conversion sits, for code that writes a number in its place itself.
static_assert(texts::ITEM_LINE.conversion(0).begin == 2);
static_assert(texts::ITEM_LINE.conversion(0).end == 5);
static_assert(texts::ITEM_LINE.conversion(0).width == 2);
static_assert(texts::ITEM_LINE.conversion(1).begin == 9);
static_assert(texts::ITEM_LINE.conversion(1).end == 14);
static_assert(texts::ITEM_LINE.conversion(1).width == 7);
static_assert(texts::ITEM_LINE.conversion(1).precision == 3);

// The fixed-point conversion must agree with C's printf in the classic locale for every value the
// program prints: thousandths of a kilogram over the whole range of masses and sums, halfway
// cases and values that are not whole thousandths.
TEST(Format, FixedPointAgreesWithPrintf) {
  std::mt19937_64 random(20261215);
  std::uniform_int_distribution<std::int64_t> thousandths(-10'000'000'000'000, 10'000'000'000'000);
  std::uniform_real_distribution<double> any(-1e6, 1e6);
  for (int i = 0; i < 20000; ++i) {
    const double value =
        i % 2 == 0 ? in_kilograms(thousandths(random) * FIXED_UNITS_PER_GRAM) : any(random);
    for (const int width : {1, 5, 7}) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%*.3f", width, value);
      std::string out;
      append_fixed(out, value, width, 3);
      ASSERT_EQ(out, expected) << value;
    }
  }
  for (const double tie : {0.0005, 0.0015, 2.5, 1234.1255, -0.0005}) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.3f", tie);
    std::string out;
    append_fixed(out, tie, 0, 3);
    EXPECT_EQ(out, expected) << tie;
  }
}

}  // namespace
}  // namespace balance
