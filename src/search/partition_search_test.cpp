#include "search/partition_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/fixed_mass.h"
#include "common/format.h"
#include "common/texts.h"
#include "platform/text_bytes.h"
#include "search/subset_table.h"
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
  // The container starts with one element, the unused slot, so that item k sits at index k. Masses
  // are in ten-thousandths of a kilogram: 55000 is printed as 5.500. An empty list still leaves
  // that one slot, which count turns into 0 items.
  fixed_masses fixed{0};
  fixed.insert(fixed.end(), masses.begin(), masses.end());
  return fixed;
}

// Slot 0 is no item, so the count is one less than the size; the masses must therefore hold at
// least that slot.
int count(const fixed_masses& fixed) { return static_cast<int>(fixed.size()) - 1; }

// The working report as text files store it: UTF-8 golden text in CP866 with CR LF.
std::string on_disk(std::string_view utf8) { return with_crlf(to_cp866(utf8)); }

// The console summary for a tally, with equal clock readings.
std::string summary_for(int solutions, int visited, int combinations) {
  // The tests pass 2^n for both visited and combinations, for example 8 and 8 for three items,
  // because the empty subset is counted too. Zero seconds appear as a bare 0 here, while the
  // trailer prints 0.000. Lines end in LF alone, unlike those of the report.
  return to_cp866("Второй алгоритм нахождения сочетаний.\nНайдено " + std::to_string(solutions) +
                  " решений.\nПросмотрено   " + std::to_string(visited) + "  сочетаний  из   " +
                  std::to_string(combinations) + "\nВремя выполнения (c) = 0\n");
}

// A search on the memory platform into a new working report "outdos", with the report split
// where the trailer begins.
struct search_run {
  status result;
  // Holds the whole report when no trailer is found, as after a search that stopped early; trailer
  // is then empty.
  std::string blocks;   // what the working report holds before the trailer
  std::string trailer;  // the trailer, from its first line on
  std::string console;
  int approvals = 0;
  report_size approved;  // what the search asked to write
};

// Runs the search; approve decides on the size it asks for.
search_run run_search(
    memory_platform& sys, const fixed_masses& fixed,
    const std::function<status(const report_size&)>& approve =
        [](const report_size&) { return status::success(); },
    std::optional<std::int64_t> limit = std::nullopt) {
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
  out.limit = limit;
  run.result = search_partitions(sys, fixed, count(fixed), out);
  run.console = out.console;
  const std::string& report = sys.files["outdos"];
  const std::size_t trailer_at = report.find(to_cp866("Имеется  набор"));
  run.blocks = report.substr(0, trailer_at);
  if (trailer_at != std::string::npos) run.trailer = report.substr(trailer_at);
  return run;
}

// The total is 6 kg, so a perfect half weighs 3 kg. Two subsets reach it, {1, 2} and {3}, and each
// gets its own block because swapping the two parts counts as another solution.
TEST(PartitionSearch, PerfectDivisionOfOneTwoThree) {
  memory_platform sys;
  const search_run run = run_search(sys, items({10000, 20000, 30000}));

  ASSERT_TRUE(run.result.ok());
  EXPECT_EQ(run.blocks, on_disk(EXAMPLE_BLOCKS));
  // Pins the size on disk, CR bytes included: two blocks of 169 bytes.
  EXPECT_EQ(run.blocks.size(), 338u);
  EXPECT_EQ(sys.files["outdos"],
            on_disk(std::string(EXAMPLE_BLOCKS) + std::string(EXAMPLE_TRAILER)));
  EXPECT_EQ(run.console, to_cp866(EXAMPLE_SUMMARY));
  // Asked once, before writing: two blocks, and the report with the longest running time.
  EXPECT_EQ(run.approvals, 1);
  // The size is an upper bound, not the final length. The trailer's 697 bytes include the time
  // 0.000, and the bound swaps its single digit before the point for sixteen, adding 15 bytes: 338
  // + 697 + 15 = 1050.
  EXPECT_EQ(run.approved.solutions, 2);
  EXPECT_EQ(run.approved.working_bytes, 338u + 697u + std::string("1000000000000000").size() - 1);
}

