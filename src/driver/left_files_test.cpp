#include "driver/left_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run_program.h"
#include "support/golden.h"
#include "support/memory_platform.h"
#include "support/worked_example.h"

namespace balance {
namespace {

using testing::memory_platform;
using testing::to_cp1251;
using testing::to_cp866;
using testing::with_crlf;

TEST(LeftFiles, OnlyTheExactNamesOfRunFilesAreTaken) {
  const char* const run_names[] = {"outdos-000000", "outdos-a1b2c3", "outdos-zzzzzz", "~abc",
                                   "~0z9",          "~abcdefghi",    "~123456789"};
  for (const char* name : run_names) EXPECT_TRUE(is_run_file_name(name)) << name;
  const char* const other_names[] = {
      "outdos",  // results a run kept on purpose
      "outdos-",
      "outdos-a1b2c",
      "outdos-a1b2c3d",
      "outdos-A1B2C3",
      "outdos-a1b2c3.txt",
      "outdos_a1b2c3",
      "xoutdos-a1b2c3",
      "~",
      "~ab",
      "~abcd",
      "~abcdefgh",
      "~abcdefghij",
      "~ABC",
      "~ab.",
      "~$doc.docx",
      "~abcdefghi.tmp",
      "a~abc",
      "",
  };
  for (const char* name : other_names) EXPECT_FALSE(is_run_file_name(name)) << name;
}

// A file with bytes is a run's only when it begins as that kind of file does, in its encoding.
TEST(LeftFiles, AFileWithBytesIsARunsOnlyWhenItBeginsAsOne) {
  const std::string block = "Решение 1 : \n";
  const std::string trailer = "Имеется  набор  грузов в количестве от 25 до 30 штук";
  const struct {
    const char* name;
    unheld_file file;
    bool left_by_a_run;
  } rows[] = {
      {"empty working report", {"outdos-a1b2c3", 0, ""}, true},
      {"empty final report", {"sub/~abcdefghi", 0, ""}, true},
      {"empty sample", {"~abc", 0, ""}, true},
      {"working report, a block in CP866", {"outdos-a1b2c3", 5000, to_cp866(block)}, true},
      {"working report, the trailer in CP866", {"outdos-a1b2c3", 900, to_cp866(trailer)}, true},
      {"working report cut short in the header", {"outdos-a1b2c3", 3, to_cp866("Реш")}, true},
      {"working report in CP1251", {"outdos-a1b2c3", 5000, to_cp1251(block)}, false},
      {"final report, a block in CP1251", {"/d/~abcdefghi", 5000, to_cp1251(block)}, true},
      {"final report, the trailer in CP1251", {"~abcdefghi", 900, to_cp1251(trailer)}, true},
      {"final report in CP866", {"~abcdefghi", 5000, to_cp866(block)}, false},
      {"sample", {"~abc", 300, "30\r\n771.213\r\n"}, true},
      {"sample of another count", {"~abc", 300, "31\r\n771.213\r\n"}, false},
      {"sample with a report's start", {"~abc", 5000, to_cp866(block)}, false},
      {"another program's text", {"outdos-a1b2c3", 12, "hello world\n"}, false},
      {"bytes that could not be read", {"outdos-a1b2c3", 5000, ""}, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(is_left_by_a_run(row.file), row.left_by_a_run) << row.name;
  }
}

// The message names every file left by a run in the directories, sorted, with the total size;
// files held by a live run (this run's own, another's), files of other names or contents and files
// elsewhere are not named, and none is changed.
TEST(LeftFiles, OneMessageNamesThemAllWithTheirTotalSize) {
  memory_platform sys;
  sys.directories = {"sub", "other"};
  sys.files = {
      {"outdos-zz0001", with_crlf(to_cp866("Решение 1 : \n"))},
      {"outdos-aa0001", ""},
      {"sub/~abcdefghi", with_crlf(to_cp1251("Решение 1 : \n"))},
      {"sub/~x1y", "30\r\n"},
      {"outdos-held01", ""},                              // another run holds it
      {"outdos-owned1", ""},                              // this run's own
      {"outdos-notme1", "not a report\r\n"},              // another program's
      {"other/outdos-aa0002", ""},                        // not where this run makes files
      {"outdos", with_crlf(to_cp866("Решение 1 : \n"))},  // kept on purpose
  };
  sys.held_files = {"outdos-held01"};
  sys.owned = {"outdos-owned1"};
  const auto before = sys.files;

  report_left_files(sys, {"", "sub/", ""});

  EXPECT_EQ(sys.error_output,
            with_crlf(to_cp866("Остались файлы от запуска программы, который был остановлен: ")) +
                "outdos-aa0001" + to_cp866(", ") + "outdos-zz0001" + to_cp866(", ") +
                "sub/~abcdefghi" + to_cp866(", ") + "sub/~x1y" +
                with_crlf(to_cp866(" (всего 32 байт). Если они не нужны, их можно удалить.\n")));
  EXPECT_EQ(sys.files, before);
  EXPECT_TRUE(sys.console.empty());

  memory_platform none;
  none.files = {{"outdos-notme1", "not a report\r\n"}, {"d.txt", "1\r\n1\r\n"}};
  report_left_files(none, {""});
  EXPECT_TRUE(none.error_output.empty());
}

// A run names what stopped runs left before it reads or searches anything, on standard error:
// its console and its reports are as in any run, the files left stay, and its own are not named.
TEST(LeftFiles, ARunNamesThemOnStandardErrorAndGoesOn) {
  memory_platform clean;
  clean.files["d.txt"] = testing::EXAMPLE_DATA_FILE;
  clean.input = "d\n";
  ASSERT_EQ(run_program(clean), 0);

  memory_platform sys;
  sys.files["d.txt"] = testing::EXAMPLE_DATA_FILE;
  sys.files["outdos-k1ll3d"] = with_crlf(to_cp866("Решение 1 : \n"));
  sys.input = "d\n";
  ASSERT_EQ(run_program(sys), 0);

  EXPECT_EQ(sys.console, clean.console);
  EXPECT_EQ(sys.error_output,
            with_crlf(to_cp866("Остались файлы от запуска программы, который был остановлен: "
                               "outdos-k1ll3d (всего 14 байт). Если они не нужны, их можно "
                               "удалить.\n")));
  EXPECT_EQ(sys.files["dallbin.txt"], clean.files["dallbin.txt"]);
  EXPECT_EQ(sys.files["outdos-k1ll3d"], with_crlf(to_cp866("Решение 1 : \n")));
  EXPECT_EQ(sys.files.size(), 3u);
}

}  // namespace
}  // namespace balance
