#include "mass_data/mass_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/memory_platform.h"

namespace balance {
namespace {

using testing::memory_platform;
using testing::with_crlf;

constexpr char PATH[] = "data.txt";

mass_read_result read_bytes(const std::string& bytes, mass_buffer& masses) {
  memory_platform sys;
  sys.files[PATH] = bytes;
  return read_mass_file(sys, PATH, masses);
}

// Slots 1 to expected.size() must hold exactly these values, the sign of zero included.
void expect_slots(const mass_buffer& masses, const std::vector<double>& expected) {
  for (std::size_t k = 1; k <= expected.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(masses[k], expected[k - 1]);
    EXPECT_EQ(std::signbit(masses[k]), std::signbit(expected[k - 1]));
  }
}

void expect_no_masses(const mass_read_result& result) {
  EXPECT_EQ(result.outcome, mass_read_outcome::failed);
  EXPECT_EQ(result.count, 0);
  EXPECT_EQ(result.error.kind, failure_kind::no_masses);
  EXPECT_EQ(result.error.path, PATH);
}

// Checks the effective count (0: the file yields no masses) and the slots 1 to the declared count.
void expect_read(const std::string& bytes, int count, const std::vector<double>& slots) {
  mass_buffer masses{};
  masses.fill(-7.0);
  const mass_read_result result = read_bytes(bytes, masses);
  if (count == 0) {
    expect_no_masses(result);
  } else {
    EXPECT_EQ(result.outcome, mass_read_outcome::masses_read);
    EXPECT_EQ(result.count, count);
    EXPECT_TRUE(result.error.ok());
  }
  EXPECT_EQ(masses[0], slots.empty() ? -7.0 : 0.0);
  expect_slots(masses, slots);
}

struct read_row {
  const char* name;
  std::string text;  // '\n' line ends
  int count;
  std::vector<double> slots;  // slots 1 to the declared count after the read
};

TEST(MassReader, DataFilesGiveTheirEffectiveCount) {
  const std::vector<read_row> rows = {
      {"three masses", "3\n1.500\n2.000\n0.750\n", 3, {1.5, 2.0, 0.75}},
      {"no final line break", "3\n1.500\n2.000\n0.750", 3, {1.5, 2.0, 0.75}},
      {"file ends early", "5\n1.500\n2.000\n0.750\n", 3, {1.5, 2.0, 0.75, 0.0, 0.0}},
      {"third mass not read", "2\n1.500\n2.000\n0.750\n", 2, {1.5, 2.0}},
      {"zero ends the list", "3\n1.500\n0\n0.750\n", 1, {1.5, 0.0, 0.75}},
      {"read fails at abc", "3\n1.500\nabc\n0.750\n", 1, {1.5, 0.0, 0.0}},
      {"read fails at comma", "3\n1,500\n2.000\n0.750\n", 1, {1.0, 0.0, 0.0}},
      {"negative mass", "3\n-1.500\n2.000\n0.750\n", 3, {-1.5, 2.0, 0.75}},
      {"single line", "3 1.5 2 0.75\n", 3, {1.5, 2.0, 0.75}},
      {"declared zero", "0\n1.500\n", 0, {}},
      {"declared negative", "-5\n1.500\n2.000\n", 0, {}},
      {"begins with abc", "abc\n1.500\n", 0, {}},
      {"empty", "", 0, {}},
      {"only white space", " \n\t\n", 0, {}},
      {"first mass zero", "2\n0.000\n1.500\n", 0, {0.0, 1.5}},
      {"first mass unreadable", "2\nx\n1.500\n", 0, {0.0, 0.0}},
      {"negative zero ends the list", "3\n1.5\n-0\n2\n", 1, {1.5, -0.0, 2.0}},
  };
  for (const read_row& row : rows) {
    SCOPED_TRACE(row.name);
    expect_read(row.text, row.count, row.slots);
    SCOPED_TRACE("with CR LF");
    expect_read(with_crlf(row.text), row.count, row.slots);
  }
}

std::string thirty_masses() {
  std::string text;
  for (int k = 1; k <= 30; ++k) text += std::to_string(k) + ".250\n";
  return text;
}

// The declared count ends at the point, so ".5" or ".0" becomes the first mass.
TEST(MassReader, PointAfterTheCountStartsTheFirstMass) {
  std::vector<double> shifted = {0.5};
  for (int k = 1; k <= 29; ++k) shifted.push_back(k + 0.25);
  expect_read("30.5\n" + thirty_masses(), 30, shifted);

  shifted[0] = 0.0;
  expect_read("30.0\n" + thirty_masses(), 0, shifted);
}

TEST(MassReader, LineEndsAndWhiteSpaceCarryNoMeaning) {
  const std::vector<std::pair<const char*, std::string>> files = {
      {"CR LF", "3\r\n1.5\r\n2\r\n0.75\r\n"},
      {"LF only", "3\n1.5\n2\n0.75\n"},
      {"no final line end", "3\r\n1.5\r\n2\r\n0.75"},
      {"tabs", "\t3\t1.5\t\t2\t0.75\t"},
      {"lone CR", "3\r1.5\r2\r0.75\r"},
      {"vertical tab and form feed", "3\v1.5\f2\v\f0.75"},
      {"blank lines", "\r\n\r\n3\r\n\r\n1.5\r\n\r\n2\r\n0.75\r\n\r\n"},
      {"0x1A after the last mass",
       "3\r\n1.5\r\n2\r\n0.75\x1A"
       "99\r\n"},
      {"rubbish after the last mass", "3\n1.5\n2\n0.75abc"},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    expect_read(bytes, 3, {1.5, 2.0, 0.75});
  }
}

TEST(MassReader, EndOfTextByteEndsTheFile) {
  expect_read(
      "3\r\n1.5\r\n2\r\n\x1A"
      "0.75\r\n",
      2, {1.5, 2.0, 0.0});
  expect_read(
      "3\r\n1.5\r\n2\x1A"
      "5\r\n0.75\r\n",
      2, {1.5, 2.0, 0.0});
  expect_read(
      "\x1A"
      "3\r\n1.5\r\n",
      0, {});
}

TEST(MassReader, NumbersNeedNoWhiteSpaceBetweenThem) {
  expect_read("2\n1.2.3\n", 2, {1.2, 0.3});
  expect_read("3\n1-2+3\n", 3, {1.0, -2.0, 3.0});
  expect_read("2\n1e2.5\n", 2, {100.0, 0.5});
  expect_read("2\n1e5e3\n", 1, {1e5, 0.0});
  expect_read("2\n0x10\n", 0, {0.0, 0.0});
}

struct mass_row {
  const char* text;
  double value;
};

// Each token is the one mass of a file that declares one.
TEST(MassReader, MassesThatRead) {
  const double denormal_min = std::numeric_limits<double>::denorm_min();
  const mass_row rows[] = {
      {"1.500", 1.5},
      {"+1.5", 1.5},
      {"-1.5", -1.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"-.25", -0.25},
      {"00012.5", 12.5},
      {"0.1", 0.1},
      {"900.000", 900.0},
      {"123456789.123456789", 123456789.123456789},
      {"1e3", 1000.0},
      {"1E+3", 1000.0},
      {"25e-1", 2.5},
      {"-.5E1", -5.0},
      {"1e-0000000000000000000000001", 0.1},
      {"0.00000000000000000000000000000000000000000000000000001e53", 1.0},
      {"1e308", 1e308},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"1e-320", 1e-320},
      {"4.9406564584124654e-324", denormal_min},
      {"3e-324", denormal_min},
  };
  for (const mass_row& row : rows) {
    SCOPED_TRACE(row.text);
    expect_read(std::string("1\n") + row.text + "\n", 1, {row.value});
  }
}

// These read as a zero of their sign, which ends the list of masses.
TEST(MassReader, MassesThatReadAsZero) {
  const mass_row rows[] = {
      {"0", 0.0},
      {"-0", -0.0},
      {"+0.000", 0.0},
      {"-0.0e5", -0.0},
      {"0e99999999999999999999", 0.0},
      {"2e-324", 0.0},
      {"-2e-324", -0.0},
      {"1e-400", 0.0},
      {"-1e-99999999999999999999", -0.0},
  };
  for (const mass_row& row : rows) {
    SCOPED_TRACE(row.text);
    expect_read(std::string("1\n") + row.text + "\n", 0, {row.value});
  }
}

TEST(MassReader, MassesThatFail) {
  const char* const rows[] = {
      ".", "+", "-", "+.", "-+1", "e5", "abc", "inf", "nan", ",5", "1e", "1e+", "1E-", "1e.5",
  };
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    expect_read(std::string("2\n") + row + "\n1.5\n", 0, {0.0, 0.0});
  }
}

