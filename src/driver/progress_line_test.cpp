#include "driver/progress_line.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/run_program.h"
#include "support/golden.h"
#include "support/memory_platform.h"

namespace balance {
namespace {

using testing::memory_platform;
using testing::to_cp866;

constexpr std::uint64_t MIB = std::uint64_t{1} << 20;

TEST(ProgressLine, Text) {
  constexpr auto writing = progress_stage::writing;
  EXPECT_EQ(progress_text({writing, 1024, 5000, 12 * MIB + MIB - 1, 2999, 8000}),
            to_cp866("Записано 1024 из 5000 решений, 12 МБ, прошло 0:02, осталось 0:08"));
  EXPECT_EQ(progress_text({writing, 3, 485000, 0, 125000, 3600000}),
            to_cp866("Записано 3 из 485000 решений, 0 МБ, прошло 2:05, осталось 60:00"));
  EXPECT_EQ(progress_text({progress_stage::converting, 1200 * MIB + 5, 5445 * MIB + 7,
                           1200 * MIB + 5, 2000, 7080}),
            to_cp866("Перекодировано 1200 из 5445 МБ, прошло 0:02, осталось 0:07"));
  EXPECT_EQ(progress_text({progress_stage::searching, 379, 1000, 0, 2000, 3270}),
            to_cp866("Просмотрено 37% сочетаний, прошло 0:02, осталось 0:03"));
}

// Updates at the given clock readings (the first is the meter's start), each after another
// 1000 of 10000 blocks; what the line shows, "" for an update that writes nothing.
std::vector<std::string> shown_at(std::vector<std::int64_t> readings, std::int64_t total = 10000) {
  memory_platform sys;
  sys.progress_terminal = true;
  sys.clock_readings = readings;
  std::vector<std::string> shown;
  progress_meter meter(sys, progress_stage::writing, total);
  for (std::size_t i = 1; i < readings.size(); ++i) {
    const std::size_t before = sys.progress.size();
    meter.update(static_cast<std::int64_t>(i) * 1000, i * MIB);
    shown.push_back(sys.progress.size() > before ? sys.progress.back().second : "");
  }
  return shown;
}

TEST(ProgressLine, ShownOnceWritingIsSlowAndMuchRemains) {
  // Not before two seconds.
  EXPECT_EQ(
      shown_at({100, 1000, 2099, 2100}),
      (std::vector<std::string>{
          "", "", to_cp866("Записано 3000 из 10000 решений, 3 МБ, прошло 0:02, осталось 0:04")}));
  // Then at most every quarter of a second.
  EXPECT_EQ(shown_at({0, 2000, 2249, 2250}).back(),
            to_cp866("Записано 3000 из 10000 решений, 3 МБ, прошло 0:02, осталось 0:05"));
  EXPECT_EQ(shown_at({0, 2000, 2249, 2250})[1], "");
  // Not when less than a second is left: 2 s for 9000 of 10000 leaves 0.22 s.
  EXPECT_EQ(shown_at({0, 0, 0, 0, 0, 0, 0, 0, 0, 2000}, 10000).back(), "");
}

// Once the report's size is known the time left is the rest of the run's, by bytes: the stage's
// time per byte so far, over the bytes the run still writes (those of this stage and of the
// converting after the writing). Each row: one update two seconds after the meter's start.
TEST(ProgressLine, TimeLeftOfTheWholeRunByBytes) {
  struct row {
    const char* name;
    progress_stage stage;
    std::int64_t done;  // blocks or bytes, as shown
    std::int64_t total;
    std::uint64_t bytes;
    std::uint64_t run_bytes;
    std::string shown;
  };
  constexpr auto writing = progress_stage::writing;
  constexpr auto converting = progress_stage::converting;
  const row rows[] = {
      // By blocks 0:18 would be left; by bytes, 9 MiB to write and 10 to convert at 2 s per MiB.
      {"writing, the converting counted", writing, 1000, 10000, MIB, 20 * MIB,
       "Записано 1000 из 10000 решений, 1 МБ, прошло 0:02, осталось 0:38"},
      // The blocks written so far are short ones: the bytes, not the blocks, tell the pace.
      {"writing, blocks of unequal size", writing, 5000, 10000, 2 * MIB, 20 * MIB,
       "Записано 5000 из 10000 решений, 2 МБ, прошло 0:02, осталось 0:18"},
      // All blocks but a few are written, and the line still shows: converting is to come.
      {"writing nearly done", writing, 9990, 10000, 10 * MIB - MIB / 10, 20 * MIB,
       "Записано 9990 из 10000 решений, 9 МБ, прошло 0:02, осталось 0:02"},
      {"converting, the rest of the run", converting, static_cast<std::int64_t>(MIB),
       static_cast<std::int64_t>(10 * MIB), MIB, 10 * MIB,
       "Перекодировано 1 из 10 МБ, прошло 0:02, осталось 0:18"},
      // Less than a second of the run is left: no line.
      {"converting nearly done", converting, static_cast<std::int64_t>(9 * MIB),
       static_cast<std::int64_t>(10 * MIB), 9 * MIB, 10 * MIB, ""},
      // More bytes than expected (a trailer shorter than its longest makes fewer): nothing left.
      {"bytes past the run's", writing, 10000, 10000, 21 * MIB, 20 * MIB, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    memory_platform sys;
    sys.progress_terminal = true;
    sys.clock_readings = {0, 2000};
    progress_meter meter(sys, r.stage, r.total, r.run_bytes);
    meter.update(r.done, r.bytes);
    if (r.shown.empty()) {
      EXPECT_TRUE(sys.progress.empty());
    } else {
      ASSERT_EQ(sys.progress.size(), 1u);
      EXPECT_EQ(sys.progress[0].second, to_cp866(r.shown));
    }
  }
}

TEST(ProgressLine, ErasedAtTheEndOnlyWhenShown) {
  memory_platform sys;
  sys.progress_terminal = true;
  sys.clock_readings = {0, 5000};
  {
    progress_meter meter(sys, progress_stage::writing, 10000);
    meter.update(1000, 0);
  }
  ASSERT_EQ(sys.progress.size(), 2u);
  EXPECT_EQ(sys.progress.back().second, "");

  memory_platform quick;
  quick.progress_terminal = true;
  {
    progress_meter meter(quick, progress_stage::writing, 10000);
    meter.update(1000, 0);
  }
  EXPECT_TRUE(quick.progress.empty());
}

// Without a terminal on standard error the clock is not even read.
TEST(ProgressLine, NothingWithoutATerminal) {
  memory_platform sys;
  sys.clock_readings = {0, 5000};
  progress_meter meter(sys, progress_stage::writing, 10000);
  meter.update(1000, 0);
  meter.finish();
  EXPECT_TRUE(sys.progress.empty());
  EXPECT_EQ(sys.clock_calls, 0);
}

// A whole run of 14 equal masses (3432 solutions) whose writing and converting are slow: the line
// shows while the blocks are written, with the time left of the writing and converting together,
// and is gone before the summary, shows again while the report is converted and is gone before
// the final message; the console and the files are those of a run without a terminal on standard
// error.
TEST(ProgressLine, WholeRunErasesTheLineBeforeItsOutputGoesOn) {
  const auto run = [](bool terminal) {
    memory_platform sys;
    sys.progress_terminal = terminal;
    std::string data = "14\r\n";
    for (int k = 0; k < 14; ++k) data += "1.000\r\n";
    sys.files["d.txt"] = data;
    sys.input = "d\n";
    // The search's start, the meter's start, the updates after 1024, 2048 and 3072 blocks, the
    // search's end, then the converting meter's start and its updates.
    sys.clock_readings = {0, 0, 3000, 3300, 3400, 3400, 3400, 6000};
    if (!terminal) sys.clock_readings = {0, 3400};
    EXPECT_EQ(run_program(sys), 0);
    return sys;
  };
  const memory_platform shown = run(true);
  const memory_platform plain = run(false);
  EXPECT_EQ(shown.console, plain.console);
  EXPECT_EQ(shown.files, plain.files);
  ASSERT_EQ(shown.progress.size(), 5u);
  // 1024 of 3432 blocks, a little less than 30 % of the working report, in 3 s: the rest of
  // the writing and all of the converting take 17 s at that pace.
  EXPECT_EQ(shown.progress[0].second,
            to_cp866("Записано 1024 из 3432 решений, 0 МБ, прошло 0:03, осталось 0:17"));
  EXPECT_EQ(shown.progress[2].second, "");
  EXPECT_TRUE(
      shown.progress[3].second.starts_with(to_cp866("Перекодировано 0 из 1 МБ, прошло 0:02")))
      << shown.progress[3].second;
  EXPECT_EQ(shown.progress[4].second, "");
  const std::size_t summary_at = shown.console.find(to_cp866("Второй алгоритм"));
  const std::size_t final_at = shown.console.find(to_cp866("Результат сохранён"));
  for (int i = 0; i < 3; ++i) EXPECT_LE(shown.progress[i].first, summary_at);
  for (int i = 3; i < 5; ++i) {
    EXPECT_GT(shown.progress[i].first, summary_at);
    EXPECT_LE(shown.progress[i].first, final_at);
  }
}

}  // namespace
}  // namespace balance
