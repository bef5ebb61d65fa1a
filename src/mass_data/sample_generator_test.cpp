#include "mass_data/sample_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/format.h"
#include "mass_data/mass_reader.h"
#include "support/golden.h"
#include "support/memory_platform.h"

namespace balance {
namespace {

using testing::memory_platform;
using testing::with_crlf;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text does not end with a line end";
  return lines;
}

TEST(SampleGenerator, DrawsForSeedOne) {
  random_generator seeded;
  seed_random(seeded, 1);
  random_generator unseeded;  // holds 1 until seeded
  for (const int expected : {41, 18467, 6334, 26500, 19169, 15724}) {
    EXPECT_EQ(next_random(seeded), expected);
    EXPECT_EQ(next_random(unseeded), expected);
  }
}

TEST(SampleGenerator, DrawsStayWithinRange) {
  random_generator generator;
  seed_random(generator, 0xFFFFFFFFu);
  for (int i = 0; i < 100000; ++i) {
    const int r = next_random(generator);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, RANDOM_MAX);
  }
}

// The printed mass is the exact quotient 1 + r * 899 / 32767 rounded to three decimals, for
// every draw; a mass computed or rounded with less precision shows a different last digit.
TEST(SampleGenerator, EveryDrawPrintsItsExactMass) {
  EXPECT_EQ(sample_mass(0), 1.0);
  EXPECT_EQ(sample_mass(RANDOM_MAX), 900.0);
  for (std::int64_t r = 0; r <= RANDOM_MAX; ++r) {
    // thousandths = round(1000 * (32767 + 899 r) / 32767); never halfway.
    const std::int64_t numerator = 1000 * (32767 + 899 * r);
    const std::int64_t thousandths = (2 * numerator + 32767) / (2 * 32767);
    const std::string expected = std::to_string(thousandths / 1000) + "." +
                                 std::to_string(1000 + thousandths % 1000).substr(1);
    std::string printed;
    format_text(printed, checked_format<cp866(u8"%1.3f")>, sample_mass(static_cast<int>(r)));
    ASSERT_EQ(printed, expected) << "draw " << r;
  }
}

TEST(SampleGenerator, SampleTextForKnownSeeds) {
  const std::vector<std::string> one = lines_of(sample_file_text(1));
  ASSERT_EQ(one.size(), 31u);
  EXPECT_EQ(std::vector<std::string>(one.begin(), one.begin() + 7),
            (std::vector<std::string>{"30", "2.125", "507.663", "174.781", "728.058", "526.923",
                                      "432.406"}));
  EXPECT_EQ(with_crlf(sample_file_text(1)).size(), 266u);

  const std::vector<std::string> billion = lines_of(sample_file_text(1'000'000'000));
  ASSERT_EQ(billion.size(), 31u);
  EXPECT_EQ(std::vector<std::string>(billion.begin(), billion.begin() + 4),
            (std::vector<std::string>{"30", "513.672", "792.258", "818.240"}));
}

TEST(SampleGenerator, WritesTheSampleForTheCalendarTime) {
  const std::pair<std::int64_t, std::uint32_t> rows[] = {
      {1, 1},
      {1'000'000'000, 1'000'000'000},
      {(std::int64_t{1} << 32) + 1, 1},  // only the low 32 bits seed
      {-1, 0xFFFFFFFFu},
  };
  for (const auto& [calendar, seed] : rows) {
    SCOPED_TRACE(calendar);
    memory_platform sys;
    sys.calendar = calendar;
    EXPECT_TRUE(write_sample_file(sys, "x.txt").ok());
    EXPECT_EQ(sys.files["x.txt"], with_crlf(sample_file_text(seed)));
    EXPECT_EQ(sys.files.size(), 1u);
    EXPECT_EQ(sys.console, "");
  }
}

TEST(SampleGenerator, WrittenSampleReadsBackAsThirtyMasses) {
  memory_platform sys;
  sys.calendar = 1;
  ASSERT_TRUE(write_sample_file(sys, "x.txt").ok());
  EXPECT_EQ(sys.files["x.txt"].size(), 266u);
  mass_buffer masses{};
  const mass_read_result result = read_mass_file(sys, "x.txt", masses);
  EXPECT_EQ(result.outcome, mass_read_outcome::masses_read);
  EXPECT_EQ(result.count, SAMPLE_COUNT);
  EXPECT_EQ(masses[1], 2.125);
  EXPECT_EQ(masses[6], 432.406);
  for (int k = 1; k <= SAMPLE_COUNT; ++k) {
    EXPECT_GE(masses[k], 1.0) << k;
    EXPECT_LE(masses[k], 900.0) << k;
  }
}

// The sample is written under a short temporary name beside the data file, no longer than the
// shortest data file name (".txt"), and moved to the data file's name only when complete.
TEST(SampleGenerator, IsWrittenBesideTheDataFileAndMovedIntoPlace) {
  memory_platform sys;
  sys.directories.insert("sub");
  ASSERT_TRUE(write_sample_file(sys, "sub/x.txt").ok());

  ASSERT_EQ(sys.log.size(), 4u);  // create, write, close, move
  const std::string& temporary = sys.log[0].path;
  EXPECT_EQ(sys.log[0].kind, testing::file_operation_kind::create);
  EXPECT_TRUE(temporary.starts_with("sub/~")) << temporary;
  EXPECT_EQ(temporary.size(), std::string("sub/.txt").size());
  EXPECT_EQ(sys.log[3].kind, testing::file_operation_kind::move);
  EXPECT_EQ(sys.log[3].target, "sub/x.txt");
  EXPECT_EQ(sys.files.size(), 1u);
  EXPECT_TRUE(sys.owned.empty());
}

// Another run may write its sample under the same name at the same time: the one that comes
// first stays, and the other run reads it; nothing is written over.
TEST(SampleGenerator, ADataFileThatAppearedMeanwhileIsKept) {
  memory_platform sys;
  sys.calendar = 1;
  const std::string theirs = "30\r\n1.000\r\n";
  // The name is taken by the time the complete sample is moved to it.
  sys.files["x.txt"] = theirs;
  EXPECT_TRUE(write_sample_file(sys, "x.txt").ok());
  EXPECT_EQ(sys.files["x.txt"], theirs);
  EXPECT_EQ(sys.files.size(), 1u);
}

// File operations: 1 create, 2 the one write of the whole text, 3 close, 4 move into place, then
// the removal of what is left.
TEST(SampleGenerator, FailuresAreReportedAndLeaveNoFile) {
  const std::pair<int, failure_kind> rows[] = {
      {1, failure_kind::cannot_create},
      {2, failure_kind::cannot_write},
      {3, failure_kind::cannot_close},
      {4, failure_kind::cannot_create},
  };
  for (const auto& [operation, kind] : rows) {
    SCOPED_TRACE(operation);
    memory_platform sys;
    sys.fail_operation = operation;
    const status result = write_sample_file(sys, "x.txt");
    EXPECT_EQ(result.kind, kind);
    EXPECT_EQ(result.path, "x.txt");
    EXPECT_EQ(result.reason, "injected failure");
    EXPECT_TRUE(sys.files.empty());
    EXPECT_EQ(sys.console, "");
  }
}

}  // namespace
}  // namespace balance
