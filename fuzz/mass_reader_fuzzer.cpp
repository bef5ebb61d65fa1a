// The data-file reader on arbitrary bytes. Besides running it under the sanitizers, this checks
// its whole result against a model of the format written here from scratch: the outcome, the
// effective count (never above the declared count or MASS_CAPACITY), why a short list ended and
// where, and every slot of the buffer, bit for bit. The buffer is filled beforehand with a marker
// that is not zero, so slots above the declared count must keep it, and a count that ran past the
// declared count would show. Each input is read twice: in one piece, and three bytes per read, so
// that CR LF pairs and numbers are split across reads.
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "mass_data/mass_reader.h"
#include "support/memory_platform.h"

namespace {

using namespace balance;

constexpr char PATH[] = "d.txt";

// A quiet NaN with a payload of its own: the reader never stores a NaN.
constexpr std::uint64_t MARKER_BITS = 0x7FF8'0000'DEAD'BEEFull;

[[noreturn]] void fail(const char* what, int slot = -1) {
  std::fprintf(stderr, "property violated: %s (slot %d)\n", what, slot);
  std::abort();
}

std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

double marker() { return std::bit_cast<double>(MARKER_BITS); }

// The text of the file as the reader sees it: a byte 0x1A ends it, and a UTF-8 byte-order mark
// before it is skipped. CR LF needs no translation here, since CR and LF are both white space and
// neither can continue a number.
class model_text {
 public:
  explicit model_text(const std::string& bytes) : text_(bytes.substr(0, bytes.find('\x1A'))) {
    if (text_.starts_with("\xEF\xBB\xBF")) text_.erase(0, 3);
  }

  bool starts_with_utf16_mark() const {
    return text_.starts_with("\xFF\xFE") || text_.starts_with("\xFE\xFF");
  }
  // The line of position at, from 1: a CR LF, a lone CR and a lone LF each end one.
  std::int64_t line_at(std::size_t at) const {
    std::int64_t line = 1;
    for (std::size_t k = 0; k < at; ++k) {
      if (text_[k] == '\n' ||
          (text_[k] == '\r' && (k + 1 >= text_.size() || text_[k + 1] != '\n'))) {
        ++line;
      }
    }
    return line;
  }
  // Up to STOP_TEXT_LIMIT bytes from at, to the end of that line.
  std::string rest_of_line(std::size_t at) const {
    std::string rest;
    for (std::size_t k = at; k < text_.size() && rest.size() < STOP_TEXT_LIMIT; ++k) {
      if (text_[k] == '\n' || text_[k] == '\r') break;
      rest.push_back(text_[k]);
    }
    return rest;
  }

  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  void take() { ++pos_; }
  std::size_t position() const { return pos_; }
  std::string from(std::size_t start) const { return text_.substr(start, pos_ - start); }

  void skip_white_space() {
    while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\v' || peek() == '\f' ||
           peek() == '\r') {
      take();
    }
  }
  bool take_if(char c) {
    if (peek() != c) return false;
    take();
    return true;
  }
  bool take_digits() {
    bool any = false;
    while (peek() >= '0' && peek() <= '9') {
      take();
      any = true;
    }
    return any;
  }

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

// The declared count: optional sign and decimal digits, of any length; a count past the
// signed 64-bit range stands as its largest value, which is past the capacity all the same.
std::optional<std::int64_t> model_declared_count(model_text& in) {
  in.skip_white_space();
  const std::size_t start = in.position();
  if (!in.take_if('+')) in.take_if('-');
  if (!in.take_digits()) return std::nullopt;
  const std::string text = in.from(start);
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return value < 0 ? INT64_MIN : INT64_MAX;
  return value;
}

// One mass: the longest prefix of the grammar (sign, digits with at most one point, at least one
// digit, then optionally e or E, a sign and at least one digit), converted by the C library (an
// infinity when it is too large for a double). Empty when there is no number; start is where it
// should begin.
std::optional<double> model_mass(model_text& in, std::size_t& start) {
  in.skip_white_space();
  start = in.position();
  if (!in.take_if('+')) in.take_if('-');
  bool any_digit = in.take_digits();
  if (in.take_if('.')) any_digit = in.take_digits() || any_digit;
  if (!any_digit) return std::nullopt;
  if (in.take_if('e') || in.take_if('E')) {
    if (!in.take_if('+')) in.take_if('-');
    if (!in.take_digits()) return std::nullopt;
  }
  const std::string text = in.from(start);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) fail("model: strtod did not take the whole number");
  return value;
}

