/*
 * Checks the trailer and the console summary of a search byte for byte, along with the running
 * time and the size bound computed from the same text. Each case passes a hand-made tally and
 * timing through summary_report, which writes into an in-memory file and returns what that file
 * holds. Expected texts are kept as UTF-8 with bare newlines and converted just before comparison,
 * differently for the report and the console. No search is run, so the figures need only suit the
 * formatting under test.
 */
#include "search/run_summary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/golden.h"
#include "support/memory_platform.h"
#include "support/worked_example.h"

namespace balance {
namespace {

using testing::EXAMPLE_SUMMARY;
using testing::EXAMPLE_TRAILER;
using testing::memory_platform;
using testing::to_cp866;
using testing::with_crlf;

// Expected report bytes: CP866 with CRLF line ends. Console expectations go through to_cp866
// alone, because the summary keeps its bare newlines.
std::string on_disk(std::string_view utf8) { return with_crlf(to_cp866(utf8)); }

// The eight lines of the problem statement that open every trailer.
constexpr std::string_view STATEMENT = EXAMPLE_TRAILER.substr(0, EXAMPLE_TRAILER.find("Всего"));

// Items are numbered from 1, so index 0 is a filler that is never printed. 10000 units make one
// kilogram: 20000 prints as 2.000.
const fixed_masses EXAMPLE_MASSES{0, 10000, 20000, 30000};

// The trailer as write_run_summary writes it into a working report that holds `before` already;
// the console summary goes to console.
std::string summary_report(const fixed_masses& masses, int n, const search_tally& tally,
                           const search_timing& timing, std::string& console,
                           const std::string& before = "") {
  // A new platform for each call, so no report sees the bytes of an earlier one.
  memory_platform sys;
  const std::unique_ptr<raw_file> file = std::move(sys.create_file("outdos").file);
  text_writer report(*file);
  report.write(before);
  write_run_summary(report, masses, n, tally, timing, console);
  // The flush must come before sys.files is read, or text still held by the writer could be
  // absent. Its result also shows that the writes succeeded.
  EXPECT_TRUE(report.flush().ok);
  return sys.files["outdos"];
}

TEST(RunSummary, WorkedExampleTrailerAndConsole) {
  std::string console = "before";
  // Equal readings other than zero: only their difference may reach the output, here 0 seconds.
  const search_timing timing{5000.0, 5000.0};

  // The tally gives no listed count, and its default must add no line about listed solutions.
  const std::string report =
      summary_report(EXAMPLE_MASSES, 3, {2, 8, 8}, timing, console, "blocks\n\n");

  EXPECT_EQ(report, "blocks\r\n\r\n" + on_disk(EXAMPLE_TRAILER));
  // Pins the size as a number, so that a change to the golden text or to the conversions cannot
  // pass unnoticed.
  EXPECT_EQ(on_disk(EXAMPLE_TRAILER).size(), 697u);
  // The earlier content must survive, since the summary is appended to the string.
  EXPECT_EQ(console, "before" + to_cp866(EXAMPLE_SUMMARY));
}

TEST(RunSummary, NoItemsGiveTheTrailerAlone) {
  std::string console;

  // With n = 0 no item line is printed, and the one combination is the empty subset, 2^0 = 1.
  const std::string report = summary_report({0}, 0, {0, 1, 1}, {0.0, 0.0}, console);

  EXPECT_EQ(report, on_disk(std::string(STATEMENT) + "Всего элементов:   0\n"
                                                     "Найдено 0 решений.\n"
                                                     "Просмотрено  1  сочетаний  из   1\n"
                                                     "Время выполнения (c) = 0.000\n"));
  EXPECT_EQ(console, to_cp866("Второй алгоритм нахождения сочетаний.\n"
                              "Найдено 0 решений.\n"
                              "Просмотрено   1  сочетаний  из   1\n"
                              "Время выполнения (c) = 0\n"));
}

TEST(RunSummary, WideItemNumbersMassesAndCounts) {
  std::string console;
  // The mass field is seven wide after a space: 10.000 and -1.500 are padded to it, while 1234.500
  // takes eight characters and pushes the line wider instead of being cut.
  const fixed_masses masses{0,     10000, 20000, 30000,  40000,    50000, 60000,
                            70000, 80000, 90000, 100000, 12345000, -15000};
  // 2^30 combinations, though 12 items have only 4096 subsets: the tally is printed as given and
  // never checked against n.
  const search_tally tally{0, 1073741824, 1073741824};

  const std::string report = summary_report(masses, 12, tally, {0.0, 16.0}, console);

  EXPECT_EQ(report,
            on_disk(std::string(STATEMENT) + "Всего элементов:   12\n"
                                             "p[ 1] =   1.000\n"
                                             "p[ 2] =   2.000\n"
                                             "p[ 3] =   3.000\n"
                                             "p[ 4] =   4.000\n"
                                             "p[ 5] =   5.000\n"
                                             "p[ 6] =   6.000\n"
                                             "p[ 7] =   7.000\n"
                                             "p[ 8] =   8.000\n"
                                             "p[ 9] =   9.000\n"
                                             "p[10] =  10.000\n"
                                             "p[11] = 1234.500\n"
                                             "p[12] =  -1.500\n"
                                             "Найдено 0 решений.\n"
                                             "Просмотрено  1073741824  сочетаний  из   1073741824\n"
                                             "Время выполнения (c) = 0.016\n"));
  EXPECT_EQ(console, to_cp866("Второй алгоритм нахождения сочетаний.\n"
                              "Найдено 0 решений.\n"
                              "Просмотрено   1073741824  сочетаний  из   1073741824\n"
                              "Время выполнения (c) = 0.016\n"));
}

TEST(RunSummary, ElapsedTimeIsTheDifferenceOfTheReadings) {
  struct row {
    search_timing timing;
    double seconds;
    std::string_view in_report;
    std::string_view on_console;
  };
  // The report prints three decimals, the console six significant digits. 1234.125 is exact in
  // binary, so it is a true tie, and the console must round it away from zero to 1234.13;
  // half-to-even would give 1234.12. 999999.5 rounds up to seven digits and so switches to an
  // exponent, written with three digits.
  const row rows[] = {
      {{1000.0, 1016.0}, 0.016, "0.016", "0.016"},
      {{250.0, 1234125.0 + 250.0}, 1234.125, "1234.125", "1234.13"},
      {{7.0, 999999500.0 + 7.0}, 999999.5, "999999.500", "1e+006"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.in_report);
    // Exact equality is sound here: the readings are whole milliseconds, and one correctly rounded
    // division by 1000 gives the same double as the literal.
    EXPECT_EQ(elapsed_seconds(r.timing), r.seconds);
    std::string console;
    const std::string report = summary_report({0}, 0, {0, 1, 1}, r.timing, console);
    const std::string report_line = "Время выполнения (c) = " + std::string(r.in_report) + "\n";
    const std::string console_line = "Время выполнения (c) = " + std::string(r.on_console) + "\n";
    EXPECT_TRUE(report.ends_with(on_disk(report_line)));
    EXPECT_TRUE(console.ends_with(to_cp866(console_line)));
  }
}

// The bound holds every running time a run can print, and is reached by the longest.
TEST(RunSummary, TrailerBytesAtMostBoundsEveryRunningTime) {
  const search_tally tally{2, 8, 8};
  const std::uint64_t bound = trailer_bytes_at_most(EXAMPLE_MASSES, 3, tally);
  // The last reading is 1e14 seconds, 15 digits before the point, so its report stays one byte
  // under the bound, which is taken at 1e15 seconds.
  for (const double finished_ms : {0.0, 16.0, 1234125.0, 999999500.0, 1e17}) {
    SCOPED_TRACE(finished_ms);
    std::string console;
    const std::string report =
        summary_report(EXAMPLE_MASSES, 3, tally, {0.0, finished_ms}, console);
    EXPECT_LE(report.size(), bound);
  }
  // The longest time puts 16 digits where the example has the single 0 before its point: 697 + 16
  // - 1 = 712 bytes.
  EXPECT_EQ(on_disk(EXAMPLE_TRAILER).size() + std::string("1000000000000000").size() - 1, bound);
}

// One line after that of the solutions, in the trailer and on the console, when the report lists
// fewer than all of them; none when it lists all (listed negative, equal to the count or past it).
TEST(RunSummary, ListedLineOnlyWhenFewerThanAllAreListed) {
  // The tally below has 2 solutions, so the line is due for 0 and 1 only. Zero counts as a real
  // limit, unlike a negative value.
  const struct {
    wide_number listed;
    bool line;
  } rows[] = {{-1, false}, {0, true}, {1, true}, {2, false}, {3, false}};
  for (const auto& row : rows) {
    // wide_number is wider than 64 bits and std::to_string has no overload for it, hence the casts
    // to int here and below.
    SCOPED_TRACE(static_cast<int>(row.listed));
    std::string trailer(EXAMPLE_TRAILER);
    std::string summary(EXAMPLE_SUMMARY);
    if (row.line) {
      const std::string line =
          "Из них в отчёт записаны первые " + std::to_string(static_cast<int>(row.listed)) + ".\n";
      // Inserted while the text is still UTF-8, as the search word is; after conversion to CP866
      // it would not be found, and insert would throw.
      trailer.insert(trailer.find("Просмотрено"), line);
      summary.insert(summary.find("Просмотрено"), line);
    }
    const search_tally tally{2, 8, 8, row.listed};
    std::string console;
    const std::string report = summary_report(EXAMPLE_MASSES, 3, tally, {0.0, 0.0}, console);
    EXPECT_EQ(report, on_disk(trailer));
    EXPECT_EQ(console, to_cp866(summary));
    // The bound has to grow with the extra line too, so it is compared for each row.
    EXPECT_EQ(trailer_bytes_at_most(EXAMPLE_MASSES, 3, tally),
              report.size() + std::string("1000000000000000").size() - 1);
  }
}

// 100 equal masses: C(100, 50) optimal subsets of 2^100, the first 3 listed; every figure in full.
TEST(RunSummary, FiguresPast64BitsInFull) {
  // No integer literal holds this 30-digit number, so it is built from two halves of 15 digits.
  // The cast must precede the multiplication, which would overflow 64 bits.
  const wide_number c_100_50 =
      static_cast<wide_number>(100891344545564ULL) * 1'000'000'000'000'000 + 193334812497256;
  // The shifted 1 must already be a wide_number: shifting an int by 100 is undefined.
  const search_tally tally{c_100_50, wide_number{1} << 100, wide_number{1} << 100, 3};
  std::string console;
  // Parentheses make 101 equal entries, index 0 included; braces would make a list of two masses.
  const std::string report =
      summary_report(fixed_masses(101, 10000), 100, tally, {0.0, 16.0}, console);

  // Only the end is compared, from item 99 on, which shows a three-digit item number widening its
  // two-character field.
  EXPECT_TRUE(
      report.ends_with(on_disk("p[99] =   1.000\n"
                               "p[100] =   1.000\n"
                               "Найдено 100891344545564193334812497256 решений.\n"
                               "Из них в отчёт записаны первые 3.\n"
                               "Просмотрено  1267650600228229401496703205376  сочетаний  из "
                               "  1267650600228229401496703205376\n"
                               "Время выполнения (c) = 0.016\n")))
      << report;
  EXPECT_EQ(console, to_cp866("Второй алгоритм нахождения сочетаний.\n"
                              "Найдено 100891344545564193334812497256 решений.\n"
                              "Из них в отчёт записаны первые 3.\n"
                              "Просмотрено   1267650600228229401496703205376  сочетаний  из   "
                              "1267650600228229401496703205376\n"
                              "Время выполнения (c) = 0.016\n"));
}

}  // namespace
}  // namespace balance
