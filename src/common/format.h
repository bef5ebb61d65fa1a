// Number formatting for every output of the program, independent of the process locale: the
// printf conversions the program's texts carry ("%d", "%2d", "%1.3f", "%5.3f", "%7.3f"), with the
// results C's printf gives in the classic locale, and the console's general number format.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace balance {

// One value for a conversion of format_text: an integer for "%d", a double for "%f".
struct format_arg {
  bool is_integer;
  std::int64_t integer;
  double real;

  format_arg(int value) : is_integer(true), integer(value), real(0.0) {}
  format_arg(std::int64_t value) : is_integer(true), integer(value), real(0.0) {}
  format_arg(double value) : is_integer(false), integer(0), real(value) {}
};

// Appends text to out with each conversion replaced by the next argument. A conversion is '%',
// an optional minimum width, an optional '.' and precision, then 'd' or 'f'; "%%" is a percent
// sign. REQUIRES: the conversions and arguments match in number and kind.
void format_text(std::string& out, std::string_view text, std::initializer_list<format_arg> args);

// Appends value in decimal, right-aligned in at least width characters ("%<width>d").
void append_integer(std::string& out, std::int64_t value, int width = 0);

// Appends value with exactly precision decimals, right-aligned in at least width characters
// ("%<width>.<precision>f"); exact halfway values round to even, as printf does.
void append_fixed(std::string& out, double value, int width, int precision);

// Appends value in the general format of the console summary: six significant digits, exact
// halfway values rounded away from zero, trailing zeros and a bare point dropped, positional when
// the decimal exponent lies from -4 to 5, else d.ddddde+XXX with three exponent digits.
void append_general(std::string& out, double value);

}  // namespace balance
