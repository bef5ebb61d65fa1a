// The data-file reader on arbitrary bytes. Besides running it under the sanitizers, this checks
// its whole result against a model of the format written here from scratch: the outcome, the
// effective count (never above the declared count or MASS_CAPACITY) and every slot of the buffer,
// bit for bit. The buffer is filled beforehand with a marker that is not zero, so slots above the
// declared count must keep it, and a count that ran past the declared count would show. Each input
// is read twice: in one piece, and three bytes per read, so that CR LF pairs and numbers are split
// across reads.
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

// The text of the file as the reader sees it: a byte 0x1A ends it. CR LF needs no translation
// here, since CR and LF are both white space and neither can continue a number.
class model_text {
 public:
  explicit model_text(const std::string& bytes) : text_(bytes.substr(0, bytes.find('\x1A'))) {}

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

// The declared count: optional sign and decimal digits, within the signed 32-bit range.
std::optional<std::int64_t> model_declared_count(model_text& in) {
  in.skip_white_space();
  const std::size_t start = in.position();
  if (!in.take_if('+')) in.take_if('-');
  if (!in.take_digits()) return std::nullopt;
  const std::string text = in.from(start);
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return value;
}

// One mass: the longest prefix of the grammar (sign, digits with at most one point, at least one
// digit, then optionally e or E, a sign and at least one digit), converted by the C library.
// Empty when there is no number or it is too large for a double.
std::optional<double> model_mass(model_text& in) {
  in.skip_white_space();
  const std::size_t start = in.position();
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
  if (std::isinf(value)) return std::nullopt;
  return value;
}

// What the reader must leave: the outcome, the count and every slot.
struct expected_read {
  mass_read_outcome outcome = mass_read_outcome::failed;
  failure_kind error = failure_kind::no_masses;
  int count = 0;
  mass_buffer slots;
};

expected_read model_read(const std::string& bytes) {
  expected_read expected;
  expected.slots.fill(marker());
  model_text in(bytes);
  const std::optional<std::int64_t> declared = model_declared_count(in);
  if (!declared || *declared < 1) return expected;
  if (*declared > MASS_CAPACITY) {
    expected.error = failure_kind::too_many_declared;
    return expected;
  }
  const int count = static_cast<int>(*declared);
  for (int k = 0; k <= count; ++k) expected.slots[static_cast<std::size_t>(k)] = 0.0;
  for (int k = 1; k <= count; ++k) {
    const std::optional<double> mass = model_mass(in);
    if (!mass) break;
    expected.slots[static_cast<std::size_t>(k)] = *mass;
  }
  while (expected.count < count &&
         expected.slots[static_cast<std::size_t>(expected.count) + 1] != 0.0) {
    ++expected.count;
  }
  if (expected.count > 0) {
    expected.outcome = mass_read_outcome::masses_read;
    expected.error = failure_kind::none;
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
  if (result.count != expected.count) fail("effective count");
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
