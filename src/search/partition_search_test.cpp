#include "search/partition_search.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "support/golden.h"
#include "support/memory_platform.h"
#include "support/worked_example.h"

namespace balance {
namespace {

using testing::EXAMPLE_BLOCKS;
using testing::EXAMPLE_SUMMARY;
using testing::EXAMPLE_TRAILER;
using testing::memory_platform;
using testing::to_cp866;
using testing::with_crlf;

// Fixed masses with slot 0 unused.
fixed_masses items(std::initializer_list<fixed_mass> masses) {
  fixed_masses fixed{0};
  fixed.insert(fixed.end(), masses.begin(), masses.end());
  return fixed;
}

int count(const fixed_masses& fixed) { return static_cast<int>(fixed.size()) - 1; }

// The working report as text files store it: UTF-8 golden text in CP866 with CR LF.
std::string on_disk(std::string_view utf8) { return with_crlf(to_cp866(utf8)); }

// The console summary for a tally, with equal clock readings.
std::string summary_for(int solutions, int visited, int combinations) {
  return to_cp866("Второй алгоритм нахождения сочетаний.\nНайдено " + std::to_string(solutions) +
                  " решений.\nПросмотрено   " + std::to_string(visited) + "  сочетаний  из   " +
                  std::to_string(combinations) + "\nВремя выполнения (c) = 0\n");
}

// A search on the memory platform into a new working report "outdos", with the report split
// where the trailer begins.
struct search_run {
  status result;
  std::string blocks;   // what the working report holds before the trailer
  std::string trailer;  // the trailer, from its first line on
  std::string console;
  int approvals = 0;
  report_size approved;  // what the search asked to write
};

// Runs the search; approve decides on the size it asks for.
search_run run_search(
    memory_platform& sys, const fixed_masses& fixed,
    const std::function<status(const report_size&)>& approve = [](const report_size&) {
      return status::success();
    }) {
  search_run run;
  const std::unique_ptr<raw_file> file = std::move(sys.create_file("outdos").file);
  text_writer writer(*file);
  const std::string path = "outdos";
  search_output out{writer,
                    path,
                    [&](const report_size& size) {
                      ++run.approvals;
                      run.approved = size;
                      return approve(size);
                    },
                    {}};
  run.result = search_partitions(sys, fixed, count(fixed), out);
  run.console = out.console;
  const std::string& report = sys.files["outdos"];
  const std::size_t trailer_at = report.find(to_cp866("Имеется  набор"));
  run.blocks = report.substr(0, trailer_at);
  if (trailer_at != std::string::npos) run.trailer = report.substr(trailer_at);
  return run;
}

TEST(PartitionSearch, PerfectDivisionOfOneTwoThree) {
  memory_platform sys;
  const search_run run = run_search(sys, items({10000, 20000, 30000}));

  ASSERT_TRUE(run.result.ok());
  EXPECT_EQ(run.blocks, on_disk(EXAMPLE_BLOCKS));
  EXPECT_EQ(run.blocks.size(), 338u);
  EXPECT_EQ(sys.files["outdos"],
            on_disk(std::string(EXAMPLE_BLOCKS) + std::string(EXAMPLE_TRAILER)));
  EXPECT_EQ(run.console, to_cp866(EXAMPLE_SUMMARY));
  // Asked once, before writing: two blocks, and the report with the longest running time.
  EXPECT_EQ(run.approvals, 1);
  EXPECT_EQ(run.approved.solutions, 2);
  EXPECT_EQ(run.approved.working_bytes, 338u + 697u + std::string("1000000000000000").size() - 1);
}

TEST(PartitionSearch, TieAtNonZeroDifferenceKeepsEveryOptimalSubset) {
  memory_platform sys;
  const search_run run = run_search(sys, items({10000, 10000, 10000}));

  ASSERT_TRUE(run.result.ok());
  EXPECT_EQ(run.blocks, on_disk("Решение 1 : \n"
                                "Первая часть : \n"
                                "p[ 1] =   1.000\n"
                                "Масса первой части  m1 =   1.000\n"
                                "Вторая часть : \n"
                                "p[ 2] =   1.000\n"
                                "p[ 3] =   1.000\n"
                                "Масса второй части  m1 =   2.000\n"
                                "\n"
                                "Решение 2 : \n"
                                "Первая часть : \n"
                                "p[ 2] =   1.000\n"
                                "Масса первой части  m1 =   1.000\n"
                                "Вторая часть : \n"
                                "p[ 1] =   1.000\n"
                                "p[ 3] =   1.000\n"
                                "Масса второй части  m1 =   2.000\n"
                                "\n"
                                "Решение 3 : \n"
                                "Первая часть : \n"
                                "p[ 1] =   1.000\n"
                                "p[ 2] =   1.000\n"
                                "Масса первой части  m1 =   2.000\n"
                                "Вторая часть : \n"
                                "p[ 3] =   1.000\n"
                                "Масса второй части  m1 =   1.000\n"
                                "\n"
                                "Решение 4 : \n"
                                "Первая часть : \n"
                                "p[ 3] =   1.000\n"
                                "Масса первой части  m1 =   1.000\n"
                                "Вторая часть : \n"
                                "p[ 1] =   1.000\n"
                                "p[ 2] =   1.000\n"
                                "Масса второй части  m1 =   2.000\n"
                                "\n"
                                "Решение 5 : \n"
                                "Первая часть : \n"
                                "p[ 1] =   1.000\n"
                                "p[ 3] =   1.000\n"
                                "Масса первой части  m1 =   2.000\n"
                                "Вторая часть : \n"
                                "p[ 2] =   1.000\n"
                                "Масса второй части  m1 =   1.000\n"
                                "\n"
                                "Решение 6 : \n"
                                "Первая часть : \n"
                                "p[ 2] =   1.000\n"
                                "p[ 3] =   1.000\n"
                                "Масса первой части  m1 =   2.000\n"
                                "Вторая часть : \n"
                                "p[ 1] =   1.000\n"
                                "Масса второй части  m1 =   1.000\n"
                                "\n"));
  EXPECT_EQ(run.blocks.size(), 1014u);
  EXPECT_EQ(run.console, summary_for(6, 8, 8));
}

TEST(PartitionSearch, StrictImprovementAfterTiesEmptiesTheReportAndRestartsNumbering) {
  // {1} and {2} tie at 1 kg from the half-sum before {1, 2} and {3} reach it exactly.
  memory_platform sys;
  const search_run run = run_search(sys, items({10000, 10000, 20000}));

  ASSERT_TRUE(run.result.ok());
  EXPECT_EQ(run.blocks, on_disk("Решение 1 : \n"
                                "Первая часть : \n"
                                "p[ 1] =   1.000\n"
                                "p[ 2] =   1.000\n"
                                "Масса первой части  m1 =   2.000\n"
                                "Вторая часть : \n"
                                "p[ 3] =   2.000\n"
                                "Масса второй части  m1 =   2.000\n"
                                "\n"
                                "Решение 2 : \n"
                                "Первая часть : \n"
                                "p[ 3] =   2.000\n"
                                "Масса первой части  m1 =   2.000\n"
                                "Вторая часть : \n"
                                "p[ 1] =   1.000\n"
                                "p[ 2] =   1.000\n"
                                "Масса второй части  m1 =   2.000\n"
                                "\n"));
  EXPECT_EQ(run.console, summary_for(2, 8, 8));
}

TEST(PartitionSearch, SingleItemLeavesTheSecondPartEmpty) {
  memory_platform sys;
  const search_run run = run_search(sys, items({55000}));

  ASSERT_TRUE(run.result.ok());
  EXPECT_EQ(run.blocks, on_disk("Решение 1 : \n"
                                "Первая часть : \n"
                                "p[ 1] =   5.500\n"
                                "Масса первой части  m1 =   5.500\n"
                                "Вторая часть : \n"
                                "Масса второй части  m1 =   0.000\n"
                                "\n"));
  EXPECT_EQ(run.console, summary_for(1, 2, 2));
}

TEST(PartitionSearch, NoItemsWritesNoBlockButTheTrailer) {
  memory_platform sys;
  const search_run run = run_search(sys, items({}));

  ASSERT_TRUE(run.result.ok());
  EXPECT_EQ(run.blocks, "");
  EXPECT_NE(run.trailer, "");
  EXPECT_EQ(sys.operations, 2);  // the report's creation and the trailer's write only
  EXPECT_EQ(run.approved.solutions, 0);
  EXPECT_EQ(sys.clock_calls, 2);
  EXPECT_EQ(run.console, summary_for(0, 1, 1));
}

TEST(PartitionSearch, ZeroSumWritesEverySubset) {
  memory_platform sys;
  const search_run run = run_search(sys, items({0, 0}));

  ASSERT_TRUE(run.result.ok());
  EXPECT_EQ(run.blocks, on_disk("Решение 1 : \n"
                                "Первая часть : \n"
                                "p[ 1] =   0.000\n"
                                "Масса первой части  m1 =   0.000\n"
                                "Вторая часть : \n"
                                "p[ 2] =   0.000\n"
                                "Масса второй части  m1 =   0.000\n"
                                "\n"
                                "Решение 2 : \n"
                                "Первая часть : \n"
                                "p[ 2] =   0.000\n"
                                "Масса первой части  m1 =   0.000\n"
                                "Вторая часть : \n"
                                "p[ 1] =   0.000\n"
                                "Масса второй части  m1 =   0.000\n"
                                "\n"
                                "Решение 3 : \n"
                                "Первая часть : \n"
                                "p[ 1] =   0.000\n"
                                "p[ 2] =   0.000\n"
                                "Масса первой части  m1 =   0.000\n"
                                "Вторая часть : \n"
                                "Масса второй части  m1 =   0.000\n"
                                "\n"));
  EXPECT_EQ(run.console, summary_for(3, 4, 4));
}

// The best difference is the smallest a non-empty subset has, whatever the sign of the sum: here
// 0.5 kg from a half-sum of -1.5 kg.
TEST(PartitionSearch, NegativeSumWritesTheNearestSubsets) {
  memory_platform sys;
  const search_run run = run_search(sys, items({-10000, -20000}));

  ASSERT_TRUE(run.result.ok());
  EXPECT_EQ(run.blocks, on_disk("Решение 1 : \n"
                                "Первая часть : \n"
                                "p[ 1] =  -1.000\n"
                                "Масса первой части  m1 =  -1.000\n"
                                "Вторая часть : \n"
                                "p[ 2] =  -2.000\n"
                                "Масса второй части  m1 =  -2.000\n"
                                "\n"
                                "Решение 2 : \n"
                                "Первая часть : \n"
                                "p[ 2] =  -2.000\n"
                                "Масса первой части  m1 =  -2.000\n"
                                "Вторая часть : \n"
                                "p[ 1] =  -1.000\n"
                                "Масса второй части  m1 =  -1.000\n"
                                "\n"));
  EXPECT_EQ(run.approved.solutions, 2);
  EXPECT_EQ(run.console, summary_for(2, 4, 4));
}

TEST(PartitionSearch, MassesOfThousandKilogramsWidenTheField) {
  memory_platform sys;
  const search_run run = run_search(sys, items({12345000, 12345000}));

  ASSERT_TRUE(run.result.ok());
  EXPECT_EQ(run.blocks, on_disk("Решение 1 : \n"
                                "Первая часть : \n"
                                "p[ 1] = 1234.500\n"
                                "Масса первой части  m1 = 1234.500\n"
                                "Вторая часть : \n"
                                "p[ 2] = 1234.500\n"
                                "Масса второй части  m1 = 1234.500\n"
                                "\n"
                                "Решение 2 : \n"
                                "Первая часть : \n"
                                "p[ 2] = 1234.500\n"
                                "Масса первой части  m1 = 1234.500\n"
                                "Вторая часть : \n"
                                "p[ 1] = 1234.500\n"
                                "Масса второй части  m1 = 1234.500\n"
                                "\n"));
  EXPECT_EQ(run.console, summary_for(2, 4, 4));
}

TEST(PartitionSearch, ItemNumbersFromTenFillTheirField) {
  // Nine weights of 1 kg balance one of 9 kg, and nothing else does.
  memory_platform sys;
  const search_run run = run_search(
      sys, items({10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000, 90000}));

  ASSERT_TRUE(run.result.ok());
  EXPECT_EQ(run.blocks, on_disk("Решение 1 : \n"
                                "Первая часть : \n"
                                "p[ 1] =   1.000\n"
                                "p[ 2] =   1.000\n"
                                "p[ 3] =   1.000\n"
                                "p[ 4] =   1.000\n"
                                "p[ 5] =   1.000\n"
                                "p[ 6] =   1.000\n"
                                "p[ 7] =   1.000\n"
                                "p[ 8] =   1.000\n"
                                "p[ 9] =   1.000\n"
                                "Масса первой части  m1 =   9.000\n"
                                "Вторая часть : \n"
                                "p[10] =   9.000\n"
                                "Масса второй части  m1 =   9.000\n"
                                "\n"
                                "Решение 2 : \n"
                                "Первая часть : \n"
                                "p[10] =   9.000\n"
                                "Масса первой части  m1 =   9.000\n"
                                "Вторая часть : \n"
                                "p[ 1] =   1.000\n"
                                "p[ 2] =   1.000\n"
                                "p[ 3] =   1.000\n"
                                "p[ 4] =   1.000\n"
                                "p[ 5] =   1.000\n"
                                "p[ 6] =   1.000\n"
                                "p[ 7] =   1.000\n"
                                "p[ 8] =   1.000\n"
                                "p[ 9] =   1.000\n"
                                "Масса второй части  m1 =   9.000\n"
                                "\n"));
  EXPECT_EQ(run.console, summary_for(2, 1024, 1024));
}

TEST(PartitionSearch, ClockReadingsBracketTheSearch) {
  memory_platform sys;
  sys.clock_readings[0] = 1000;
  sys.clock_readings[1] = 2500;
  const search_run run = run_search(sys, items({10000, 20000, 30000}));

  ASSERT_TRUE(run.result.ok());
  EXPECT_EQ(sys.clock_calls, 2);
  EXPECT_NE(run.trailer.find(to_cp866("Время выполнения (c) = 1.500\r\n")), std::string::npos);
  EXPECT_NE(run.console.find(to_cp866("Время выполнения (c) = 1.5\n")), std::string::npos);
}

TEST(PartitionSearch, WriteFailureStopsTheSearchWithoutSummary) {
  // Operation 1 creates the report. The blocks go through one stream, which writes whenever its
  // buffer fills and once more at the end: the 1, 2, 3 example writes once (2), at the end;
  // sixteen equal masses (12,870 blocks, about 4 MB) write for the first time while blocks are
  // still due, and the search stops there.
  const fixed_masses one_two_three = items({10000, 20000, 30000});
  const fixed_masses sixteen_equal(17, 10000);
  struct row {
    const char* name;
    const fixed_masses& masses;
  };
  const row rows[] = {{"write at the end", one_two_three},
                      {"write while blocks are due", sixteen_equal}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    memory_platform sys;
    sys.fail_operation = 2;
    const search_run run = run_search(sys, r.masses);

    EXPECT_EQ(run.result.kind, failure_kind::cannot_write);
    EXPECT_EQ(run.result.path, "outdos");
    EXPECT_EQ(run.result.reason, "injected failure");
    EXPECT_EQ(sys.operations, 2);
    EXPECT_EQ(run.console, "");
  }
}

// The size is asked for before anything is written, and a refusal ends the search there: even
// for 40 equal masses, whose report would hold 137,846,528,820 blocks (over 100 TB), or 40 of
// mass 0, every one of whose 2^40 - 1 subsets is a solution (over 800 TB).
TEST(PartitionSearch, RefusedSizeStopsTheSearchBeforeItWrites) {
  const struct {
    const char* name;
    fixed_masses masses;
    std::int64_t solutions;
    std::uint64_t at_least_bytes;
  } rows[] = {
      {"1, 2, 3", items({10000, 20000, 30000}), 2, 338 + 697},
      {"40 equal masses", fixed_masses(41, 10000), 137846528820, 100'000'000'000'000},
      {"40 of mass 0", fixed_masses(41, 0), (std::int64_t{1} << 40) - 1, 800'000'000'000'000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    memory_platform sys;
    const status refusal = status::space_failure(1, 2, 3);
    const search_run run = run_search(sys, row.masses, [&](const report_size&) { return refusal; });

    EXPECT_EQ(run.result.kind, failure_kind::not_enough_space);
    EXPECT_EQ(run.approvals, 1);
    EXPECT_EQ(run.approved.solutions, row.solutions);
    EXPECT_GE(run.approved.working_bytes, row.at_least_bytes);
    EXPECT_EQ(sys.operations, 1);  // the report's creation only
    EXPECT_EQ(sys.files["outdos"], "");
    EXPECT_EQ(run.console, "");
  }
}

}  // namespace
}  // namespace balance
