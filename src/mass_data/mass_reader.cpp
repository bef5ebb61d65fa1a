#include "mass_data/mass_reader.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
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

// Byte-order marks: UTF-8's is skipped; a file that begins with UTF-16's is no plain text.
constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";
constexpr std::string_view UTF16_LE_MARK = "\xFF\xFE";
constexpr std::string_view UTF16_BE_MARK = "\xFE\xFF";

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The text as the reader scans it, with what a short list must tell: the line it is on, the
// first bytes of the token being read, and whether a NUL byte has stopped a scan (no number
// takes one, so every NUL the reader meets is one where a scan stops).
class data_text {
 public:
  data_text(text_reader& in, std::int64_t first_line)
      : in_(in), line_(first_line), token_line_(first_line) {}

  int peek() {
    const int c = in_.peek();
    if (c == 0) nul_met_ = true;
    return c;
  }
  int get() {
    const int c = in_.get();
    if (c == '\n' || c == '\r') ++line_;
    if (c >= 0 && token_.size() < STOP_TEXT_LIMIT) token_.push_back(static_cast<char>(c));
    return c;
  }
  // A token starts at the next byte.
  void start_token() {
    token_.clear();
    token_line_ = line_;
  }
  // Where the token read last stands: its line and its bytes up to the end of that line.
  list_stop unreadable_token() {
    for (int c = peek(); token_.size() < STOP_TEXT_LIMIT && c >= 0 && c != '\n' && c != '\r';
         c = peek()) {
      get();
    }
    return {list_end::unreadable, token_line_, token_};
  }
  bool nul_met() const { return nul_met_; }

 private:
  text_reader& in_;
  std::int64_t line_;  // a lone CR ends a line too
  std::int64_t token_line_;
  std::string token_;
  bool nul_met_ = false;
};

void skip_white_space(data_text& in) {
  while (is_white_space(in.peek())) in.get();
}

// Takes an optional sign; true when it was a minus.
bool take_sign(data_text& in) {
  const int c = in.peek();
  if (c != '+' && c != '-') return false;
  in.get();
  return c == '-';
}

// The declared count as read: its sign and magnitude, the magnitude held up at COUNT_CEILING so
// that a count of any length is still seen as one past the capacity.
struct declared_count {
  bool negative = false;
  std::int64_t magnitude = 0;  // at most COUNT_CEILING
};

// A declared count of this magnitude or more stands for every larger one too.
constexpr std::int64_t COUNT_CEILING = std::numeric_limits<std::int64_t>::max();