// The total is 3 kg and the half 1.5 kg, which no subset can reach. Every subset of one or two
// items misses it by 0.5 kg, so all six are solutions, while the empty and the full subset miss it
// by 1.5 kg. Blocks come in binary counting order with item 1 as the lowest bit: {1}, {2}, {1, 2},
// {3}, {1, 3}, {2, 3}.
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
  // Six blocks of 169 bytes, the same block size as in the 1, 2, 3 example, since each block again
  // lists three items in total.
  EXPECT_EQ(run.blocks.size(), 1014u);
  EXPECT_EQ(run.console, summary_for(6, 8, 8));
}

TEST(PartitionSearch, StrictImprovementAfterTiesEmptiesTheReportAndRestartsNumbering) {
  // {1} and {2} tie at 1 kg from the half-sum before {1, 2} and {3} reach it exactly.
  memory_platform sys;
  // With a half-sum of 2 kg, the order of subsets puts the two worse ones first. The block of {1,
  // 2} must carry number 1, not 3, and no text of the earlier ties may remain in front of it.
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

// The half-sum is 2.75 kg, and both the empty subset and {1} miss it by 2.75 kg. Only {1} gets a
// block: the empty first part is visited, as the 2 in the summary shows, but is never a solution.
// The empty second part keeps its heading and a mass of 0.000.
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

// With n = 0 there is one subset, the empty one, so the tally is 1 of 1 with no solutions. The
// search still succeeds, reads the clock twice and writes a trailer.
TEST(PartitionSearch, NoItemsWritesNoBlockButTheTrailer) {
  memory_platform sys;
  const search_run run = run_search(sys, items({}));

  ASSERT_TRUE(run.result.ok());
  EXPECT_EQ(run.blocks, "");
  EXPECT_NE(run.trailer, "");
  // An operation more would mean that the search touched the file for blocks that do not exist.
  EXPECT_EQ(sys.operations, 2);  // the report's creation and the trailer's write only
  EXPECT_EQ(run.approved.solutions, 0);
  EXPECT_EQ(sys.clock_calls, 2);
  EXPECT_EQ(run.console, summary_for(0, 1, 1));
}

// Every subset weighs 0 and hits the half-sum of 0 exactly, so the three non-empty ones of the
// four are solutions. The empty one is left out here too, although it is just as exact.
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

// The mass field is 7 characters wide, so 1 kg is padded with two spaces, but 1234.500 needs 8.
// The number is printed in full and the line grows by one character, which the size calculation
// has to follow.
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

// Item numbers take two characters, so 1 is padded to "[ 1]" and 10 fills the field without a
// space. The total is 18 kg and the half 9 kg. The nine small items come before {10} in the
// counting order, which fixes the numbering of the two blocks.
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

// The first reading is the start and the second the end: (2500 - 1000) / 1000 = 1.5 seconds. The
// report shows three decimals, the console the shortest general form.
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
  // Seventeen slots give sixteen items, as slot 0 is not counted. The half-sum is 8 kg, so the
  // solutions are the subsets of eight items: 16 choose 8 = 12,870.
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
    // Creation is operation 1 and must succeed, so 2 makes the first write fail, whichever point
    // of the search it belongs to.
    sys.fail_operation = 2;
    const search_run run = run_search(sys, r.masses);

    EXPECT_EQ(run.result.kind, failure_kind::cannot_write);
    EXPECT_EQ(run.result.path, "outdos");
    EXPECT_EQ(run.result.reason, "injected failure");
    // The count stays at the failed write: the search neither retries it nor goes on to write
    // further blocks or the trailer.
    EXPECT_EQ(sys.operations, 2);
    EXPECT_EQ(run.console, "");
  }
}