// A number too large for a double reads as an infinity of its sign, which the range check of
// the masses refuses by its number; it neither ends the list nor is taken for a zero.
TEST(MassReader, MassesTooLargeForADoubleReadAsInfinities) {
  const double infinity = std::numeric_limits<double>::infinity();
  const mass_row rows[] = {
      {"1e309", infinity},
      {"-1e309", -infinity},
      {"-1e400", -infinity},
      {"1.8e308", infinity},
      {"1.7976931348623159e308", infinity},
      {"1e99999999999999999999", infinity},
      {"-0.000001e99999999999999999999", -infinity},
  };
  for (const mass_row& row : rows) {
    SCOPED_TRACE(row.text);
    expect_read(std::string("4\n3\n") + row.text + "\n2\n1\n", 4, {3.0, row.value, 2.0, 1.0});
  }
  // The largest double and the numbers that round to it still read as they are.
  expect_read("2\n1e308\n1.7976931348623157e308\n", 2, {1e308, std::numeric_limits<double>::max()});
}

TEST(MassReader, DeclaredCounts) {
  expect_read("+2\n1\n2\n", 2, {1.0, 2.0});
  expect_read("0000000000000000000000000000002\n1\n2\n", 2, {1.0, 2.0});
  expect_read("2\n1\n2\n", 2, {1.0, 2.0});
  expect_read("1 2\n", 1, {2.0});
  for (const char* row : {"+", "- 2", "-0", "+0", "-1", "-2147483648", "-4294967296",
                          "-99999999999999999999999999", "x2", ".5"}) {
    SCOPED_TRACE(row);
    expect_read(std::string(row) + "\n1\n2\n", 0, {});
  }
}