// What the reader must leave: the outcome, the count and every slot.
struct expected_read {
  mass_read_outcome outcome = mass_read_outcome::failed;
  failure_kind error = failure_kind::no_masses;
  std::int64_t number = 0;  // too_many_declared: the declared count
  int count = 0;
  int declared = 0;
  list_stop stop;
  mass_buffer slots;
};

expected_read model_read(const std::string& bytes) {
  expected_read expected;
  expected.slots.fill(marker());
  model_text in(bytes);
  if (in.starts_with_utf16_mark()) {
    expected.error = failure_kind::not_plain_text;
    return expected;
  }
  const std::optional<std::int64_t> declared = model_declared_count(in);
  if (in.peek() == 0) {
    expected.error = failure_kind::not_plain_text;
    return expected;
  }
  if (!declared || *declared < 1) return expected;
  if (*declared > MASS_CAPACITY) {
    expected.error = failure_kind::too_many_declared;
    expected.number = *declared;
    return expected;
  }
  const int count = static_cast<int>(*declared);
  for (int k = 0; k <= count; ++k) expected.slots[static_cast<std::size_t>(k)] = 0.0;
  int read = 0;
  list_stop stop;
  for (int k = 1; k <= count; ++k) {
    std::size_t start = 0;
    const std::optional<double> mass = model_mass(in, start);
    if (mass) expected.slots[static_cast<std::size_t>(k)] = *mass;
    if (k == 1 && in.peek() == 0) {
      expected.error = failure_kind::not_plain_text;
      return expected;
    }
    if (!mass) {
      const std::string rest = in.rest_of_line(start);
      stop = rest.empty() ? list_stop{list_end::end_of_text, 0, {}}
                          : list_stop{list_end::unreadable, in.line_at(start), rest};
      break;
    }
    read = k;
  }
  while (expected.count < count &&
         expected.slots[static_cast<std::size_t>(expected.count) + 1] != 0.0) {
    ++expected.count;
  }
  if (expected.count > 0) {
    expected.outcome = mass_read_outcome::masses_read;
    expected.error = failure_kind::none;
    expected.declared = count;
    if (expected.count < read) {
      expected.stop = {list_end::zero_mass, 0, {}};
    } else if (expected.count < count) {
      expected.stop = stop;
    }
  }
  return expected;
}

void check_read(const std::string& bytes, const expected_read& expected, std::size_t read_limit) {
  testing::memory_platform sys;
  sys.files[PATH] = bytes;
  sys.read_limit = read_limit;
  mass_buffer masses;
  masses.fill(marker());
  const mass_read_result result = read_mass_file(sys, PATH, masses);

  if (result.count < 0 || result.count > MASS_CAPACITY) fail("count out of range");
  if (result.outcome != expected.outcome) fail("outcome");
  if (result.error.kind != expected.error) fail("error kind");
  if (result.error.kind == failure_kind::too_many_declared &&
      result.error.number != expected.number) {
    fail("the declared count refused");
  }
  if (result.count != expected.count) fail("effective count");
  if (result.outcome == mass_read_outcome::masses_read && result.declared != expected.declared) {
    fail("declared count");
  }
  if (result.stop.end != expected.stop.end) fail("why the list ended");
  if (result.stop.line != expected.stop.line) fail("the line where the list ended");
  if (result.stop.text != expected.stop.text) fail("the text where the list ended");
  for (std::size_t k = 0; k < masses.size(); ++k) {
    if (bits_of(masses[k]) != bits_of(expected.slots[k])) fail("slot", static_cast<int>(k));
  }
  if (!sys.console.empty()) fail("the reader wrote to the console");
  if (sys.files.size() != 1 || sys.files[PATH] != bytes) fail("the data file changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes =
      size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), size);
  const expected_read expected = model_read(bytes);
  check_read(bytes, expected, bytes.size() + 1);
  check_read(bytes, expected, 3);
  return 0;
}