// The size is asked for before anything is written, and a refusal ends the search there: even
// for 40 equal masses, whose report would hold 137,846,528,820 blocks (over 100 TB), or 40 of
// mass 0, every one of whose 2^40 - 1 subsets is a solution (over 800 TB).
TEST(PartitionSearch, RefusedSizeStopsTheSearchBeforeItWrites) {
  // Solutions are 64-bit because 40 choose 20 does not fit in 32 bits. The two large rows can only
  // finish in reasonable time if the solutions are counted without visiting each of the 2^40
  // subsets.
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
    // Only the kind of this failure is checked below; it shows that the callback's refusal becomes
    // the result of the search.
    const status refusal = status::space_failure(1, 2, 3);
    const search_run run = run_search(sys, row.masses, [&](const report_size&) { return refusal; });

    EXPECT_EQ(run.result.kind, failure_kind::not_enough_space);
    EXPECT_EQ(run.approvals, 1);
    EXPECT_EQ(run.approved.solutions, row.solutions);
    // A lower limit suffices, since the exact figure includes room for the longest running time:
    // for 1, 2, 3 it is 1050, above the 1035 asked for here.
    EXPECT_GE(run.approved.working_bytes, row.at_least_bytes);
    EXPECT_EQ(sys.operations, 1);  // the report's creation only
    EXPECT_EQ(sys.files["outdos"], "");
    EXPECT_EQ(run.console, "");
  }
}

