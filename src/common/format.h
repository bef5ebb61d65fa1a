// Number formatting for every output of the program, independent of the process locale: the
// printf conversions the program's texts carry ("%d", "%2d", "%1.3f", "%5.3f", "%7.3f"), with the
// results C's printf gives in the classic locale, and the console's general number format.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/format_string.h"
#include "common/types.h"

namespace balance {

namespace detail {

// One value for a conversion: an integer for "%d", a double for "%f".
struct format_arg {
  wide_number integer = 0;
  double real = 0.0;

  explicit format_arg(int value) : integer(value) {}
  explicit format_arg(std::int64_t value) : integer(value) {}
  explicit format_arg(wide_number value) : integer(value) {}
  explicit format_arg(double value) : real(value) {}
};

// Appends text with each conversion replaced by the next of args. REQUIRES: text is a checked
// format whose conversions args match in number and kind.
void append_formatted(std::string& out, std::string_view text, std::span<const format_arg> args);

}  // namespace detail

// Appends text to out with each conversion replaced by the next argument. A call whose arguments
// do not match the text's conversions in number and kind does not compile.
template <conversion_kind... Kinds, typename... Args>
requires format_arguments_for<format_string<Kinds...>, Args...>
void format_text(std::string& out, format_string<Kinds...> text, Args... args) {
  const std::array<detail::format_arg, sizeof...(Args)> values{detail::format_arg(args)...};
  detail::append_formatted(out, text.view(), values);
}

// Appends value in decimal, right-aligned in at least width characters ("%<width>d").
void append_integer(std::string& out, std::int64_t value, int width = 0);

// Appends a 128-bit value in decimal, every digit of it, right-aligned in at least width
// characters, as "%<width>d" would print it if it held one.
void append_wide_integer(std::string& out, wide_number value, int width = 0);

// Appends a byte count in decimal, however large, as "%d" would print it if it held one.
void append_byte_count(std::string& out, byte_count value);

// Appends value with exactly precision decimals, right-aligned in at least width characters
// ("%<width>.<precision>f"); exact halfway values round to even, as printf does.
void append_fixed(std::string& out, double value, int width, int precision);

// Appends value in the general format of the console summary: six significant digits, exact
// halfway values rounded away from zero, trailing zeros and a bare point dropped, positional when
// the decimal exponent lies from -4 to 5, else d.ddddde+XXX with three exponent digits.
void append_general(std::string& out, double value);

}  // namespace balance