// Reads the declared count: optional sign, then decimal digits. Empty when there are no digits.
// The digits are folded in one at a time, so a run of any length costs no memory.
std::optional<declared_count> read_declared_count(data_text& in) {
  skip_white_space(in);
  declared_count count;
  count.negative = take_sign(in);
  bool any_digit = false;
  while (is_digit(in.peek())) {
    const int digit = in.get() - '0';
    if (count.magnitude > (COUNT_CEILING - digit) / 10) {
      count.magnitude = COUNT_CEILING;
    } else {
      count.magnitude = count.magnitude * 10 + digit;
    }
    any_digit = true;
  }
  if (!any_digit) return std::nullopt;
  return count;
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
void scan_mantissa(data_text& in, bounded_decimal& number) {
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
std::optional<std::int64_t> scan_exponent(data_text& in) {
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

// The nearest double. A number too large for a double becomes an infinity of its sign, one too
// small for the smallest double a zero of its sign.
double to_double(bounded_decimal& number) {
  const double zero = number.negative ? -0.0 : 0.0;
  const double infinity = number.negative ? -std::numeric_limits<double>::infinity()
                                          : std::numeric_limits<double>::infinity();
  if (number.digits.empty()) return zero;
  if (number.sticky) {
    number.digits.push_back('1');
    --number.exponent;
  }
  const std::int64_t leading_exponent =
      number.exponent + static_cast<std::int64_t>(number.digits.size()) - 1;
  if (leading_exponent > LARGEST_EXPONENT) return infinity;
  if (leading_exponent < SMALLEST_EXPONENT) return zero;

  std::string text = number.negative ? "-" : "";
  text += number.digits;
  text += 'e';
  text += std::to_string(number.exponent);
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    return leading_exponent > 0 ? infinity : zero;
  }
  return value;
}

// Reads one mass: optional sign, digits with at most one point (one digit at least), optional
// exponent. The scan is greedy: it takes every byte that can continue a number, so "1e" followed
// by no digit takes the 'e' and is then no number. Empty when the read fails.
std::optional<double> read_mass(data_text& in) {
  skip_white_space(in);
  in.start_token();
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

// How the masses after the count were read.
struct masses_scan {
  int read = 0;                    // slots 1 to read hold masses read
  bool first_ends_at_nul = false;  // the scan of mass 1 stopped at a NUL byte
  list_stop stop;                  // read < declared: where the reading stopped
};

// Fills slots 1 to declared, stopping at the first read that fails: it and every later slot
// stay 0.0.
masses_scan read_masses(data_text& in, int declared, mass_buffer& masses) {
  masses_scan scan;
  for (int k = 1; k <= declared; ++k) {
    const std::optional<double> mass = read_mass(in);
    if (k == 1) scan.first_ends_at_nul = in.nul_met();
    if (!mass) {
      // Only the end of the text leaves nothing to show.
      scan.stop = in.unreadable_token();
      if (scan.stop.text.empty()) scan.stop = {list_end::end_of_text};
      return scan;
    }
    masses[static_cast<std::size_t>(k)] = *mass;
    scan.read = k;
  }
  return scan;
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

mass_read_result not_plain_text(const std::string& path) {
  return failure(status::file_failure(failure_kind::not_plain_text, path, ""));
}

// Why fewer masses than declared are used: a zero among those read, or where the reading stopped.
list_stop short_list_stop(const masses_scan& scan, int count, int declared) {
  if (count == declared) return {};
  if (count < scan.read) return {list_end::zero_mass};
  return scan.stop;
}

mass_read_result read_open_file(text_reader& reader, const std::string& path, mass_buffer& masses,
                                const reader_start& start) {
  reader.take_prefix(UTF8_MARK);
  if (reader.take_prefix(UTF16_LE_MARK) || reader.take_prefix(UTF16_BE_MARK)) {
    return not_plain_text(path);
  }
  data_text in(reader, start.line);
  const std::optional<declared_count> count_read = read_declared_count(in);
  if (!reader.error().ok) return read_failure(path, reader);
  if (in.nul_met()) return not_plain_text(path);
  if (!count_read || count_read->negative || count_read->magnitude < 1) return no_masses(path);
  if (count_read->magnitude > MASS_CAPACITY) {
    return failure(
        status::count_failure(failure_kind::too_many_declared, count_read->magnitude, path));
  }
  const int declared = static_cast<int>(count_read->magnitude);
  for (int k = 0; k <= declared; ++k) masses[static_cast<std::size_t>(k)] = 0.0;
  const masses_scan scan = read_masses(in, declared, masses);
  if (!reader.error().ok) return read_failure(path, reader);
  if (scan.first_ends_at_nul) return not_plain_text(path);
  const int count = effective_count(masses, declared);
  if (count == 0) return no_masses(path);
  return {mass_read_outcome::masses_read, count, status::success(), declared,
          short_list_stop(scan, count, declared)};
}

}  // namespace

mass_read_result read_mass_file(platform& sys, const std::string& path, mass_buffer& masses) {
  return read_mass_file(sys, path, masses, reader_start{});
}

mass_read_result read_mass_file(platform& sys, const std::string& path, mass_buffer& masses,
                                const reader_start& start) {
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
  mass_read_result result = read_open_file(in, path, masses, start);
  // A file whose close fails may not have been read correctly either.
  io_result closed = opened.file->close();
  if (!closed.ok && in.error().ok) {
    return failure(status::file_failure(failure_kind::cannot_read, path, std::move(closed.reason)));
  }
  return result;
}

}  // namespace balance