// The solution blocks of a working report, each from its header to its empty line.
std::vector<std::string> blocks_of(const std::string& blocks) {
  const std::string header = to_cp866("Решение ");
  std::vector<std::string> split;
  for (std::size_t at = blocks.find(header); at != std::string::npos;) {
    const std::size_t next = blocks.find(header, at + 1);
    split.push_back(blocks.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return split;
}

// The text that follows the line of the solutions when the report lists only the first `listed`.
std::string listed_line(std::int64_t listed, bool on_disk_) {
  const std::string line = "Из них в отчёт записаны первые " + std::to_string(listed) + ".\n";
  return on_disk_ ? on_disk(line) : to_cp866(line);
}

// With a limit, the report holds the first N blocks of the full report, byte for byte, then the
// full run's trailer with one line more when N leaves some out; the console summary likewise. The
// size asked for is that of the limited report. Three equal masses (6 blocks) and twenty (184,756
// blocks, so that the limit stops the engine in the middle of its lists).
TEST(PartitionSearch, LimitListsTheFirstBlocksAndTheCountOfAll) {
  const struct {
    const char* name;
    fixed_masses masses;
    std::vector<std::int64_t> limits;
  } rows[] = {
      {"three equal masses", fixed_masses(4, 10000), {0, 1, 2, 5, 6, 7, 9223372036854775807}},
      {"twenty equal masses", fixed_masses(21, 10000), {0, 1, 1000, 184755, 184756}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    memory_platform full_sys;
    const search_run full = run_search(full_sys, row.masses);
    ASSERT_TRUE(full.result.ok());
    const std::vector<std::string> all_blocks = blocks_of(full.blocks);
    const auto count = static_cast<std::int64_t>(all_blocks.size());
    const std::string found_line = on_disk("Найдено " + std::to_string(count) + " решений.\n");
    const std::string found_console = to_cp866("Найдено " + std::to_string(count) + " решений.\n");
    for (const std::int64_t limit : row.limits) {
      SCOPED_TRACE(limit);
      memory_platform sys;
      const search_run run = run_search(
          sys, row.masses, [](const report_size&) { return status::success(); }, limit);
      ASSERT_TRUE(run.result.ok());

      std::string first_blocks;
      for (std::int64_t k = 0; k < std::min(limit, count); ++k) {
        first_blocks += all_blocks[static_cast<std::size_t>(k)];
      }
      EXPECT_EQ(run.blocks, first_blocks);
      std::string trailer = full.trailer;
      std::string console = full.console;
      if (limit < count) {
        trailer.insert(trailer.find(found_line) + found_line.size(), listed_line(limit, true));
        console.insert(console.find(found_console) + found_console.size(),
                       listed_line(limit, false));
      }
      EXPECT_EQ(run.trailer, trailer);
      EXPECT_EQ(run.console, console);
      EXPECT_EQ(run.approved.solutions, count);
      EXPECT_EQ(run.approved.listed, limit < count ? limit : -1);
      const std::uint64_t written = sys.files["outdos"].size();
      EXPECT_GE(run.approved.working_bytes, written);
      EXPECT_LE(run.approved.working_bytes, written + 16);  // the longest running time
    }
  }
}

// The worked example limited to one block, whole: its first block, the trailer with the line of
// the one listed, and the console summary with it too.
TEST(PartitionSearch, LimitedWorkedExampleGolden) {
  memory_platform sys;
  const search_run run = run_search(
      sys, items({10000, 20000, 30000}), [](const report_size&) { return status::success(); }, 1);

  ASSERT_TRUE(run.result.ok());
  const std::string_view first_block = EXAMPLE_BLOCKS.substr(0, EXAMPLE_BLOCKS.find("Решение 2"));
  std::string trailer(EXAMPLE_TRAILER);
  trailer.insert(trailer.find("Просмотрено"), "Из них в отчёт записаны первые 1.\n");
  EXPECT_EQ(sys.files["outdos"], on_disk(std::string(first_block) + trailer));
  EXPECT_EQ(run.console, to_cp866("Второй алгоритм нахождения сочетаний.\n"
                                  "Найдено 2 решений.\n"
                                  "Из них в отчёт записаны первые 1.\n"
                                  "Просмотрено   8  сочетаний  из   8\n"
                                  "Время выполнения (c) = 0\n"));
}

// A limit makes the size asked for that of the blocks it lists: 40 equal masses limited to ten
// blocks need a few kilobytes, not 100 TB, and the count of all is still given.
TEST(PartitionSearch, LimitedSizeOfAnAstronomicalReport) {
  memory_platform sys;
  const search_run run = run_search(
      sys, fixed_masses(41, 10000), [](const report_size&) { return status::success(); }, 10);

  ASSERT_TRUE(run.result.ok());
  EXPECT_EQ(run.approved.solutions, 137846528820);
  EXPECT_EQ(run.approved.listed, 10);
  EXPECT_EQ(blocks_of(run.blocks).size(), 10u);
  EXPECT_LT(run.approved.working_bytes, 20'000u);
  EXPECT_EQ(run.approved.parts.below, 200000);
  EXPECT_EQ(run.approved.parts.above, 200000);
  EXPECT_NE(
      run.trailer.find(on_disk("Найдено 137846528820 решений.\n"
                               "Из них в отчёт записаны первые 10.\n"
                               "Просмотрено  1099511627776  сочетаний  из   1099511627776\n")),
      std::string::npos);
}

// Past 62 items, masses of a span the table of subset counts does not take are refused before
// anything is asked or written: 63 masses alternating 5000.001 and 5000.002 kg.
TEST(PartitionSearch, WideSpanPastSixtyTwoItemsIsRefused) {
  fixed_masses masses{0};
  for (int k = 0; k < 63; ++k) masses.push_back(k % 2 == 0 ? 50000010 : 50000020);
  memory_platform sys;
  const search_run run = run_search(sys, masses);

  EXPECT_EQ(run.result.kind, failure_kind::span_too_wide);
  EXPECT_EQ(run.result.number, 315000094);
  EXPECT_EQ(run.result.items, 63);
  EXPECT_EQ(run.approvals, 0);
  EXPECT_EQ(sys.files["outdos"], "");
  EXPECT_FALSE(uses_subset_table(masses, 63));
}

// Which search takes which items: the lists up to 40 items whatever the masses, the table past 40
// when it takes the masses.
TEST(PartitionSearch, TheTableTakesManyItemsOfANarrowSpan) {
  const struct {
    const char* name;
    fixed_masses masses;
    bool table;
  } rows[] = {
      {"40 equal masses", fixed_masses(41, 10000), false},
      {"41 equal masses", fixed_masses(42, 10000), true},
      {"100 equal masses", fixed_masses(101, 10000), true},
      {"100 masses of 999,999 kg", fixed_masses(101, 9999990000), true},
      {"62 masses of a gram", fixed_masses(63, 10), true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(uses_subset_table(row.masses, static_cast<int>(row.masses.size()) - 1), row.table);
  }
  // A span just past what the table takes: 100,000,001 grams, common divisor 1 g.
  fixed_masses wide(45, 10);
  wide[1] = 10 * (100'000'001 - 43);
  EXPECT_EQ(table_span(wide, 44), 100'000'001u);
  EXPECT_FALSE(uses_subset_table(wide, 44));
  wide[1] -= 10;
  EXPECT_TRUE(uses_subset_table(wide, 44));
}

// The block of one subset as plain formatting writes it, on disk.
std::string plain_block(const fixed_masses& masses, int n, int number, wide_subset subset) {
  fixed_mass first = 0;
  fixed_mass total = 0;
  for (int k = 1; k <= n; ++k) {
    total += masses[static_cast<std::size_t>(k)];
    if ((subset >> (k - 1)) & 1U) first += masses[static_cast<std::size_t>(k)];
  }
  std::string text;
  format_text(text, texts::BLOCK_HEADER, number);
  text.append(texts::FIRST_PART_HEADER);
  for (const bool in_first : {true, false}) {
    if (!in_first) text.append(texts::SECOND_PART_HEADER);
    for (int k = 1; k <= n; ++k) {
      if (static_cast<bool>((subset >> (k - 1)) & 1U) == in_first) {
        format_text(text, texts::ITEM_LINE, k, in_kilograms(masses[static_cast<std::size_t>(k)]));
      }
    }
    format_text(text, in_first ? texts::FIRST_PART_MASS : texts::SECOND_PART_MASS,
                in_kilograms(in_first ? first : total - first));
  }
  std::string bytes;
  append_crlf(bytes, text);
  return bytes;
}

// A plain reference for whole masses of a small total, apart from any engine: the number of
// subsets at each total (a table over the totals), and the first subsets at the wanted totals in
// counter order, found from the top item down, each item left out before it is taken, where the
// items below can still make up the rest.
struct small_total_reference {
  int n;
  std::vector<fixed_mass> units;             // item k's mass in units, k = 1..n
  std::vector<wide_number> ways;             // subsets of all n items at each total
  std::vector<std::vector<bool>> reachable;  // reachable[k][t]: some subset of items 1..k has t

  small_total_reference(const fixed_masses& masses, int n_, fixed_mass unit) : n(n_), units(1) {
    fixed_mass sum = 0;
    for (int k = 1; k <= n; ++k) {
      units.push_back(masses[static_cast<std::size_t>(k)] / unit);
      sum += units.back();
    }
    const auto totals = static_cast<std::size_t>(sum) + 1;
    ways.assign(totals, 0);
    ways[0] = 1;
    reachable.assign(static_cast<std::size_t>(n) + 1, std::vector<bool>(totals, false));
    reachable[0][0] = true;
    for (std::size_t k = 1; k <= static_cast<std::size_t>(n); ++k) {
      const auto u = static_cast<std::size_t>(units[k]);
      for (std::size_t t = totals; t-- > u;) ways[t] += ways[t - u];
      for (std::size_t t = 0; t < totals; ++t) {
        reachable[k][t] = reachable[k - 1][t] || (t >= u && reachable[k - 1][t - u]);
      }
    }
  }

  // Appends the first non-empty subsets of items 1..k at total target in units, with the items
  // above in above, in counter order, until out holds wanted.
  void first(int k, fixed_mass target, wide_subset above, std::size_t wanted,
             std::vector<wide_subset>& out) const {
    if (out.size() == wanted || target < 0 ||
        !reachable[static_cast<std::size_t>(k)][static_cast<std::size_t>(target)]) {
      return;
    }
    if (k == 0) {
      if (above != 0) out.push_back(above);
      return;
    }
    first(k - 1, target, above, wanted, out);
    first(k - 1, target - units[static_cast<std::size_t>(k)], above | (wide_subset{1} << (k - 1)),
          wanted, out);
  }
};

// Past 40 items, masses of a narrow span go to the table of subset counts, with or without a
// limit: the count of all in 128 bits against a plain table of counts, the first three blocks
// against the first three subsets in counter order at the optimal totals, every figure exact.
// NEEDS the table engine (subset_table.h) for more than 24 items.
TEST(PartitionSearch, ManyItemsOfANarrowSpanByTheTable) {
  const auto whole_kilograms = [] {
    fixed_masses masses{0};
    for (int k = 1; k <= 100; ++k) masses.push_back(10000 * (1 + (k * 37) % 900));
    return masses;
  };
  // Grams from 1.000 to 30.000 kg: a span of a million, whose reference table stays small.
  const auto grams = [] {
    fixed_masses masses{0};
    std::uint64_t state = 2027;
    for (int k = 1; k <= 100; ++k) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      masses.push_back(10 * static_cast<fixed_mass>(1000 + (state >> 33) % 29001));
    }
    return masses;
  };
  const struct {
    const char* name;
    fixed_masses masses;
    int n;
    fixed_mass unit;  // the masses' common divisor, for the reference
  } rows[] = {
      {"63 equal masses", fixed_masses(64, 10000), 63, 10000},
      {"45 equal masses", fixed_masses(46, 10000), 45, 10000},
      {"100 equal masses", fixed_masses(101, 10000), 100, 10000},
      {"100 masses of whole kilograms", whole_kilograms(), 100, 10000},
      {"41 masses of whole kilograms", whole_kilograms(), 41, 10000},
      {"70 masses in grams", grams(), 70, 10},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(uses_subset_table(row.masses, row.n));
    fixed_masses masses(row.masses.begin(), row.masses.begin() + row.n + 1);
    const small_total_reference reference(masses, row.n, row.unit);
    // The optimal totals in units: the nearest to the half of the sum that some subset reaches.
    const auto sum = static_cast<fixed_mass>(reference.ways.size()) - 1;
    fixed_mass below = sum / 2;
    while (reference.ways[static_cast<std::size_t>(below)] == 0) --below;
    const fixed_mass above = sum - below;
    const wide_number count =
        reference.ways[static_cast<std::size_t>(below)] * (below == above ? 1 : 2);
    std::vector<wide_subset> firsts;
    std::vector<wide_subset> at_above;
    reference.first(row.n, below, 0, 3, firsts);
    if (above != below) reference.first(row.n, above, 0, 3, at_above);
    firsts.insert(firsts.end(), at_above.begin(), at_above.end());
    std::sort(firsts.begin(), firsts.end());
    firsts.resize(std::min<std::size_t>(3, firsts.size()));

    memory_platform sys;
    const search_run run = run_search(
        sys, masses, [](const report_size&) { return status::success(); }, 3);

    ASSERT_TRUE(run.result.ok());
    EXPECT_TRUE(run.approved.solutions == count);
    std::string blocks;
    for (std::size_t i = 0; i < firsts.size(); ++i) {
      blocks += plain_block(masses, row.n, static_cast<int>(i) + 1, firsts[i]);
    }
    EXPECT_EQ(run.blocks, blocks);
    std::string figures = "Найдено ";
    append_wide_integer(figures, count);
    figures += " решений.\nИз них в отчёт записаны первые 3.\nПросмотрено  ";
    append_wide_integer(figures, wide_number{1} << row.n);
    figures += "  сочетаний  из   ";
    append_wide_integer(figures, wide_number{1} << row.n);
    EXPECT_NE(run.trailer.find(on_disk(figures + "\n")), std::string::npos) << run.trailer;
  }
}

}  // namespace
}  // namespace balance