// A count past the capacity is refused as such however many digits it has: a count that does not
// fit 32 or 64 bits is never taken for another (4294967296 for 0, 2^64 + 3 for 3).
TEST(MassReader, DeclaredCountAboveCapacityIsRefusedBeforeAnythingIsStored) {
  constexpr std::int64_t CEILING = std::numeric_limits<std::int64_t>::max();
  const std::pair<std::string, std::int64_t> rows[] = {
      {"101", 101},
      {"+101", 101},
      {"000000000000000000000000000101", 101},
      {"2147483647", 2147483647},
      {"2147483648", 2147483648},
      {"4294967296", 4294967296},
      {"4294967299", 4294967299},
      {"9223372036854775807", CEILING},
      {"9223372036854775808", CEILING},              // 2^63
      {"18446744073709551616", CEILING},             // 2^64
      {"18446744073709551619", CEILING},             // 2^64 + 3
      {"1000000000000000000000000000000", CEILING},  // 10^30
      {std::string(100'000, '9'), CEILING},
  };
  for (const auto& [declared, number] : rows) {
    SCOPED_TRACE(declared.substr(0, 40));
    mass_buffer masses{};
    masses.fill(-7.0);
    const mass_read_result result = read_bytes(declared + "\n1.5\n", masses);
    EXPECT_EQ(result.outcome, mass_read_outcome::failed);
    EXPECT_EQ(result.count, 0);
    EXPECT_EQ(result.error.kind, failure_kind::too_many_declared);
    EXPECT_EQ(result.error.number, number);
    EXPECT_EQ(result.error.path, PATH);
    for (const double slot : masses) EXPECT_EQ(slot, -7.0);
  }
}

// Line numbers go on past 32 bits: the counter starts just below 2^31 instead of the test writing
// a file of two billion lines.
TEST(MassReader, LineNumbersPastThirtyTwoBits) {
  constexpr std::int64_t FIRST = std::int64_t{INT32_MAX} - 1;
  const std::pair<std::string, std::int64_t> rows[] = {
      {"3\n1\nx\n", FIRST + 2},
      {"3\n1\n\n\r\n\rx\n", FIRST + 5},
      {"4\n1 2\n3\n\n\n\n\n\ny\n", FIRST + 8},
  };
  for (const auto& [text, line] : rows) {
    SCOPED_TRACE(text);
    memory_platform sys;
    sys.files[PATH] = text;
    mass_buffer masses{};
    const mass_read_result result = read_mass_file(sys, PATH, masses, reader_start{FIRST});
    ASSERT_EQ(result.outcome, mass_read_outcome::masses_read);
    EXPECT_EQ(result.stop.end, list_end::unreadable);
    EXPECT_EQ(result.stop.line, line);
    EXPECT_GT(result.stop.line, std::int64_t{INT32_MAX});
  }
  memory_platform sys;
  sys.files[PATH] = "2\n1\n\nz\n";
  mass_buffer masses{};
  const std::int64_t near_end = std::numeric_limits<std::int64_t>::max() - 3;
  EXPECT_EQ(read_mass_file(sys, PATH, masses, reader_start{near_end}).stop.line, near_end + 3);
}

TEST(MassReader, CapacityIsFilled) {
  std::string text = "100\n";
  std::vector<double> slots;
  for (int k = 1; k <= 100; ++k) {
    text += std::to_string(k) + ".5\n";
    slots.push_back(k + 0.5);
  }
  expect_read(text, 100, slots);
}

TEST(MassReader, SlotsAboveTheDeclaredCountAreNeverTouched) {
  memory_platform sys;
  mass_buffer masses{};
  masses.fill(9.0);
  sys.files[PATH] = "2\n1.5\n";
  const mass_read_result result = read_mass_file(sys, PATH, masses);
  EXPECT_EQ(result.count, 1);
  EXPECT_EQ(masses[0], 0.0);
  EXPECT_EQ(masses[1], 1.5);
  EXPECT_EQ(masses[2], 0.0);
  for (std::size_t k = 3; k < masses.size(); ++k) EXPECT_EQ(masses[k], 9.0) << k;
}

TEST(MassReader, MissingFileIsReportedWithoutAMessage) {
  memory_platform sys;
  mass_buffer masses{};
  masses.fill(9.0);
  const mass_read_result result = read_mass_file(sys, "x.txt", masses);
  EXPECT_EQ(result.outcome, mass_read_outcome::file_missing);
  EXPECT_EQ(result.count, 0);
  EXPECT_EQ(sys.console, "");
  EXPECT_TRUE(sys.files.empty());
  for (const double slot : masses) EXPECT_EQ(slot, 9.0);
}

// File operations: 1 open, 2 the first read, 3 the read that finds the end, 4 close. A close
// that fails may mean the text was not read correctly, so it counts as a read failure.
TEST(MassReader, OpenAndReadFailuresCarryTheReason) {
  const std::pair<int, failure_kind> rows[] = {
      {1, failure_kind::cannot_open},
      {2, failure_kind::cannot_read},
      {3, failure_kind::cannot_read},
      {4, failure_kind::cannot_read},
  };
  for (const auto& [operation, kind] : rows) {
    SCOPED_TRACE(operation);
    memory_platform sys;
    sys.files[PATH] = "1\n1.5";
    sys.fail_operation = operation;
    mass_buffer masses{};
    const mass_read_result result = read_mass_file(sys, PATH, masses);
    EXPECT_EQ(result.outcome, mass_read_outcome::failed);
    EXPECT_EQ(result.count, 0);
    EXPECT_EQ(result.error.kind, kind);
    EXPECT_EQ(result.error.path, PATH);
    EXPECT_EQ(result.error.reason, "injected failure");
    EXPECT_EQ(sys.console, "");
  }
}

// Only a regular file is read: a directory, a pipe or a device is refused at once, and the
// refusal is told apart from a missing file, which would be replaced by a sample.
TEST(MassReader, OnlyRegularFilesAreRead) {
  mass_buffer masses{};
  const mass_read_result directory = read_mass_file(system_platform(), ".", masses);
  EXPECT_EQ(directory.outcome, mass_read_outcome::failed);
  EXPECT_EQ(directory.error.kind, failure_kind::not_regular_file);
  EXPECT_EQ(directory.error.path, ".");

  memory_platform sys;
  sys.special_files.insert(PATH);
  const mass_read_result pipe = read_mass_file(sys, PATH, masses);
  EXPECT_EQ(pipe.outcome, mass_read_outcome::failed);
  EXPECT_EQ(pipe.error.kind, failure_kind::not_regular_file);
  EXPECT_EQ(pipe.error.path, PATH);
  EXPECT_EQ(sys.console, "");
}

// One more digit than the reader keeps decides the rounding of an exact halfway point.
TEST(MassReader, LongNumbersRoundAsTheirWholeValue) {
  // 1 + 2^-53, exactly halfway between 1 and the next double.
  const std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
  const double above_one = std::nextafter(1.0, 2.0);
  const std::string padding(1000, '0');
  const std::vector<std::pair<std::string, double>> rows = {
      {halfway, 1.0},
      {halfway + padding, 1.0},
      {halfway + padding + "1", above_one},
      // halfway has 54 significant digits; the 1 is the 800th digit, then the 801st.
      {halfway + std::string(800 - 54 - 1, '0') + "1", above_one},
      {halfway + std::string(800 - 54, '0') + "1", above_one},
      {"-" + halfway + padding + "1", -above_one},
      // 5000 digits: 1234567890 repeated, scaled down to about 1.2e9.
      {[] {
         std::string digits;
         for (int i = 0; i < 500; ++i) digits += "1234567890";
         return digits + "e-4990";
       }(),
       1234567890.123456789012345678901234567890},
      {"1" + std::string(1'000'000, '0') + "e-1000000", 1.0},
      {"0." + std::string(1'000'000, '0') + "5e1000000", 0.5},
      {std::string(1'000'000, '0') + "2.5", 2.5},
      {"1" + std::string(1'000'000, '0') + "e-999700", 1e300},
  };
  for (const auto& [text, value] : rows) {
    SCOPED_TRACE(text.substr(0, 60) + "... (" + std::to_string(text.size()) + " bytes)");
    expect_read("1\n" + text + "\n", 1, {value});
  }
}

TEST(MassReader, LongRunsThatOverflowOrVanish) {
  expect_read("2\n1" + std::string(1'000'000, '0') + "\n1\n", 2,
              {std::numeric_limits<double>::infinity(), 1.0});
  expect_read("2\n0." + std::string(1'000'000, '0') + "1\n1\n", 0, {0.0, 1.0});
  expect_read("2\n" + std::string(1'000'000, ' ') + "1.5\n2\n", 2, {1.5, 2.0});
}

struct stop_row {
  const char* name;
  std::string text;  // '\n' line ends
  int count;
  int declared;
  list_end end;
  int line = 0;
  std::string stop_text = "";
};

// The read result says why fewer masses are used than declared, and where an unreadable mass
// stands: its line, and its bytes to the end of that line, at most 20 of them, as stored.
TEST(MassReader, ShortListsSayWhyTheyEnd) {
  const std::string long_garbage = "\xD0\xB0\xD0\xB1 1234567890123456789012345";
  const std::vector<stop_row> rows = {
      {"read whole", "3\n1.5\n2\n0.75\n", 3, 3, list_end::complete},
      {"read whole, words after it", "2\n1.5\n2\nend of list\n", 2, 2, list_end::complete},
      {"decimal commas", "3\n1,5\n2,0\n0,75\n", 1, 3, list_end::unreadable, 2, ",5"},
      {"a word ends the list", "4\n1.5\n2\nend of list\n4\n", 2, 4, list_end::unreadable, 4,
       "end of list"},
      {"only the rest of the line", "3\n1 2 x 3\n4\n", 2, 3, list_end::unreadable, 2, "x 3"},
      {"a number cut short", "3\n1\n\n  1e x\n", 1, 3, list_end::unreadable, 4, "1e x"},
      {"long garbage, 20 bytes", "3\n1\n2\n   " + long_garbage + "\n", 2, 3, list_end::unreadable,
       4, long_garbage.substr(0, 20)},
      {"a long number cut short", "2\n1\n" + std::string(30, '5') + "e+\n", 1, 2,
       list_end::unreadable, 3, std::string(20, '5')},
      {"lone CRs end lines", "3\r1\r\rx\r", 1, 3, list_end::unreadable, 4, "x"},
      {"a zero ends the list", "5\n1\n2\n0\n4\n5\n", 2, 5, list_end::zero_mass},
      {"a zero before an unreadable mass", "5\n1\n0\nx\n", 1, 5, list_end::zero_mass},
      {"the file ends", "5\n1\n2\n", 2, 5, list_end::end_of_text},
      {"the file ends at 0x1A", "5\n1\n2\x1A 3\n", 2, 5, list_end::end_of_text},
  };
  for (const stop_row& row : rows) {
    for (const bool crlf : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (crlf ? ", CR LF" : ""));
      mass_buffer masses{};
      const mass_read_result result = read_bytes(crlf ? with_crlf(row.text) : row.text, masses);
      ASSERT_EQ(result.outcome, mass_read_outcome::masses_read);
      EXPECT_EQ(result.count, row.count);
      EXPECT_EQ(result.declared, row.declared);
      EXPECT_EQ(result.stop.end, row.end);
      EXPECT_EQ(result.stop.line, row.line);
      EXPECT_EQ(result.stop.text, row.stop_text);
    }
  }
}

// A UTF-8 byte-order mark is skipped. UTF-16 and binary files are told apart from files without
// data: a UTF-16 byte-order mark, or a NUL byte where the count or the first mass ends. The
// count's NUL is found before any slot is stored.
TEST(MassReader, ByteOrderMarksAndNulBytes) {
  const std::string nul(1, '\0');
  const std::string utf8 = "\xEF\xBB\xBF";
  expect_read(utf8 + "3\n1.5\n2\n0.75\n", 3, {1.5, 2.0, 0.75});
  expect_read(utf8 + utf8 + "1\n1.5\n", 0, {});
  expect_read("\xEF\xBB" + std::string("3\n1.5\n"), 0, {});
  expect_read("1\n" + utf8 + "1.5\n", 0, {0.0});
  // A NUL past the first mass ends the list like any other byte.
  expect_read("3\n1\n" + nul + "2\n", 1, {1.0, 0.0, 0.0});
  expect_read("3\n1\n2" + nul + "3\n", 2, {1.0, 2.0, 0.0});
  expect_read("1\n1\x1A" + nul, 1, {1.0});

  const std::pair<const char*, std::string> not_plain_text[] = {
      {"UTF-16 LE mark", std::string("\xFF\xFE"
                                     "3\0\n\0"
                                     "1\0",
                                     8)},
      {"UTF-16 BE mark", std::string("\xFE\xFF"
                                     "\0"
                                     "3\0\n\0"
                                     "1",
                                     8)},
      {"UTF-16 LE mark alone", "\xFF\xFE"},
      {"UTF-8 mark, then UTF-16 LE", utf8 + "\xFF\xFE" + "3" + nul},
      {"UTF-16 LE without a mark", std::string("3\0\n\0"
                                               "1\0",
                                               6)},
      {"UTF-16 BE without a mark", std::string("\0"
                                               "3\0\n\0"
                                               "1",
                                               6)},
      {"NUL before the count", "  " + nul + "3\n1\n"},
      {"NUL ends a count of 0", "0" + nul},
      {"NUL ends a count above 100", "101" + nul},
      {"NUL bytes only", std::string(1000, '\0')},
  };
  for (const auto& [name, bytes] : not_plain_text) {
    SCOPED_TRACE(name);
    mass_buffer masses{};
    masses.fill(-7.0);
    const mass_read_result result = read_bytes(bytes, masses);
    EXPECT_EQ(result.outcome, mass_read_outcome::failed);
    EXPECT_EQ(result.error.kind, failure_kind::not_plain_text);
    EXPECT_EQ(result.error.path, PATH);
    for (const double slot : masses) EXPECT_EQ(slot, -7.0);
  }
  for (const std::string& first_mass : {nul + "1\n", "1" + nul + "2\n", "1e" + nul, "-" + nul}) {
    SCOPED_TRACE(first_mass);
    mass_buffer masses{};
    const mass_read_result result = read_bytes("3\n" + first_mass, masses);
    EXPECT_EQ(result.outcome, mass_read_outcome::failed);
    EXPECT_EQ(result.error.kind, failure_kind::not_plain_text);
  }
}

}  // namespace
}  // namespace balance
