#include "common/format.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace balance {

namespace {

// Pads on the left only and never cuts: a width of 0, or one below the length, leaves the digits
// as they are.
void pad_to_width(std::string& out, std::string_view digits, int width) {
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out.push_back(' ');
  out.append(digits);
}

// The significant decimal digits of |value| rounded to `significant` digits, halfway away from
// zero, and the decimal exponent of the first digit. REQUIRES: value finite and non-zero.
struct rounded_decimal {
  // Exactly `significant` digits, without sign or point: 123.456 rounded to six gives "123456"
  // with exponent 2.
  std::string digits;
  int exponent = 0;
};

rounded_decimal round_significant(double value, int significant) {
  // 800 digits hold the exact decimal expansion of any double, so the rounding below sees the
  // true value and can tell an exact halfway case from one just above or below it.
  std::array<char, 1100> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                    std::chars_format::scientific, 800);
  assert(result.ec == std::errc{});
  const std::string_view exact(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  const std::size_t e_pos = exact.find('e');
  std::string mantissa;  // all digits without the point
  for (std::size_t i = 0; i < e_pos; ++i) {
    if (exact[i] != '.') mantissa.push_back(exact[i]);
  }
  rounded_decimal out;
  // to_chars writes no terminating zero, so the exponent is copied into a string before atoi reads
  // it; atoi accepts its leading sign.
  out.exponent = std::atoi(std::string(exact.substr(e_pos + 1)).c_str());
  out.digits = mantissa.substr(0, static_cast<std::size_t>(significant));
  // The digits are exact, so the first dropped one settles the rounding: 5 or more means at least
  // half. `significant` must stay below the 801 digits produced.
  if (mantissa[static_cast<std::size_t>(significant)] >= '5') {
    int i = significant - 1;
    while (i >= 0 && out.digits[static_cast<std::size_t>(i)] == '9') {
      out.digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i >= 0) {
      ++out.digits[static_cast<std::size_t>(i)];
    } else {
      // Every kept digit was 9 and is now 0. 999999.5 to six digits becomes "100000", the length
      // is kept, and the exponent goes from 5 to 6.
      out.digits.insert(out.digits.begin(), '1');
      out.digits.pop_back();
      ++out.exponent;
    }
  }
  return out;
}

void strip_trailing_zeros(std::string& digits) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

}  // namespace

void append_integer(std::string& out, std::int64_t value, int width) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  pad_to_width(out, {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())}, width);
}

namespace {

// The decimal digits of value, with a minus sign before them when negative is set.
void append_unsigned(std::string& out, byte_count value, bool negative, int width) {
  std::array<char, 41> digits{};  // 2^128 has 39 digits, and the sign
  std::size_t first = digits.size();
  do {
    digits[--first] = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  if (negative) digits[--first] = '-';
  pad_to_width(out, {digits.data() + first, digits.size() - first}, width);
}

}  // namespace

void append_wide_integer(std::string& out, wide_number value, int width) {
  const bool negative = value < 0;
  // The magnitude, computed unsigned so that the most negative value has one too.
  const auto magnitude = static_cast<byte_count>(value);
  append_unsigned(out, negative ? ~magnitude + 1 : magnitude, negative, width);
}

void append_byte_count(std::string& out, byte_count value) {
  append_unsigned(out, value, false, 0);
}

// A sign, 309 integer digits and the point leave room for a precision of up to 89 with any finite
// value.
void append_fixed(std::string& out, double value, int width, int precision) {
  // Enough for the largest double (309 integer digits) with the precisions the program uses.
  std::array<char, 400> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, precision);
  assert(result.ec == std::errc{});
  pad_to_width(out, {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())}, width);
}

void append_general(std::string& out, double value) {
  constexpr int significant = 6;
  if (std::isnan(value)) {
    out.append("nan");
    return;
  }
  // signbit also catches negative zero, which prints as "-0". NaN has already returned, so it
  // never gets a sign.
  if (std::signbit(value)) out.push_back('-');
  if (std::isinf(value)) {
    out.append("inf");
    return;
  }
  if (value == 0.0) {
    out.push_back('0');
    return;
  }
  rounded_decimal rounded = round_significant(value, significant);
  std::string& digits = rounded.digits;
  // The exponent is taken after rounding, so 999999.5 counts as 10 to the 6th and prints as
  // "1e+006", not "1000000".
  const int exponent = rounded.exponent;
  strip_trailing_zeros(digits);
  if (exponent >= -4 && exponent < significant) {
    if (exponent < 0) {
      out.append("0.");
      // With exponent -4, three zeros follow the point: digits "12" give "0.00012".
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits);
      return;
    }
    const auto integer_digits = static_cast<std::size_t>(exponent) + 1;
    // The stripped zeros before the point have to come back: 1200 has digits "12" and exponent 3,
    // so two zeros are added. 12.5 has "125" and exponent 1, and is split after two digits.
    if (digits.size() <= integer_digits) {
      out.append(digits);
      out.append(integer_digits - digits.size(), '0');
    } else {
      out.append(digits, 0, integer_digits);
      out.push_back('.');
      out.append(digits, integer_digits);
    }
    return;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  std::string exponent_digits = std::to_string(std::abs(exponent));
  // The exponent has at least three digits, so 1234567 prints as "1.23457e+006".
  out.append(exponent_digits.size() < 3 ? 3 - exponent_digits.size() : 0, '0');
  out.append(exponent_digits);
}

namespace detail {

void append_formatted(std::string& out, std::string_view text, std::span<const format_arg> args) {
  auto next = args.begin();
  for (std::size_t pos = 0; pos < text.size();) {
    const format_piece piece = format_piece_at(text, pos);
    switch (piece.what) {
      case format_piece::type::literal:
        out.append(text.substr(piece.begin, piece.end - piece.begin));
        break;
      case format_piece::type::percent_sign:
        out.push_back('%');
        break;
      case format_piece::type::conversion:
        assert(next != args.end());
        if (piece.kind == conversion_kind::integer) {
          append_wide_integer(out, next->integer, piece.width);
        } else {
          append_fixed(out, next->real, piece.width, piece.precision);
        }
        ++next;
        break;
      case format_piece::type::malformed:
        assert(false && "format texts are checked when compiled");
        break;
    }
    pos = piece.end;
  }
  assert(next == args.end());
}

}  // namespace detail

}  // namespace balance
