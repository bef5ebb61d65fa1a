// The built program run as a user runs it, in a fresh directory: console bytes, the final report
// and the data file compared with golden bytes. Only the elapsed time is masked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/fixed_mass.h"
#include "e2e/data_files.h"
#include "e2e/process.h"
#include "mass_data/sample_generator.h"
#include "support/golden.h"
#include "support/worked_example.h"

namespace balance::testing {
namespace {

namespace fs = std::filesystem;

TEST(EndToEnd, WorkedExample) {
  temporary_directory dir;
  const std::string data = with_crlf(EXAMPLE_DATA_FILE);
  write_disk_file(dir.file("data.txt"), data);

  const process_result run = run_balance(dir.path(), "data  extra\n");

  EXPECT_EQ(run.exit_status, 0);
  const std::string summary =
      std::regex_replace(std::string(EXAMPLE_SUMMARY), std::regex("\\(c\\) = 0"), "(c) = #");
  EXPECT_EQ(mask_elapsed(run.output),
            console_text(std::string(PROMPT) + std::string(NAME_IS_ONE_WORD) + summary +
                         std::string(FINAL_MESSAGE)) +
                "dataallbin.txt");
  EXPECT_EQ(mask_elapsed(read_disk_file(dir.file("dataallbin.txt"))),
            mask_elapsed(
                with_crlf(to_cp1251(std::string(EXAMPLE_BLOCKS) + std::string(EXAMPLE_TRAILER)))));
  EXPECT_EQ(read_disk_file(dir.file("data.txt")), data);
  EXPECT_EQ(directory_listing(dir.path()),
            (std::vector<std::string>{"data.txt", "dataallbin.txt"}));
}

// The command line, as a script uses it: help, version and usage errors do nothing else; a run
// on a name given asks nothing and ends its last line, and a missing data file is an error there,
// told on standard error.
TEST(EndToEnd, CommandLine) {
  const std::string summary =
      std::regex_replace(std::string(EXAMPLE_SUMMARY), std::regex("\\(c\\) = 0"), "(c) = #");
  const std::string see_help = " Справка: balance --help\n";
  // The text with the line that a limit of 1 adds after the solutions.
  const auto listed = [](std::string text) {
    return text.insert(text.find("Просмотрено"), "Из них в отчёт записаны первые 1.\n");
  };
  struct row {
    std::vector<std::string> arguments;
    int status;
    std::string output;  // UTF-8 own text; '#' for the elapsed time
    std::string error;
    std::vector<std::string> files_after;  // besides data.txt
  };
  const row rows[] = {
      {{"--version"}, 0, "balance " BALANCE_VERSION "\n", "", {}},
      {{"--bogus"}, 2, "", "balance: неизвестный параметр \"--bogus\"." + see_help, {}},
      {{"data", "data"},
       2,
       "",
       "balance: лишнее имя \"data\": имя файла указывается одно." + see_help,
       {}},
      {{""}, 2, "", "balance: пустое имя файла." + see_help, {}},
      {{"data"},
       0,
       summary + std::string(FINAL_MESSAGE) + "dataallbin.txt\n",
       "",
       {"dataallbin.txt"}},
      {{"--", "my data.txt"},
       0,
       summary + std::string(FINAL_MESSAGE) + "my dataallbin.txt\n",
       "",
       {"my dataallbin.txt"}},
      {{"absent"}, 1, "", "Не удаётся открыть файл absent.txt: ", {}},
      {{"data", "--limit", "1"},
       0,
       listed(summary) + std::string(FINAL_MESSAGE) + "dataallbin.txt\n",
       "",
       {"dataallbin.txt"}},
      {{"--limit=2", "data"},
       0,
       summary + std::string(FINAL_MESSAGE) + "dataallbin.txt\n",
       "",
       {"dataallbin.txt"}},
      {{"data", "--limit", "1.5"},
       2,
       "",
       "balance: неверное число решений \"1.5\" после --limit: нужно целое число от 0 до "
       "9223372036854775807." +
           see_help,
       {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.arguments.back());
    temporary_directory dir;
    write_disk_file(dir.file("data.txt"), with_crlf(EXAMPLE_DATA_FILE));
    write_disk_file(dir.file("my data.txt"), with_crlf(EXAMPLE_DATA_FILE));

    const process_result run = run_balance_with_arguments(dir.path(), r.arguments, "data\n");

    EXPECT_EQ(run.exit_status, r.status);
    EXPECT_EQ(mask_elapsed(run.output), console_text(r.output));
    if (r.status == 1) {
      // The failure's message, on standard error: the system's reason differs between systems;
      // the message is one line.
      EXPECT_TRUE(run.error_output.starts_with(console_text(r.error))) << run.error_output;
      EXPECT_TRUE(run.error_output.ends_with(".\r\n")) << run.error_output;
    } else {
      EXPECT_EQ(run.error_output, console_text(r.error));
    }
    std::vector<std::string> files = {"data.txt", "my data.txt"};
    files.insert(files.end(), r.files_after.begin(), r.files_after.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(directory_listing(dir.path()), files);
  }
}

// --limit 1 with a name: the final report holds the worked example's first block, then its trailer
// with the count of both and the line of the one listed.
TEST(EndToEnd, ALimitWithAName) {
  temporary_directory dir;
  write_disk_file(dir.file("data.txt"), with_crlf(EXAMPLE_DATA_FILE));

  const process_result run = run_balance_with_arguments(dir.path(), {"--limit", "1", "data"}, "");

  EXPECT_EQ(run.exit_status, 0);
  std::string report(EXAMPLE_BLOCKS.substr(0, EXAMPLE_BLOCKS.find("Решение 2")));
  report += EXAMPLE_TRAILER;
  report.insert(report.find("Просмотрено"), "Из них в отчёт записаны первые 1.\n");
  EXPECT_EQ(mask_elapsed(read_disk_file(dir.file("dataallbin.txt"))),
            mask_elapsed(with_crlf(to_cp1251(report))));
  EXPECT_EQ(directory_listing(dir.path()),
            (std::vector<std::string>{"data.txt", "dataallbin.txt"}));
}

// A name given in letters that are not ASCII reaches the program whole: on Windows it is read as
// Unicode from the command line, whatever the code pages.
TEST(EndToEnd, NameGivenInCyrillic) {
  temporary_directory dir;
  const fs::path folder(dir.path());
  {
    std::ofstream data(folder / fs::path(u8"данные.txt"), std::ios::binary);
    data << with_crlf(EXAMPLE_DATA_FILE);
  }

  const process_result run = run_balance_with_arguments(dir.path(), {"данные.txt"}, "");

  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_TRUE(fs::is_regular_file(folder / fs::path(u8"данныеallbin.txt"))) << run.output;
}

// The sample for a name given, only where the line asks for it.
TEST(EndToEnd, SampleForANameGiven) {
  temporary_directory dir;
  const process_result run = run_balance_with_arguments(dir.path(), {"--sample", "x"}, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(run.output.starts_with(console_text("Нет файла с именем x.txt Файл будет создан")))
      << run.output;
  EXPECT_TRUE(run.output.ends_with(console_text("Результат сохранён в файле xallbin.txt\n")));
  EXPECT_EQ(directory_listing(dir.path()), (std::vector<std::string>{"x.txt", "xallbin.txt"}));
}

// End of input at the prompt gives the base name "", so the data file is ".txt"; it does not
// exist, so a sample is written under that name from the calendar time and searched in full.
TEST(EndToEnd, MissingDataFileIsReplacedBySample) {
  temporary_directory dir;
  const auto before = static_cast<std::uint32_t>(std::time(nullptr));
  const process_result run = run_balance(dir.path(), "");
  const auto after = static_cast<std::uint32_t>(std::time(nullptr));

  EXPECT_EQ(run.exit_status, 0);
  const std::string data = read_disk_file(dir.file(".txt"));
  bool matches_a_seed = false;
  for (std::uint32_t seed = before; seed <= after; ++seed) {
    matches_a_seed = matches_a_seed || data == with_crlf(sample_file_text(seed));
  }
  EXPECT_TRUE(matches_a_seed) << data;
  EXPECT_TRUE(run.output.starts_with(
      console_text(std::string(PROMPT) + "Нет файла с именем .txt Файл будет создан" +
                   "Второй алгоритм нахождения сочетаний.\nНайдено ")))
      << run.output;
  EXPECT_TRUE(run.output.ends_with(console_text("Результат сохранён в файле allbin.txt")));

  // The report's trailer lists the sample's masses as the search saw them: in whole
  // thousandths, cut toward zero, so a few show one thousandth less than the data file.
  const std::string report = read_disk_file(dir.file("allbin.txt"));
  std::string masses = "Всего элементов:   30\n";
  std::istringstream lines(data);
  std::string line;
  std::getline(lines, line);
  for (int k = 1; k <= 30 && std::getline(lines, line); ++k) {
    char expected[40];
    std::snprintf(expected, sizeof expected, "p[%2d] = %7.3f\n", k,
                  in_kilograms(to_fixed_mass(std::stod(line))));
    masses += expected;
  }
  EXPECT_NE(report.find(with_crlf(to_cp1251(masses))), std::string::npos);
  EXPECT_NE(report.find(to_cp1251("Просмотрено  1073741824  сочетаний  из   1073741824\r\n")),
            std::string::npos);
  EXPECT_EQ(directory_listing(dir.path()), (std::vector<std::string>{".txt", "allbin.txt"}));
}

// A base name may hold a relative path: both files are then in that directory.
TEST(EndToEnd, BaseNameWithPath) {
  temporary_directory dir;
  fs::create_directory(dir.file("sub"));
  write_disk_file(dir.file("sub/d.txt"), EXAMPLE_DATA_FILE);
  const process_result run = run_balance(dir.path(), "sub/d\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(mask_elapsed(read_disk_file(dir.file("sub/dallbin.txt"))),
            mask_elapsed(
                with_crlf(to_cp1251(std::string(EXAMPLE_BLOCKS) + std::string(EXAMPLE_TRAILER)))));
  EXPECT_FALSE(fs::exists(dir.file("outdos")));
}

struct failing_run {
  const char* name;
  void (*prepare)(const temporary_directory& dir);  // sets up d.txt and anything else
  std::string message;                              // UTF-8, the console after the prompt
};

// The console with the byte counts of a refusal for lack of space replaced by "{bytes}" and
// "{free}": the free space is the machine's.
std::string mask_numbers(const std::string& console) {
  const std::string needed = to_cp866(" решений; для отчётов нужно ");
  const std::string free = to_cp866(" байт на диске, а свободно только ");
  const std::string end = to_cp866(" байт.");
  std::string masked = console;
  const std::size_t needed_at = masked.find(needed);
  const std::size_t free_at = masked.find(free);
  const std::size_t end_at = masked.find(end, free_at == std::string::npos ? 0 : free_at + 1);
  if (needed_at == std::string::npos || free_at == std::string::npos ||
      end_at == std::string::npos) {
    return console;
  }
  return masked.substr(0, needed_at + needed.size()) + "{bytes}" +
         masked.substr(free_at, free.size()) + "{free}" + masked.substr(end_at);
}

void write_example(const temporary_directory& dir) {
  write_disk_file(dir.file("d.txt"), EXAMPLE_DATA_FILE);
}

// Runs a failing case in a fresh directory: message, exit status 1, and the user's files as
// they were.
void expect_failing_run(const failing_run& row) {
  SCOPED_TRACE(row.name);
  temporary_directory dir;
  row.prepare(dir);
  auto listing = directory_listing(dir.path());
  const std::string data = read_disk_file(dir.file("d.txt"));

  const process_result run = run_balance(dir.path(), "d\n");

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(mask_numbers(mask_elapsed(run.output)),
            console_text(std::string(PROMPT) + row.message));
  EXPECT_EQ(read_disk_file(dir.file("d.txt")), data);
  EXPECT_EQ(directory_listing(dir.path()), listing);
}

// Runs that stop on an error, before any work.
TEST(EndToEnd, FailingRunsReportAndKeepFiles) {
  const failing_run cases[] = {
      {"no masses",
       [](const temporary_directory& dir) { write_disk_file(dir.file("d.txt"), "0\n"); },
       "В файле нет данных: сначала должно стоять число грузов (от 1), затем их массы (первая - "
       "не ноль). Файл: d.txt\n"},
      {"data file is a directory",
       [](const temporary_directory& dir) { fs::create_directory(dir.file("d.txt")); },
       "Файл d.txt не является обычным файлом (это каталог, канал или устройство).\n"},
      {"final report's name is a directory",
       [](const temporary_directory& dir) {
         write_example(dir);
         fs::create_directory(dir.file("dallbin.txt"));
       },
       "Не удаётся создать файл dallbin.txt: " +
           system_reason(EISDIR, 336 /* ERROR_DIRECTORY_NOT_SUPPORTED */) + ".\n"},
      {"40 equal masses: over 100 TB of reports",
       [](const temporary_directory& dir) {
         std::string masses = "40\r\n";
         for (int k = 0; k < 40; ++k) masses += "1.000\r\n";
         write_disk_file(dir.file("d.txt"), masses);
       },
       "Найдено 137846528820 решений; для отчётов нужно {bytes} байт на диске, а свободно только "
       "{free} байт. Ничего не записано. "
       "Лучшее разбиение - части по 20.000 и 20.000 кг; с параметром --limit N отчёт будет "
       "содержать только первые N разбиений и число всех.\n"},
  };
  for (const failing_run& row : cases) expect_failing_run(row);
}

// An "outdos" of any kind, kept by an earlier run or the user's own, is no part of a run.
TEST(EndToEnd, AnOutdosOfAnyKindIsLeftAlone) {
  for (const bool directory : {false, true}) {
    SCOPED_TRACE(directory);
    temporary_directory dir;
    write_example(dir);
    if (directory) {
      fs::create_directory(dir.file("outdos"));
    } else {
      write_disk_file(dir.file("outdos"), "results of an earlier run\r\n");
    }
    const process_result run = run_balance(dir.path(), "d\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(mask_elapsed(read_disk_file(dir.file("dallbin.txt"))),
              mask_elapsed(with_crlf(
                  to_cp1251(std::string(EXAMPLE_BLOCKS) + std::string(EXAMPLE_TRAILER)))));
    if (!directory) {
      EXPECT_EQ(read_disk_file(dir.file("outdos")), "results of an earlier run\r\n");
    }
    EXPECT_EQ(directory_listing(dir.path()),
              (std::vector<std::string>{"d.txt", "dallbin.txt", "outdos"}));
  }
}

// Files that stopped runs left in the directory, made a minute old, are named on standard error
// in one line with their total size, and kept; files that are not a run's by their exact names or
// their first bytes, that a live run holds, or that were changed a moment ago are not named.
TEST(EndToEnd, FilesLeftByStoppedRunsAreNamedAndKept) {
  temporary_directory dir;
  write_example(dir);
  const std::map<std::string, std::string> left = {
      {"outdos-k1ll3d", with_crlf(to_cp866("Решение 1 : \nПервая часть : \n"))},
      {"~abcdefghi", ""},
      {"~k2m4p6r8t", with_crlf(to_cp1251("Имеется  набор  грузов в количестве"))},
      {"~x1y", "30\r\n771.213\r\n"},
  };
  const std::map<std::string, std::string> not_left = {
      {"outdos-held01", ""},                          // held by a live run
      {"outdos-user01", "a file of the user's\r\n"},  // not a report
      {"~k2m4p6r8", ""},                              // a name of another length
      {"outdos-k1ll3d.txt", ""},
      {"outdos", with_crlf(to_cp866("Решение 1 : \n"))},  // results kept on purpose
  };
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  for (const auto* files : {&left, &not_left}) {
    for (const auto& [name, bytes] : *files) {
      write_disk_file(dir.file(name), bytes);
      fs::last_write_time(dir.file(name), old);
    }
  }
  write_disk_file(dir.file("outdos-young1"), "");  // made a moment ago
  const file_held_as_live live(dir.file("outdos-held01"));
  ASSERT_TRUE(live.held());
  std::size_t total = 0;
  for (const auto& [name, bytes] : left) total += bytes.size();

  const process_result run = run_balance(dir.path(), "d\n");

  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(mask_elapsed(run.output),
            mask_elapsed(console_text(std::string(PROMPT) + std::string(EXAMPLE_SUMMARY) +
                                      std::string(FINAL_MESSAGE)) +
                         "dallbin.txt"));
  EXPECT_EQ(run.error_output,
            console_text("Остались файлы от запуска программы, который был остановлен: "
                         "outdos-k1ll3d, ~abcdefghi, ~k2m4p6r8t, ~x1y (всего " +
                         std::to_string(total) + " байт). Если они не нужны, их можно удалить.\n"));
  for (const auto* files : {&left, &not_left}) {
    for (const auto& [name, bytes] : *files) EXPECT_EQ(read_disk_file(dir.file(name)), bytes);
  }
  EXPECT_EQ(directory_listing(dir.path()).size(), left.size() + not_left.size() + 3);
}

// A hard link under the final report's name, to the data file, is replaced by the report: the
// data file keeps its bytes. (Symbolic links, which Wine cannot make, are tested on POSIX.)
TEST(EndToEnd, AHardLinkUnderTheReportsNameIsReplacedNotWrittenThrough) {
  temporary_directory dir;
  write_example(dir);
  fs::create_hard_link(dir.file("d.txt"), dir.file("dallbin.txt"));
  const process_result run = run_balance(dir.path(), "d\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(read_disk_file(dir.file("d.txt")), EXAMPLE_DATA_FILE);
  EXPECT_EQ(fs::hard_link_count(dir.file("d.txt")), 1u);
  EXPECT_EQ(mask_elapsed(read_disk_file(dir.file("dallbin.txt"))),
            mask_elapsed(
                with_crlf(to_cp1251(std::string(EXAMPLE_BLOCKS) + std::string(EXAMPLE_TRAILER)))));
}

// Runs started at once in one directory, some under the same base name, each write a lone run's
// report and leave nothing of their own. (The POSIX tests also hold the runs at their prompt to
// start them together; here threads start them as fast as the system does.)
TEST(EndToEnd, RunsAtOnceInOneDirectoryKeepApart) {
  std::string equal_masses = "12\r\n";
  for (int k = 0; k < 12; ++k) equal_masses += "1.000\r\n";
  temporary_directory dir;
  write_disk_file(dir.file("a.txt"), with_crlf(EXAMPLE_DATA_FILE));
  write_disk_file(dir.file("b.txt"), equal_masses);
  const std::string bases[] = {"a", "b", "a", "b"};
  std::map<std::string, std::string> lone_reports;
  for (const std::string base : {"a", "b"}) {
    ASSERT_EQ(run_balance(dir.path(), base + "\n").exit_status, 0);
    lone_reports[base] = mask_elapsed(read_disk_file(dir.file(base + "allbin.txt")));
  }
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<process_result> runs(std::size(bases));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      threads.emplace_back([&, i] { runs[i] = run_balance(dir.path(), bases[i] + "\n"); });
    }
    for (std::thread& thread : threads) thread.join();
    for (const process_result& run : runs) {
      EXPECT_EQ(run.exit_status, 0) << run.output;
      EXPECT_EQ(run.error_output, "") << "a live run's files were named";
    }
    for (const auto& [base, report] : lone_reports) {
      EXPECT_EQ(mask_elapsed(read_disk_file(dir.file(base + "allbin.txt"))), report) << base;
    }
    EXPECT_EQ(directory_listing(dir.path()),
              (std::vector<std::string>{"a.txt", "aallbin.txt", "b.txt", "ballbin.txt"}));
  }
}

#if !defined(_WIN32)

// What a script reads from a run in a pipe, byte for byte: under a UTF-8 locale (installed or
// not) UTF-8 text with LF line ends, the name as given; otherwise CP866 with CR LF, a name in
// UTF-8 converted to CP866 and any other name kept as its bytes. A failure's message goes to
// standard error, its reason in Russian. The report is the same in every case.
TEST(EndToEnd, ScriptsReadTheTextInTheirLocale) {
  const auto masked = [](const std::string& text) {
    return std::regex_replace(text, std::regex("\\(c\\) = [0-9.]+"), "(c) = #");
  };
  const std::string summary(EXAMPLE_SUMMARY);
  const std::string final_message(FINAL_MESSAGE);
  const std::string missing = "Не удаётся открыть файл нет.txt: нет такого файла или каталога.\n";
  struct row {
    std::string locale;  // LC_ALL; "" for none of the locale variables set
    std::string name;
    int status;
    std::string output;
    std::string error;
  };
  const row rows[] = {
      {"C.UTF-8", "данные", 0, summary + final_message + "данныеallbin.txt\n", ""},
      {"xx_YY.utf8", "данные", 0, summary + final_message + "данныеallbin.txt\n", ""},
      {"C.UTF-8", "нет", 1, "", missing},
      {"xx_YY.UTF-8", "нет", 1, "", missing},
      {"C", "данные", 0, console_text(summary + final_message + "данныеallbin.txt\n"), ""},
      {"", "данные", 0, console_text(summary + final_message + "данныеallbin.txt\n"), ""},
      {"ru_RU.CP866", "нет", 1, "", console_text(missing)},
      // Not UTF-8 (CP866 "да"): kept as it is, in either encoding.
      {"C", "\xA4\xA0", 0,
       console_text(summary + final_message) + "\xA4\xA0"
                                               "allbin.txt\r\n",
       ""},
      {"C.UTF-8", "\xA4\xA0", 0,
       summary + final_message +
           "\xA4\xA0"
           "allbin.txt\n",
       ""},
  };
  const std::string report = mask_elapsed(
      with_crlf(to_cp1251(std::string(EXAMPLE_BLOCKS) + std::string(EXAMPLE_TRAILER))));
  for (const row& r : rows) {
    SCOPED_TRACE((r.locale.empty() ? "(unset)" : r.locale) + ", " + r.name);
    temporary_directory dir;
    if (r.status == 0) write_disk_file(dir.file(r.name + ".txt"), with_crlf(EXAMPLE_DATA_FILE));
    run_limits limits;
    limits.locale = r.locale;
    limits.arguments = {r.name};
    started_run run(dir.path(), "", limits);
    const process_result ended = run.finish();

    EXPECT_EQ(ended.exit_status, r.status);
    EXPECT_EQ(masked(ended.output), masked(r.output));
    EXPECT_EQ(ended.error_output, r.error);
    if (r.status == 0) {
      EXPECT_EQ(mask_elapsed(read_disk_file(dir.file(r.name + "allbin.txt"))), report);
    }
  }
}

#endif

#if defined(_WIN32)

// What Windows users do: pipe a name that Notepad or PowerShell wrote with a byte-order mark
// (then the name is UTF-8), name the data file in capitals, and look for the English help beside
// the program.
TEST(EndToEnd, WindowsHabits) {
  const fs::path cyrillic(u8"данные.txt");
  struct row {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    std::string report;  // UTF-8
  };
  const row rows[] = {
      {"marked name",
       {},
       "\xEF\xBB\xBF"
       "data\r\n",
       "dataallbin.txt"},
      {"marked name in UTF-8",
       {},
       "\xEF\xBB\xBF\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5\r\n",
       "данныеallbin.txt"},
      {"name in capitals", {"DATA.TXT"}, "", "DATAallbin.txt"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    temporary_directory dir;
    write_disk_file(dir.file("data.txt"), with_crlf(EXAMPLE_DATA_FILE));
    {
      std::ofstream data(fs::path(dir.path()) / cyrillic, std::ios::binary);
      data << with_crlf(EXAMPLE_DATA_FILE);
    }
    const process_result run = run_balance_with_arguments(dir.path(), r.arguments, r.input);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(run.error_output.empty()) << run.error_output;
    std::vector<std::string> files{"data.txt", "данные.txt", r.report};
    std::sort(files.begin(), files.end());
    EXPECT_EQ(directory_listing(dir.path()), files);
    std::ifstream made(
        fs::path(dir.path()) / fs::path(std::u8string(r.report.begin(), r.report.end())),
        std::ios::binary);
    const std::string report((std::istreambuf_iterator<char>(made)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(mask_elapsed(report),
              mask_elapsed(with_crlf(
                  to_cp1251(std::string(EXAMPLE_BLOCKS) + std::string(EXAMPLE_TRAILER)))));
  }
  temporary_directory dir;
  const process_result help = run_balance_with_arguments(dir.path(), {"--help"}, "");
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(help.output.ends_with(console_text(
      "Usage: balance [NAME] [--sample] [--no-wait] [--limit N]; in English: README.txt\n")))
      << help.output;
}

#endif

}  // namespace
}  // namespace balance::testing
