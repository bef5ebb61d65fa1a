#include "mass_data/mass_reader.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/text_file.h"
#include "platform/text_bytes.h"

namespace balance {

namespace {

// How many significant digits of a mass are kept. The exact decimal value of a point halfway
// between two doubles has at most 767 significant digits, so these digits plus one sticky digit
// for anything dropped after them round exactly as the whole number would.
constexpr std::size_t KEPT_DIGITS = 800;

// Exponent digits beyond this magnitude change nothing: such a mass is zero or too large anyway.
constexpr std::int64_t EXPONENT_CLAMP = 1'000'000'000;

// Decimal exponents of the first significant digit outside this range are zero or overflow
// without asking the conversion (doubles reach from about 4.9e-324 to 1.8e308).
constexpr std::int64_t SMALLEST_EXPONENT = -400;
constexpr std::int64_t LARGEST_EXPONENT = 400;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

void skip_white_space(text_reader& in) {
  while (is_white_space(in.peek())) in.get();
}

// Takes an optional sign; true when it was a minus.
bool take_sign(text_reader& in) {
  const int c = in.peek();
  if (c != '+' && c != '-') return false;
  in.get();
  return c == '-';
}

// Reads the declared count: optional sign, then decimal digits. Empty when there are no digits or
// the value lies outside the signed 32-bit range. The digits are folded in one at a time, so a
// run of any length costs no memory.
std::optional<std::int32_t> read_declared_count(text_reader& in) {
  skip_white_space(in);
  const bool negative = take_sign(in);
  constexpr std::int64_t LIMIT = std::int64_t{INT32_MAX} + 1;
  std::int64_t magnitude = 0;
  bool any_digit = false;
  bool too_large = false;
  while (is_digit(in.peek())) {
    magnitude = magnitude * 10 + (in.get() - '0');
    if (magnitude > LIMIT) {
      too_large = true;
      magnitude = LIMIT;
    }
    any_digit = true;
  }
  if (!any_digit || too_large) return std::nullopt;
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// A decimal number as digits * 10^exponent, with the digits bounded in length: the digits are the
// significant ones (leading zeros dropped), digits past KEPT_DIGITS only shift the exponent and
// set sticky when one of them is not zero.
struct bounded_decimal {
  bool negative = false;
  bool any_digit = false;  // a mantissa digit was seen, zeros included
  std::string digits;
  std::int64_t exponent = 0;
  bool sticky = false;
};

void take_mantissa_digit(bounded_decimal& number, char c, bool after_point) {
  number.any_digit = true;
  if (number.digits.empty() && c == '0') {
    if (after_point) --number.exponent;
    return;
  }
  if (number.digits.size() < KEPT_DIGITS) {
    number.digits.push_back(c);
    if (after_point) --number.exponent;
    return;
  }
  if (!after_point) ++number.exponent;
  if (c != '0') number.sticky = true;
}

// Reads digits with at most one point among them.
void scan_mantissa(text_reader& in, bounded_decimal& number) {
  bool after_point = false;
  for (;;) {
    const int c = in.peek();
    if (is_digit(c)) {
      take_mantissa_digit(number, static_cast<char>(in.get()), after_point);
    } else if (c == '.' && !after_point) {
      in.get();
      after_point = true;
    } else {
      return;
    }
  }
}

// Reads the sign and digits that follow an 'e' or 'E'; empty when there are no digits.
std::optional<std::int64_t> scan_exponent(text_reader& in) {
  const bool negative = take_sign(in);
  std::int64_t value = 0;
  bool any_digit = false;
  while (is_digit(in.peek())) {
    value = value * 10 + (in.get() - '0');
    if (value > EXPONENT_CLAMP) value = EXPONENT_CLAMP;
    any_digit = true;
  }
  if (!any_digit) return std::nullopt;
  return negative ? -value : value;
}

// The nearest double; empty when the number is too large for a double. A number too small for
// the smallest double becomes zero of its sign.
std::optional<double> to_double(bounded_decimal& number) {
  const double zero = number.negative ? -0.0 : 0.0;
  if (number.digits.empty()) return zero;
  if (number.sticky) {
    number.digits.push_back('1');
    --number.exponent;
  }
  const std::int64_t leading_exponent =
      number.exponent + static_cast<std::int64_t>(number.digits.size()) - 1;
  if (leading_exponent > LARGEST_EXPONENT) return std::nullopt;
  if (leading_exponent < SMALLEST_EXPONENT) return zero;

  std::string text = number.negative ? "-" : "";
  text += number.digits;
  text += 'e';
  text += std::to_string(number.exponent);
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    if (leading_exponent > 0) return std::nullopt;
    return zero;
  }
  return value;
}

// Reads one mass: optional sign, digits with at most one point (one digit at least), optional
// exponent. The scan is greedy: it takes every byte that can continue a number, so "1e" followed
// by no digit takes the 'e' and is then no number. Empty when the read fails.
std::optional<double> read_mass(text_reader& in) {
  skip_white_space(in);
  bounded_decimal number;
  number.negative = take_sign(in);
  scan_mantissa(in, number);
  if (!number.any_digit) return std::nullopt;
  const int c = in.peek();
  if (c == 'e' || c == 'E') {
    in.get();
    const std::optional<std::int64_t> exponent = scan_exponent(in);
    if (!exponent) return std::nullopt;
    number.exponent += *exponent;
  }
  return to_double(number);
}

// Fills slots 1 to declared, stopping at the first read that fails: it and every later slot
// stay 0.0.
void read_masses(text_reader& in, int declared, mass_buffer& masses) {
  for (int k = 1; k <= declared; ++k) {
    const std::optional<double> mass = read_mass(in);
    if (!mass) return;
    masses[static_cast<std::size_t>(k)] = *mass;
  }
}

int effective_count(const mass_buffer& masses, int declared) {
  int count = 0;
  while (count < declared && masses[static_cast<std::size_t>(count) + 1] != 0.0) ++count;
  return count;
}

mass_read_result failure(status error) { return {mass_read_outcome::failed, 0, std::move(error)}; }

mass_read_result read_failure(const std::string& path, const text_reader& in) {
  return failure(status::file_failure(failure_kind::cannot_read, path, in.error().reason));
}

mass_read_result no_masses(const std::string& path) {
  return failure(status::file_failure(failure_kind::no_masses, path, ""));
}

mass_read_result read_open_file(text_reader& in, const std::string& path, mass_buffer& masses) {
  const std::optional<std::int32_t> declared = read_declared_count(in);
  if (!in.error().ok) return read_failure(path, in);
  if (!declared || *declared < 1) return no_masses(path);
  if (*declared > MASS_CAPACITY) {
    return failure(status::count_failure(failure_kind::too_many_declared, *declared, path));
  }
  for (int k = 0; k <= *declared; ++k) masses[static_cast<std::size_t>(k)] = 0.0;
  read_masses(in, *declared, masses);
  if (!in.error().ok) return read_failure(path, in);
  const int count = effective_count(masses, *declared);
  if (count == 0) return no_masses(path);
  return {mass_read_outcome::masses_read, count, status::success()};
}

}  // namespace

mass_read_result read_mass_file(platform& sys, const std::string& path, mass_buffer& masses) {
  open_result opened = sys.open_file(path);
  if (opened.error.cause == io_cause::missing) {
    return {mass_read_outcome::file_missing, 0,
            status::file_failure(failure_kind::cannot_open, path, opened.error.reason)};
  }
  if (opened.error.cause == io_cause::dangling) {
    return failure(status::file_failure(failure_kind::dangling_link, path, ""));
  }
  if (opened.error.cause == io_cause::not_regular) {
    return failure(status::file_failure(failure_kind::not_regular_file, path, ""));
  }
  if (!opened.file) {
    return failure(status::file_failure(failure_kind::cannot_open, path, opened.error.reason));
  }
  text_reader in(*opened.file);
  mass_read_result result = read_open_file(in, path, masses);
  // A file whose close fails may not have been read correctly either.
  io_result closed = opened.file->close();
  if (!closed.ok && in.error().ok) {
    return failure(status::file_failure(failure_kind::cannot_read, path, std::move(closed.reason)));
  }
  return result;
}

}  // namespace balance
