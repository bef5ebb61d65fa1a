#include "driver/run_program.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <map>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/run_file.h"
#include "mass_data/sample_generator.h"
#include "platform/allocation_failure.h"
#include "support/golden.h"
#include "support/memory_platform.h"
#include "support/worked_example.h"

namespace balance {
namespace {

using testing::describe;
using testing::EXAMPLE_BLOCKS;
using testing::EXAMPLE_DATA_FILE;
using testing::EXAMPLE_SUMMARY;
using testing::EXAMPLE_TRAILER;
using testing::memory_platform;
using testing::to_cp1251;
using testing::to_cp866;
using testing::with_crlf;

std::string console_text(std::string_view utf8) { return with_crlf(to_cp866(utf8)); }

std::string example_final_report() {
  return with_crlf(to_cp1251(std::string(EXAMPLE_BLOCKS) + std::string(EXAMPLE_TRAILER)));
}

TEST(RunProgram, WorkedExampleGivesTheWholeDialogueAndReport) {
  memory_platform sys;
  sys.files["data.txt"] = with_crlf(EXAMPLE_DATA_FILE);
  sys.input = "  data   extra\n";
  sys.clock_readings[0] = sys.clock_readings[1] = 5000;

  EXPECT_EQ(run_program(sys), 0);

  EXPECT_EQ(sys.console,
            console_text(std::string(testing::PROMPT) + std::string(testing::NAME_IS_ONE_WORD) +
                         std::string(EXAMPLE_SUMMARY) + std::string(testing::FINAL_MESSAGE) +
                         "dataallbin.txt"));
  ASSERT_EQ(sys.files.count("dataallbin.txt"), 1u);
  EXPECT_EQ(sys.files["dataallbin.txt"].size(), 338u + 697u);
  EXPECT_EQ(sys.files["dataallbin.txt"], example_final_report());
  EXPECT_EQ(sys.files["data.txt"], with_crlf(EXAMPLE_DATA_FILE));
  EXPECT_EQ(sys.files.count("outdos"), 0u);
  EXPECT_EQ(sys.files.size(), 2u);
  EXPECT_EQ(sys.key_waits, 1);
}

TEST(RunProgram, EndOfInputAtThePromptGivesAnEmptyBaseName) {
  memory_platform sys;
  sys.files[".txt"] = EXAMPLE_DATA_FILE;
  EXPECT_EQ(run_program(sys), 0);
  EXPECT_EQ(sys.files["allbin.txt"], example_final_report());
}

TEST(RunProgram, LongBaseNamesWork) {
  for (const std::size_t length : {21u, 22u, 40u, 245u}) {  // 245 + 10 = 255, the name limit
    SCOPED_TRACE(length);
    memory_platform sys;
    const std::string base(length, 'n');
    sys.files[base + ".txt"] = EXAMPLE_DATA_FILE;
    sys.input = base + "\n";
    EXPECT_EQ(run_program(sys), 0);
    EXPECT_EQ(sys.files[base + "allbin.txt"], example_final_report());
    EXPECT_TRUE(sys.console.ends_with("\r\n" + to_cp866("Результат сохранён в файле ") + base +
                                      "allbin.txt"));
  }
}

// A missing data file is replaced by a sample seeded with the calendar time, and the reader's
// message runs on into the first line of the summary. This runs the full search over 30 masses.
TEST(RunProgram, MissingDataFileIsWrittenAsSampleAndUsed) {
  memory_platform sys;
  sys.input = "x\n";
  sys.calendar = (std::int64_t{1} << 32) + 1;  // only the low 32 bits seed the generator

  EXPECT_EQ(run_program(sys), 0);

  EXPECT_EQ(sys.files["x.txt"], with_crlf(sample_file_text(1)));
  EXPECT_EQ(sys.files["x.txt"].size(), 266u);
  const std::string expected_start =
      console_text(std::string(testing::PROMPT) + "Нет файла с именем x.txt Файл будет создан" +
                   "Второй алгоритм нахождения сочетаний.\n" + "Найдено 878 решений.\n" +
                   "Просмотрено   1073741824  сочетаний  из   1073741824\n");
  EXPECT_TRUE(sys.console.starts_with(expected_start)) << sys.console;
  EXPECT_TRUE(sys.console.ends_with(console_text("Результат сохранён в файле xallbin.txt")));
  EXPECT_EQ(sys.files.count("outdos"), 0u);
}

// "p[k] = mass" as a block or the trailer prints it, for a whole number of kilograms.
std::string item_line(int k, std::int64_t kilograms) {
  char line[64];
  std::snprintf(line, sizeof line, "p[%2d] = %7.3f\n", k, static_cast<double>(kilograms));
  return line;
}

// Forty masses, the most the search takes: 1, 2, 4, ... 2^28 kg and eleven of 2^29 kg. The
// total is odd, so the best parts differ by 1 kg: the powers below 2^29 (they make every whole
// number up to 2^29 - 1 in one way only) with five large masses, or six large masses alone.
// That gives 2 x (11 choose 5) = 924 solutions among 2^40 subsets, written by the search.
TEST(RunProgram, FortyMassesAreSearched) {
  memory_platform sys;
  std::string data_file = "40\n";
  for (int k = 0; k < 29; ++k) data_file += std::to_string(std::int64_t{1} << k) + "\n";
  for (int k = 0; k < 11; ++k) data_file += "536870912\n";
  sys.files["d.txt"] = data_file;
  sys.input = "d\n";

  EXPECT_EQ(run_program(sys), 0);

  EXPECT_TRUE(sys.console.starts_with(console_text(
      std::string(testing::PROMPT) + "Второй алгоритм нахождения сочетаний.\n" +
      "Найдено 924 решений.\n" + "Просмотрено   1099511627776  сочетаний  из   1099511627776\n")))
      << sys.console;
  const std::string& report = sys.files["dallbin.txt"];
  EXPECT_NE(report.find(with_crlf(to_cp1251("Найдено 924 решений.\n"
                                            "Просмотрено  1099511627776  сочетаний  из   "
                                            "1099511627776\n"))),
            std::string::npos);
  // Block 1 is the first in counter order: items 1 to 34 against items 35 to 40.
  std::string first_block = "Решение 1 : \nПервая часть : \n";
  for (int k = 1; k <= 34; ++k) first_block += item_line(k, std::int64_t{1} << std::min(k - 1, 29));
  first_block += "Масса первой части  m1 = 3221225471.000\nВторая часть : \n";
  for (int k = 35; k <= 40; ++k) first_block += item_line(k, std::int64_t{1} << 29);
  first_block += "Масса второй части  m1 = 3221225472.000\n\n";
  EXPECT_TRUE(report.starts_with(with_crlf(to_cp1251(first_block))));
}

// A file system on which the sample data file vanishes as it is moved into place, as a data file
// that is removed again at once would: the second read finds no data file either.
class vanishing_sample_platform final : public platform {
 public:
  memory_platform inner;

  void write_console(std::string_view bytes, text_origin origin) override {
    inner.write_console(bytes, origin);
  }
  void write_error(std::string_view bytes, text_origin origin) override {
    inner.write_error(bytes, origin);
  }
  bool shows_progress() override { return inner.shows_progress(); }
  void write_progress(std::string_view text) override { inner.write_progress(text); }
  typed_name read_name() override { return inner.read_name(); }
  void wait_for_key() override { inner.wait_for_key(); }
  std::int64_t clock_ms() override { return inner.clock_ms(); }
  std::int64_t calendar_seconds() override { return inner.calendar_seconds(); }
  std::uint64_t unique_seed() override { return inner.unique_seed(); }
  open_result open_file(const std::string& path) override { return inner.open_file(path); }
  open_result create_file(const std::string& path) override { return inner.create_file(path); }
  io_result remove_file(const std::string& path) override { return inner.remove_file(path); }
  io_result move_file(const std::string& from, const std::string& to, bool replace) override {
    if (to != "x.txt") return inner.move_file(from, to, replace);
    return inner.remove_file(from);
  }
  io_result keep_file(const std::string& path) override { return inner.keep_file(path); }
  std::vector<unheld_file> unheld_files(const std::vector<std::string>& directories,
                                        bool (*wanted)(std::string_view name),
                                        std::size_t start_bytes) override {
    return inner.unheld_files(directories, wanted, start_bytes);
  }
  space_result free_space(const std::string& path) override { return inner.free_space(path); }
  io_result check_new_name(const std::string& path) override { return inner.check_new_name(path); }
};

// When the data file is missing even after the sample was written (someone removed it at once),
// the run stops as on a data file that cannot be opened: it never searches zero masses, and no
// report is made.
TEST(RunProgram, DataFileMissingAfterTheSampleStopsTheRun) {
  vanishing_sample_platform sys;
  sys.inner.input = "x\n";

  EXPECT_EQ(run_program(sys), 1);

  EXPECT_EQ(sys.inner.console, console_text(std::string(testing::PROMPT) +
                                            "Нет файла с именем x.txt Файл будет создан\n"
                                            "Не удаётся открыть файл x.txt: нет такого файла или "
                                            "каталога.\n"));
  EXPECT_TRUE(sys.inner.files.empty());
}

// A data file's name that is a link to nothing is neither a missing file (no sample is written
// through the link) nor a file to read: the run stops and leaves every file as it was.
TEST(RunProgram, DanglingLinkAtTheDataFileStopsTheRun) {
  memory_platform sys;
  sys.input = "d\n";
  sys.dangling_links.insert("d.txt");
  sys.files["dallbin.txt"] = "an earlier report";

  EXPECT_EQ(run_program(sys), 1);

  EXPECT_EQ(sys.console, console_text(std::string(testing::PROMPT) +
                                      "Файл d.txt - ссылка на файл, которого нет.\n"));
  EXPECT_EQ(sys.files, (std::map<std::string, std::string>{{"dallbin.txt", "an earlier report"}}));
}

// Searches that run out of memory, as the search would when an allocation fails: before the
// report's size is approved, or after part of the report was written.
status search_out_of_memory_at_once(platform&, const fixed_masses&, int, search_output&) {
  note_failed_allocation(987654321);
  throw std::bad_alloc();
}

status search_out_of_memory_while_writing(platform&, const fixed_masses&, int, search_output& out) {
  if (status approved = out.approve({1, 100}); !approved.ok()) return approved;
  out.report.write("Решение 1 : \n");
  note_failed_allocation(0);  // an allocation whose size went unrecorded
  throw std::bad_alloc();
}

status search_example(platform& sys, const fixed_masses& masses, int n, search_output& out) {
  return search_partitions(sys, masses, n, out);
}

// Memory that runs out stops the run with a message that says what the memory was for and how
// much was asked, never with an uncaught exception; the run's own files go, and the data file and
// an earlier report stay as they were. Conversion runs out on the first read of the working
// report, the operation found from a clean run.
TEST(RunProgram, ExhaustedMemoryStopsTheRunWithItsMessage) {
  struct exhausted_case {
    const char* name;
    search_function search;
    bool in_conversion;
    const char* message;  // UTF-8, the console after the prompt
  };
  const exhausted_case cases[] = {
      {"search", search_out_of_memory_at_once, false,
       "Недостаточно памяти для поиска решений: не удалось выделить 987654321 байт.\n"},
      {"search while writing", search_out_of_memory_while_writing, false,
       "Недостаточно памяти для поиска решений.\n"
       "Результаты не сохранены: незаконченный рабочий файл удалён.\n"},
      {"conversion", search_example, true,
       "Недостаточно памяти для перекодирования отчёта: не удалось выделить 12345678 байт.\n"
       "Результаты остались в файле outdos (в кодировке CP866).\n"},
  };
  for (const exhausted_case& c : cases) {
    SCOPED_TRACE(c.name);
    memory_platform sys;
    sys.input = "d\n";
    sys.files["d.txt"] = with_crlf(EXAMPLE_DATA_FILE);
    sys.files["dallbin.txt"] = "an earlier report";
    if (c.in_conversion) {
      memory_platform clean = sys;
      ASSERT_EQ(run_program(clean, c.search), 0);
      const auto read_back = std::find_if(clean.log.begin(), clean.log.end(), [](const auto& op) {
        return op.kind == testing::file_operation_kind::read && op.created;
      });
      ASSERT_NE(read_back, clean.log.end());
      sys.exhaust_memory_operation = static_cast<int>(read_back - clean.log.begin()) + 1;
    }

    EXPECT_EQ(run_program(sys, c.search), 1);

    std::string console = std::string(testing::PROMPT) + c.message;
    if (c.in_conversion) console.insert(std::string(testing::PROMPT).size(), EXAMPLE_SUMMARY);
    EXPECT_EQ(sys.console, console_text(console));
    EXPECT_EQ(sys.files["d.txt"], with_crlf(EXAMPLE_DATA_FILE));
    EXPECT_EQ(sys.files["dallbin.txt"], "an earlier report");
    EXPECT_EQ(sys.files.size(), c.in_conversion ? 3u : 2u);
    if (c.in_conversion) {
      EXPECT_EQ(sys.files["outdos"],
                with_crlf(to_cp866(std::string(EXAMPLE_BLOCKS) + std::string(EXAMPLE_TRAILER))));
    }
    EXPECT_EQ(sys.key_waits, 1);
  }
}

struct refused_file {
  const char* name;
  std::string data_file;
  const char* message;  // UTF-8, the whole console text after the prompt
};

// Data files that exist but cannot be used: each run stops with its message and exit status 1,
// and leaves the user's files exactly as they were.
TEST(RunProgram, UnusableDataFilesStopTheRunAndChangeNothing) {
  // 63 masses of a span past what the table of subset counts takes: 315,000,094 grams, whose
  // common divisor is 1 g.
  std::string too_wide = "63\n";
  for (int k = 0; k < 63; ++k) too_wide += k % 2 == 0 ? "5000.001\n" : "5000.002\n";
  const std::string span_too_wide =
      "Для 63 грузов сумма масс в граммах, делённая на их общий делитель, должна быть не больше "
      "100000000, а у этих масс она 315000094. С такими массами перебор возможен не более чем для "
      "62 грузов: его время удваивается с каждыми двумя грузами.\n";
  const std::string short_and_too_wide =
      "Использовано грузов: 63 из 65 указанных в файле; файл закончился.\n" + span_too_wide;
  const std::string no_masses =
      "В файле нет данных: сначала должно стоять число грузов (от 1), затем их массы (первая - не "
      "ноль). Файл: d.txt\n";
  const std::string not_plain_text =
      "Файл d.txt должен быть простым текстом, а в нём текст UTF-16 или двоичные данные.\n";
  const refused_file cases[] = {
      {"empty", "", no_masses.c_str()},
      {"count 0", "0\n1.000\n", no_masses.c_str()},
      {"negative count", "-5\n1.000\n", no_masses.c_str()},
      {"text", "abc\n", no_masses.c_str()},
      {"first mass zero", "3\n0\n1.000\n2.000\n", no_masses.c_str()},
      {"count above 100", "101\n1.000\n",
       "В файле указано больше 100 грузов, столько программа не принимает. Файл: d.txt\n"},
      {"63 masses of a wide span", too_wide, span_too_wide.c_str()},
      {"mass of 1e9 kg", "2\n1.000\n1e9\n",
       "Масса груза должна быть числом, по модулю меньшим 1000000000 кг. Неверна масса груза "
       "номер 2.\n"},
      {"mass of -1e308 kg", "1\n-1e308\n",
       "Масса груза должна быть числом, по модулю меньшим 1000000000 кг. Неверна масса груза "
       "номер 1.\n"},
      {"mass too large for a double", "4 3 1e309 2 1",
       "Масса груза должна быть числом, по модулю меньшим 1000000000 кг. Неверна масса груза "
       "номер 2.\n"},
      {"negative mass too large for a double", "4 3 2 -1e400 1",
       "Масса груза должна быть числом, по модулю меньшим 1000000000 кг. Неверна масса груза "
       "номер 3.\n"},
      {"UTF-16",
       std::string("\xFF\xFE"
                   "3\0\r\0\n\0"
                   "1\0",
                   10),
       not_plain_text.c_str()},
      {"NUL after the count", std::string("3\0 1 2 3", 9), not_plain_text.c_str()},
      {"63 of 65 masses of a wide span", "65\n" + too_wide.substr(3), short_and_too_wide.c_str()},
  };
  for (const refused_file& row : cases) {
    SCOPED_TRACE(row.name);
    memory_platform sys;
    sys.files["d.txt"] = row.data_file;
    sys.input = "d\n";
    EXPECT_EQ(run_program(sys), 1);
    EXPECT_EQ(sys.console, console_text(std::string(testing::PROMPT) + row.message));
    EXPECT_EQ(sys.files.size(), 1u);
    EXPECT_EQ(sys.files["d.txt"], row.data_file);
    EXPECT_EQ(sys.key_waits, 1);
  }
}

struct short_list_row {
  const char* name;
  std::string data_file;
  std::string masses_used;  // a data file that holds just the masses used, read whole
  std::string notice;       // CP866 with CR LF
};

// A data file whose list of masses ends before its declared count is told so in one line
// before the search, the file's bytes shown as printable ASCII. Otherwise the run is that of a
// data file holding just the masses used: the same console after that line, the same report.
TEST(RunProgram, ShortListIsToldBeforeTheSearchAndChangesNothingElse) {
  const auto notice = [](std::string_view end) {
    return console_text("Использовано грузов: 2 из 4 указанных в файле; " + std::string(end));
  };
  const short_list_row rows[] = {
      {"decimal commas", "3\r\n1,5\r\n2,0\r\n0,75\r\n", "1\r\n1\r\n",
       // "Использовано грузов: 1 из 3 указанных в файле; чтение остановилось в строке 2 на ",5"."
       "\x88\xE1\xAF\xAE\xAB\xEC\xA7\xAE\xA2\xA0\xAD\xAE \xA3\xE0\xE3\xA7\xAE\xA2: 1 \xA8\xA7 3 "
       "\xE3\xAA\xA0\xA7\xA0\xAD\xAD\xEB\xE5 \xA2 \xE4\xA0\xA9\xAB\xA5; \xE7\xE2\xA5\xAD\xA8\xA5 "
       "\xAE\xE1\xE2\xA0\xAD\xAE\xA2\xA8\xAB\xAE\xE1\xEC \xA2 \xE1\xE2\xE0\xAE\xAA\xA5 2 \xAD\xA0 "
       "\",5\".\r\n"},
      {"a word ends the list", "4\n1.5\n2\nend of list\n4\n", "2\n1.5\n2\n",
       notice("чтение остановилось в строке 4 на \"end of list\".\n")},
      {"bytes that are not printable ASCII",
       "4\n1.5\n2\n\xD0\xB0\xD0\xB1\t\x1B[2J\x7F 1234567890123\n", "2\n1.5\n2\n",
       notice("чтение остановилось в строке 4 на \"??????[2J? 123456789\".\n")},
      {"a zero ends the list", "4\n1.5\n2\n0\n4\n", "2\n1.5\n2\n",
       notice("список закончился нулевой массой.\n")},
      {"the file ends", "4\n1.5\n2\n", "2\n1.5\n2\n", notice("файл закончился.\n")},
  };
  for (const short_list_row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string consoles[2];
    std::string reports[2];
    for (const int run : {0, 1}) {
      memory_platform sys;
      sys.files["d.txt"] = run == 0 ? row.data_file : row.masses_used;
      sys.input = "d\n";
      sys.clock_readings[0] = 1000;
      sys.clock_readings[1] = 1250;
      EXPECT_EQ(run_program(sys), 0);
      EXPECT_EQ(sys.files.size(), 2u);
      consoles[run] = sys.console;
      reports[run] = sys.files["dallbin.txt"];
    }
    const std::string prompt = console_text(testing::PROMPT);
    ASSERT_TRUE(consoles[1].starts_with(prompt));
    EXPECT_EQ(consoles[0], prompt + row.notice + consoles[1].substr(prompt.size()));
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_FALSE(reports[0].empty());
  }
}

TEST(RunProgram, DataFileThatCannotBeOpenedIsNotReplacedBySample) {
  memory_platform sys;
  sys.files["d.txt"] = EXAMPLE_DATA_FILE;
  sys.input = "d\n";
  sys.fail_operation = 4;  // the open of the data file, after the reports were created
  EXPECT_EQ(run_program(sys), 1);
  EXPECT_EQ(sys.console, console_text(std::string(testing::PROMPT) +
                                      "Не удаётся открыть файл d.txt: injected failure.\n"));
  EXPECT_EQ(sys.files.size(), 1u);
  EXPECT_EQ(sys.files["d.txt"], EXAMPLE_DATA_FILE);
}

// Names, paths and the system's reasons come from outside the program: they reach the console
// as bytes to show as they are, while everything else is the program's own text, which a
// terminal of another encoding shows converted.
TEST(RunProgram, NamesAndReasonsAreWrittenAsBytesFromOutside) {
  struct row {
    const char* what;
    bool data_file;
    int fail_operation;
    std::vector<std::string> outside;
  };
  for (const row& r : {
           row{"finished run", true, 0, {"dallbin.txt"}},
           row{"missing data file", false, 0, {"d.txt", "dallbin.txt"}},
           row{"data file cannot be opened", true, 4, {"d.txt", "injected failure"}},
       }) {
    SCOPED_TRACE(r.what);
    memory_platform sys;
    if (r.data_file) sys.files["d.txt"] = EXAMPLE_DATA_FILE;
    sys.input = "d\n";
    sys.fail_operation = r.fail_operation;
    run_program(sys);
    EXPECT_EQ(sys.console_outside, r.outside);
  }
}

// The files a run makes: the final report under a fresh temporary name of fixed length beside
// its final name (no longer than "allbin.txt", the shortest final report name), the working
// report under a fresh name in the current directory. Neither is left after the run.
TEST(RunProgram, OwnFilesHaveFreshNamesAndGoAtTheEnd) {
  for (const std::string directory : {"", "sub/", "Y:"}) {
    SCOPED_TRACE(directory);
    memory_platform sys;
    sys.directories = {"sub", "Y:"};
    sys.files[directory + "d.txt"] = EXAMPLE_DATA_FILE;
    sys.input = directory + "d\n";
    ASSERT_EQ(run_program(sys), 0);

    std::vector<std::string> created;
    for (const testing::file_operation& op : sys.log) {
      if (op.kind == testing::file_operation_kind::create) created.push_back(op.path);
    }
    ASSERT_EQ(created.size(), 2u);
    EXPECT_TRUE(created[0].starts_with(directory + "~")) << created[0];
    EXPECT_EQ(created[0].size(), directory.size() + std::string("allbin.txt").size());
    EXPECT_TRUE(created[1].starts_with("outdos-")) << created[1];
    EXPECT_EQ(created[1].size(), std::string("outdos-").size() + 6);
    EXPECT_EQ(sys.files.size(), 2u);
    EXPECT_EQ(sys.files[directory + "dallbin.txt"], example_final_report());
    EXPECT_TRUE(sys.owned.empty());
  }
}

// Files the run did not make are never read, written, moved or removed: an "outdos" kept by an
// earlier run, and even files under the very names the run would pick first.
TEST(RunProgram, FilesOfOtherRunsAreLeftAlone) {
  memory_platform first;
  first.files["d.txt"] = EXAMPLE_DATA_FILE;
  first.input = "d\n";
  ASSERT_EQ(run_program(first), 0);

  memory_platform sys;
  sys.files["d.txt"] = EXAMPLE_DATA_FILE;
  sys.files["outdos"] = "results kept by an earlier run\r\n";
  for (const testing::file_operation& op : first.log) {
    if (op.kind == testing::file_operation_kind::create) sys.files[op.path] = "not the run's";
  }
  const auto others = sys.files;
  sys.input = "d\n";
  ASSERT_EQ(run_program(sys), 0);

  EXPECT_EQ(sys.files["dallbin.txt"], example_final_report());
  sys.files.erase("dallbin.txt");
  EXPECT_EQ(sys.files, others);
  // Taken names were tried only by creating a new file, which fails on any existing name.
  for (const testing::file_operation& op : sys.log) {
    if (op.path == "d.txt" || op.kind == testing::file_operation_kind::create) continue;
    EXPECT_EQ(others.count(op.path), 0u) << describe(0, op);
  }
}

// Makes sys fail the move of the final report's temporary file to final_report: the operation's
// number is found in a run of a copy of sys.
void fail_the_final_move(memory_platform& sys, const std::string& final_report) {
  memory_platform clean = sys;
  ASSERT_EQ(run_program(clean), 0);
  const auto final_move =
      std::find_if(clean.log.begin(), clean.log.end(), [&](const testing::file_operation& op) {
        return op.kind == testing::file_operation_kind::move && op.target == final_report;
      });
  ASSERT_NE(final_move, clean.log.end());
  sys.fail_operation = static_cast<int>(final_move - clean.log.begin()) + 1;
}

// When the finished results cannot become the final report, they stay under "outdos" if that
// name is free, else under the working report's own name; the message names the file.
TEST(RunProgram, FinishedResultsAreKeptWhereTheMessageSays) {
  const std::string results =
      with_crlf(to_cp866(std::string(EXAMPLE_BLOCKS) + std::string(EXAMPLE_TRAILER)));
  for (const bool outdos_taken : {false, true}) {
    SCOPED_TRACE(outdos_taken);
    memory_platform sys;
    sys.files["d.txt"] = EXAMPLE_DATA_FILE;
    sys.files["dallbin.txt"] = "earlier\r\n";
    if (outdos_taken) sys.files["outdos"] = "someone else's\r\n";
    sys.input = "d\n";
    ASSERT_NO_FATAL_FAILURE(fail_the_final_move(sys, "dallbin.txt"));
    EXPECT_EQ(run_program(sys), 1);

    const std::string working = sys.log[2].path;
    ASSERT_TRUE(working.starts_with("outdos-"));
    const std::string kept_in = outdos_taken ? working : "outdos";
    EXPECT_TRUE(sys.console.ends_with(
        console_text("Время выполнения (c) = 0\n"
                     "Не удаётся создать файл dallbin.txt: injected failure.\n"
                     "Результаты остались в файле " +
                     kept_in + " (в кодировке CP866).\n")))
        << sys.console;
    EXPECT_EQ(sys.files[kept_in], results);
    EXPECT_EQ(sys.files["dallbin.txt"], "earlier\r\n");
    if (outdos_taken) {
      EXPECT_EQ(sys.files["outdos"], "someone else's\r\n");
    }
    EXPECT_EQ(sys.files.size(), outdos_taken ? 4u : 3u);
    EXPECT_TRUE(sys.owned.empty());
  }
}

// A current directory that refuses files (a program started in a folder the user may not write)
// holds no working report: it goes beside the final report, and so do the results kept when the
// final report fails. Where the final report cannot be made either, the run stops before any work.
TEST(RunProgram, WorkingReportGoesBesideTheFinalReportWhenTheCurrentDirectoryRefusesIt) {
  const struct {
    const char* name;
    std::string base_name;
    std::set<std::string> refusing;
    const char* message;  // empty when the run goes on
  } rows[] = {
      {"final report in a subdirectory", "sub/d", {""}, ""},
      {"final report on another drive", "Y:d", {""}, ""},
      {"final report in the current directory",
       "d",
       {""},
       "Не удаётся создать файл dallbin.txt: нет прав доступа.\n"},
      {"both directories refuse",
       "sub/d",
       {"", "sub"},
       "Не удаётся создать файл sub/dallbin.txt: нет прав доступа.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    memory_platform sys;
    sys.directories = {"sub", "Y:"};
    sys.refusing_directories = row.refusing;
    sys.files[row.base_name + ".txt"] = EXAMPLE_DATA_FILE;
    sys.input = row.base_name + "\n";
    const int exit_status = run_program(sys);

    if (*row.message != '\0') {
      EXPECT_EQ(exit_status, 1);
      EXPECT_EQ(sys.console, console_text(std::string(testing::PROMPT) + row.message));
      EXPECT_EQ(sys.files.size(), 1u);
      continue;
    }
    EXPECT_EQ(exit_status, 0);
    const std::string beside = directory_part(row.base_name);
    const auto working = std::find_if(sys.log.begin(), sys.log.end(), [&](const auto& op) {
      return op.kind == testing::file_operation_kind::create && op.handle != 0 &&
             op.path.starts_with(beside + "outdos-");
    });
    EXPECT_NE(working, sys.log.end()) << "no working report beside the final report";
    EXPECT_EQ(sys.files[row.base_name + "allbin.txt"], example_final_report());
    EXPECT_EQ(sys.files.size(), 2u);
    EXPECT_TRUE(sys.owned.empty());
  }

  SCOPED_TRACE("results kept when the final report fails");
  memory_platform sys;
  sys.directories = {"sub"};
  sys.refusing_directories = {""};
  sys.files["sub/d.txt"] = EXAMPLE_DATA_FILE;
  sys.input = "sub/d\n";
  ASSERT_NO_FATAL_FAILURE(fail_the_final_move(sys, "sub/dallbin.txt"));
  EXPECT_EQ(run_program(sys), 1);
  EXPECT_TRUE(sys.console.ends_with(
      console_text("Не удаётся создать файл sub/dallbin.txt: injected failure.\n"
                   "Результаты остались в файле sub/outdos (в кодировке CP866).\n")))
      << sys.console;
  EXPECT_EQ(sys.files["sub/outdos"],
            with_crlf(to_cp866(std::string(EXAMPLE_BLOCKS) + std::string(EXAMPLE_TRAILER))));
  EXPECT_EQ(sys.files.size(), 2u);
}

// Reports that would not fit the disk are refused before a byte is written: the working report
// and the final report (as many bytes) at once where they share a file system, each on its own
// where they do not. The worked example's report takes 1,050 bytes counting the longest running
// time (1,035 with the one printed).
TEST(RunProgram, ReportsThatDoNotFitTheDiskAreRefusedBeforeWriting) {
  const struct {
    const char* name;
    std::map<std::string, std::uint64_t> free_bytes;
    std::string base_name;
    const char* message;  // empty when the run goes on
  } rows[] = {
      {"one file system, room for both", {{"", 2100}}, "d", ""},
      {"one file system, a byte short",
       {{"", 2099}},
       "d",
       "Найдено 2 решений; для отчётов нужно 2100 байт на диске, а свободно только 2099 байт. "
       "Ничего не записано. "
       "Лучшее разбиение - части по 3.000 и 3.000 кг; с параметром --limit N отчёт будет содержать "
       "только первые N разбиений и число всех.\n"},
      {"two file systems, room for each", {{"", 1050}, {"sub/", 1050}}, "sub/d", ""},
      {"two file systems, the final report's short",
       {{"", memory_platform::PLENTY}, {"sub/", 1049}},
       "sub/d",
       "Найдено 2 решений; для отчётов нужно 1050 байт на диске, а свободно только 1049 байт. "
       "Ничего не записано. "
       "Лучшее разбиение - части по 3.000 и 3.000 кг; с параметром --limit N отчёт будет содержать "
       "только первые N разбиений и число всех.\n"},
      {"two file systems, the working report's short",
       {{"", 1049}, {"sub/", memory_platform::PLENTY}},
       "sub/d",
       "Найдено 2 решений; для отчётов нужно 1050 байт на диске, а свободно только 1049 байт. "
       "Ничего не записано. "
       "Лучшее разбиение - части по 3.000 и 3.000 кг; с параметром --limit N отчёт будет содержать "
       "только первые N разбиений и число всех.\n"},
      {"a drive-relative name on another drive, room for each",
       {{"", 1050}, {"Y:", 1050}},
       "Y:d",
       ""},
      {"a drive-relative name on another drive, the final report's short",
       {{"", memory_platform::PLENTY}, {"Y:", 1049}},
       "Y:d",
       "Найдено 2 решений; для отчётов нужно 1050 байт на диске, а свободно только 1049 байт. "
       "Ничего не записано. "
       "Лучшее разбиение - части по 3.000 и 3.000 кг; с параметром --limit N отчёт будет содержать "
       "только первые N разбиений и число всех.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    memory_platform sys;
    sys.directories = {"sub", "Y:"};
    sys.free_bytes = row.free_bytes;
    const std::string data_file = row.base_name + ".txt";
    sys.files[data_file] = EXAMPLE_DATA_FILE;
    sys.input = row.base_name + "\n";
    const int exit_status = run_program(sys);

    if (std::string(row.message).empty()) {
      EXPECT_EQ(exit_status, 0);
      EXPECT_EQ(sys.files[row.base_name + "allbin.txt"], example_final_report());
      continue;
    }
    EXPECT_EQ(exit_status, 1);
    EXPECT_EQ(sys.console, console_text(std::string(testing::PROMPT) + row.message));
    EXPECT_EQ(sys.files.size(), 1u);
    for (const testing::file_operation& op : sys.log) {
      EXPECT_NE(op.kind, testing::file_operation_kind::write) << describe(0, op);
    }
  }
}

// Equal masses are counted at once and refused with nothing written, the bytes needed exactly:
// 40 of them make 137,846,528,820 solution blocks, both reports about 223 TB.
TEST(RunProgram, EqualMassesAreRefusedOnAnOrdinaryDiskWithTheExactSize) {
  const struct {
    int masses;
    const char* message;
  } rows[] = {
      {40,
       "Найдено 137846528820 решений; для отчётов нужно 222813461411316 байт на диске, а свободно "
       "только 80000000000 байт. Ничего не записано. "
       "Лучшее разбиение - части по 20.000 и 20.000 кг; с параметром --limit N отчёт будет "
       "содержать только первые N разбиений и число всех.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.masses);
    memory_platform sys;
    sys.free_bytes = {{"", 80'000'000'000}};
    std::string data_file = std::to_string(row.masses) + "\n";
    for (int k = 0; k < row.masses; ++k) data_file += "1.000\n";
    sys.files["d.txt"] = data_file;
    sys.input = "d\n";

    EXPECT_EQ(run_program(sys), 1);

    EXPECT_EQ(sys.console, console_text(std::string(testing::PROMPT) + row.message));
    EXPECT_EQ(sys.files.size(), 1u);
  }
}

// Past 40 masses the run is the same: 44 masses spread up to 100,000 t, whose every subset the
// summary counts, 2^44 of them.
TEST(RunProgram, SearchesMoreThanFortyMasses) {
  memory_platform sys;
  std::string data_file = "44\n";
  std::mt19937_64 random(44);
  for (int k = 1; k <= 44; ++k) {
    const auto grams = static_cast<std::int64_t>(1 + random() % 100'000'000'000);
    data_file +=
        std::to_string(grams / 1000) + "." + std::to_string(1000 + grams % 1000).substr(1) + "\n";
  }
  sys.files["d.txt"] = data_file;
  sys.input = "d\n";

  EXPECT_EQ(run_program(sys), 0);

  EXPECT_NE(sys.console.find(console_text("Просмотрено   17592186044416  сочетаний  из   "
                                          "17592186044416\n")),
            std::string::npos)
      << sys.console;
  const std::string report = sys.files["dallbin.txt"];
  EXPECT_NE(report.find(to_cp1251("Всего элементов:   44\r\n")), std::string::npos);
  EXPECT_NE(report.find(to_cp1251("p[44] = ")), std::string::npos);
}

// A final report that the file system cannot hold under its name, or a directory that cannot
// hold it, is refused before anything else: no sample is written, nothing is searched.
TEST(RunProgram, FinalReportThatCannotBeMadeIsRefusedFirst) {
  const struct {
    const char* name;
    std::string base_name;
    const char* message;
  } rows[] = {
      {"name longer than the file system allows", std::string(21, 'n'),
       "Не удаётся создать файл nnnnnnnnnnnnnnnnnnnnnallbin.txt: слишком длинное имя файла.\n"},
      {"name of a directory", "dir", "Не удаётся создать файл dirallbin.txt: это каталог.\n"},
      {"directory that does not exist", "none/d",
       "Не удаётся создать файл none/dallbin.txt: нет такого файла или каталога.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    memory_platform sys;
    sys.name_limit = 30;
    sys.directories.insert("dirallbin.txt");
    sys.input = row.base_name + "\n";

    EXPECT_EQ(run_program(sys), 1);

    EXPECT_EQ(sys.console, console_text(std::string(testing::PROMPT) + row.message));
    EXPECT_TRUE(sys.files.empty());
    EXPECT_EQ(sys.key_waits, 1);
  }
}

// A read-only final report is not replaced: the run stops before the search, as opening the file
// for writing would have refused, and leaves the report and the data file as they were.
TEST(RunProgram, ReadOnlyFinalReportIsRefusedBeforeTheSearch) {
  for (const bool data_file : {true, false}) {
    SCOPED_TRACE(data_file);
    memory_platform sys;
    if (data_file) sys.files["d.txt"] = EXAMPLE_DATA_FILE;
    sys.files["dallbin.txt"] = "earlier\r\n";
    sys.read_only_files = {"dallbin.txt"};
    const auto before = sys.files;
    sys.input = "d\n";

    EXPECT_EQ(run_program(sys), 1);

    EXPECT_EQ(sys.console,
              console_text(std::string(testing::PROMPT) +
                           "Не удаётся создать файл dallbin.txt: нет прав доступа.\n"));
    EXPECT_EQ(sys.files, before);
    ASSERT_FALSE(sys.log.empty());
    EXPECT_EQ(sys.log.size(), 1u) << describe(2, sys.log.back());
  }
}

// Searches as the program does, after the final report "dallbin.txt" has become read-only, or
// has been replaced by a directory, as another program may do while a run works.
status search_after_report_made_read_only(platform& sys, const fixed_masses& masses, int n,
                                          search_output& out) {
  static_cast<memory_platform&>(sys).read_only_files.insert("dallbin.txt");
  return search_partitions(sys, masses, n, out);
}

status search_after_report_replaced_by_directory(platform& sys, const fixed_masses& masses, int n,
                                                 search_output& out) {
  auto& memory = static_cast<memory_platform&>(sys);
  memory.files.erase("dallbin.txt");
  memory.directories.insert("dallbin.txt");
  return search_partitions(sys, masses, n, out);
}

// A final report that became read-only, or a directory, during the run is not replaced either:
// the name is checked again just before the replace, and the run says so as it would at the
// start, keeping the finished results in "outdos".
TEST(RunProgram, FinalReportThatBecameUnusableDuringTheRunKeepsItsBytes) {
  const struct {
    const char* name;
    search_function search;
    const char* reason;
    bool earlier_report_left;
  } rows[] = {
      {"made read-only", search_after_report_made_read_only, "нет прав доступа", true},
      {"replaced by a directory", search_after_report_replaced_by_directory, "это каталог", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    memory_platform sys;
    sys.files["d.txt"] = EXAMPLE_DATA_FILE;
    sys.files["dallbin.txt"] = "earlier\r\n";
    sys.input = "d\n";

    EXPECT_EQ(run_program(sys, row.search), 1);

    EXPECT_TRUE(sys.console.ends_with(console_text(
        std::string("Время выполнения (c) = 0\nНе удаётся создать файл dallbin.txt: ") +
        row.reason + ".\nРезультаты остались в файле outdos (в кодировке CP866).\n")))
        << sys.console;
    EXPECT_EQ(sys.files["outdos"],
              with_crlf(to_cp866(std::string(EXAMPLE_BLOCKS) + std::string(EXAMPLE_TRAILER))));
    if (row.earlier_report_left) {
      EXPECT_EQ(sys.files["dallbin.txt"], "earlier\r\n");
    }
    EXPECT_EQ(sys.files.size(), row.earlier_report_left ? 3u : 2u);
    EXPECT_TRUE(sys.owned.empty());
  }
}

// Reports from this size up are converted while they are written, in these tests.
constexpr byte_count ALONGSIDE_BYTES = 1024 * 1024;

// The text of a report of 3 MiB, in UTF-8, with letters of every kind.
const std::string& large_report_text() {
  static const std::string text = [] {
    const std::string line = "Решение № 1 : части по 3.000 и 3.000 кг, ёмкость ЁЖ\n";
    std::string all;
    while (all.size() < 3 * ALONGSIDE_BYTES) all += line;
    return all;
  }();
  return text;
}

// A search that approves and writes the large report, without a trailer.
status search_writing_a_large_report(platform&, const fixed_masses&, int, search_output& out) {
  const std::string cp866_text = to_cp866(large_report_text());
  const byte_count bytes = with_crlf(cp866_text).size();
  if (status approved = out.approve({1, bytes}); !approved.ok()) return approved;
  out.report.write(cp866_text);
  return flush_written(out.report, out.report_path);
}

// A large report is converted while the working report is written, and read back never; the
// final report holds the same bytes as a conversion afterwards would. When the final report's
// writes fail, the run says so and keeps the finished results, as it does when the conversion
// afterwards fails.
TEST(RunProgram, LargeReportIsConvertedWhileItIsWritten) {
  for (const bool final_report_fails : {false, true}) {
    SCOPED_TRACE(final_report_fails ? "the final report's writes fail" : "both files written");
    memory_platform sys;
    sys.files["d.txt"] = EXAMPLE_DATA_FILE;
    sys.input = "d\n";
    if (final_report_fails) sys.failing_writes_prefix = "~";
    const int exit_status =
        run_program(sys, command_line{}, search_writing_a_large_report, {ALONGSIDE_BYTES});

    const bool working_read = std::any_of(sys.log.begin(), sys.log.end(), [](const auto& op) {
      return op.kind == testing::file_operation_kind::read && op.path.starts_with("outdos");
    });
    EXPECT_FALSE(working_read);
    if (final_report_fails) {
      EXPECT_EQ(exit_status, 1);
      EXPECT_TRUE(sys.console.ends_with(
          console_text("Ошибка записи в файл dallbin.txt: injected failure.\n"
                       "Результаты остались в файле outdos (в кодировке CP866).\n")))
          << sys.console.substr(sys.console.size() -
                                std::min<std::size_t>(300, sys.console.size()));
      EXPECT_TRUE(sys.files["outdos"] == with_crlf(to_cp866(large_report_text())));
      EXPECT_EQ(sys.files.count("dallbin.txt"), 0u);
    } else {
      EXPECT_EQ(exit_status, 0);
      const std::string expected = with_crlf(to_cp1251(large_report_text()));
      ASSERT_EQ(sys.files["dallbin.txt"].size(), expected.size());
      EXPECT_TRUE(sys.files["dallbin.txt"] == expected);
    }
    EXPECT_EQ(sys.files.size(), 2u);
    EXPECT_TRUE(sys.owned.empty());
  }
}

// An interrupt at any file operation of a run whose report is converted while it is written
// removes both of the run's files and leaves the data file and an earlier report as they were.
TEST(RunProgram, InterruptWhileConvertingAlongsideLeavesNothingOfTheRun) {
  const auto run_interrupted = [](int operation) {
    memory_platform sys;
    sys.files["d.txt"] = EXAMPLE_DATA_FILE;
    sys.files["dallbin.txt"] = "earlier\r\n";
    sys.input = "d\n";
    sys.interrupt_operation = operation;
    run_program(sys, command_line{}, search_writing_a_large_report, {ALONGSIDE_BYTES});
    return sys;
  };
  // Every operation up to the final report's replace, which ends the making of it.
  const memory_platform clean = run_interrupted(0);
  const auto replace = std::find_if(clean.log.begin(), clean.log.end(), [](const auto& op) {
    return op.kind == testing::file_operation_kind::move && op.target == "dallbin.txt";
  });
  ASSERT_NE(replace, clean.log.end());
  const int last = static_cast<int>(replace - clean.log.begin()) + 1;
  for (int operation = 1; operation <= last; ++operation) {
    SCOPED_TRACE(operation);
    memory_platform sys = run_interrupted(operation);
    ASSERT_TRUE(sys.interrupted);
    EXPECT_EQ(sys.files.size(), 2u);
    EXPECT_EQ(sys.files["d.txt"], EXAMPLE_DATA_FILE);
    EXPECT_TRUE(sys.files["dallbin.txt"] == "earlier\r\n");
    EXPECT_TRUE(sys.owned.empty());
  }
}

TEST(RunProgram, DataFileThatIsNoRegularFileIsRefused) {
  memory_platform sys;
  sys.special_files.insert("d.txt");
  sys.input = "d\n";
  EXPECT_EQ(run_program(sys), 1);
  EXPECT_EQ(sys.console,
            console_text(std::string(testing::PROMPT) +
                         "Файл d.txt не является обычным файлом (это каталог, канал или "
                         "устройство).\n"));
  EXPECT_TRUE(sys.files.empty());
}

// The command line's answers that do no run: what each prints where, its exit status, and that
// nothing else happens (no prompt, no file touched, no key wait).
TEST(RunProgramCommandLine, HelpVersionAndUsageErrorsDoNothingElse) {
  const std::string usage =
      "Использование: balance [ИМЯ] [--sample] [--no-wait] [--limit N]\n"
      "Делит набор грузов на две части равной массы (или с наименьшей разницей)\n"
      "и записывает все лучшие разбиения в отчёт ИМЯallbin.txt (кодировка CP1251).\n"
      "Без ИМЕНИ программа спрашивает имя файла и в конце ждёт нажатия клавиши.\n"
      "  ИМЯ          файл данных ИМЯ.txt (или сам ИМЯ.txt): без вопроса и без\n"
      "               ожидания клавиши; если файла нет - ошибка\n"
      "  --sample     если файла данных нет, создать его с 30 случайными массами\n"
      "  --no-wait    не ждать нажатия клавиши в конце\n"
      "  --limit N    записать в отчёт только первые N лучших разбиений (по порядку\n"
      "               перебора) и число всех; N от 0 до 9223372036854775807\n"
      "  -h, --help   эта справка\n"
      "  --version    версия программы\n"
      "Коды завершения: 0 - готово, 1 - ошибка, 2 - неверные параметры.\n" +
      std::string(this_system().manual_page ? "Usage: balance [NAME] [--sample] [--no-wait] "
                                              "[--limit N]; in English: man balance\n"
                                            : "Usage: balance [NAME] [--sample] [--no-wait] "
                                              "[--limit N]; in English: README.txt\n");
  struct answer {
    std::vector<std::string> arguments;
    int status;
    std::string output;  // UTF-8, '\n' line ends
    std::string error;
  };
  const answer answers[] = {
      {{"--help"}, 0, usage, ""},
      {{"data", "-h", "--bogus"}, 0, usage, ""},
      {{"--version"}, 0, "balance " BALANCE_VERSION "\n", ""},
      {{"--bogus", "data"},
       2,
       "",
       "balance: неизвестный параметр \"--bogus\". Справка: balance --help\n"},
      {{"data", "other"},
       2,
       "",
       "balance: лишнее имя \"other\": имя файла указывается одно. Справка: balance --help\n"},
      {{".txt"}, 2, "", "balance: пустое имя файла. Справка: balance --help\n"},
      {{"data", "--limit"},
       2,
       "",
       "balance: после --limit нужно число решений. Справка: balance --help\n"},
      {{"--limit", "-1", "data"},
       2,
       "",
       "balance: неверное число решений \"-1\" после --limit: нужно целое число от 0 до "
       "9223372036854775807. Справка: balance --help\n"},
  };
  for (const answer& expected : answers) {
    SCOPED_TRACE(expected.arguments.front());
    memory_platform sys;
    sys.files["data.txt"] = EXAMPLE_DATA_FILE;
    sys.input = "data\n";
    const auto before = sys.files;

    EXPECT_EQ(run_program(sys, parse_command_line(expected.arguments)), expected.status);

    EXPECT_EQ(sys.console, console_text(expected.output));
    EXPECT_EQ(sys.error_output, console_text(expected.error));
    EXPECT_EQ(sys.files, before);
    EXPECT_TRUE(sys.log.empty()) << describe(1, sys.log.front());
    EXPECT_EQ(sys.key_waits, 0);
  }
}

// A run on a name given asks nothing and never waits, whatever its end, and ends its last line;
// the dialogue's switches change only what they name.
TEST(RunProgramCommandLine, RunsOnANameGivenNeitherAskNorWait) {
  struct run_case {
    std::vector<std::string> arguments;
    bool data_file;  // the worked example is there as data.txt
    int status;
    std::string console;  // UTF-8; the summary of the worked example stands for itself
    int key_waits;
    std::vector<std::string> files_after;
    std::string error = {};  // UTF-8: a failure's message, on standard error for a name given
  };
  const std::string summary(EXAMPLE_SUMMARY);
  const std::string final_message(testing::FINAL_MESSAGE);
  const std::string prompt(testing::PROMPT);
  const std::string cannot_open =
      "Не удаётся открыть файл data.txt: нет такого файла или каталога.\n";
  const run_case cases[] = {
      {{"data"},
       true,
       0,
       summary + final_message + "dataallbin.txt\n",
       0,
       {"data.txt", "dataallbin.txt"}},
      {{"data.txt", "--no-wait"},
       true,
       0,
       summary + final_message + "dataallbin.txt\n",
       0,
       {"data.txt", "dataallbin.txt"}},
      {{"data"}, false, 1, "", 0, {}, cannot_open},
      {{"--no-wait"},
       true,
       0,
       prompt + summary + final_message + "dataallbin.txt",
       0,
       {"data.txt", "dataallbin.txt"}},
      {{"--sample"},
       true,
       0,
       prompt + summary + final_message + "dataallbin.txt",
       1,
       {"data.txt", "dataallbin.txt"}},
      {{"--no-wait"}, false, 0, "", 0, {"data.txt", "dataallbin.txt"}},
  };
  for (const run_case& expected : cases) {
    SCOPED_TRACE(expected.arguments.front() + (expected.data_file ? " with data" : " without"));
    memory_platform sys;
    if (expected.data_file) sys.files["data.txt"] = with_crlf(EXAMPLE_DATA_FILE);
    sys.input = "data\n";
    sys.clock_readings[0] = sys.clock_readings[1] = 5000;

    EXPECT_EQ(run_program(sys, parse_command_line(expected.arguments)), expected.status);

    if (expected.data_file || expected.status != 0) {
      EXPECT_EQ(sys.console, console_text(expected.console));
    }
    EXPECT_EQ(sys.key_waits, expected.key_waits);
    std::vector<std::string> files;
    for (const auto& [name, bytes] : sys.files) files.push_back(name);
    EXPECT_EQ(files, expected.files_after);
    EXPECT_EQ(sys.error_output, console_text(expected.error));
  }
}

// With a name, the sample is made only where the line asks for it, as the dialogue makes it; the
// last line ends.
TEST(RunProgramCommandLine, SampleForANameGivenOnlyWhenAsked) {
  memory_platform sys;
  sys.calendar = 1;

  EXPECT_EQ(run_program(sys, parse_command_line(std::vector<std::string>{"--sample", "x"})), 0);

  EXPECT_EQ(sys.files["x.txt"], with_crlf(sample_file_text(1)));
  EXPECT_TRUE(sys.console.starts_with(
      console_text("Нет файла с именем x.txt Файл будет создан"
                   "Второй алгоритм нахождения сочетаний.\nНайдено 878 решений.\n")))
      << sys.console;
  EXPECT_TRUE(sys.console.ends_with(console_text("Результат сохранён в файле xallbin.txt\n")));
  EXPECT_EQ(sys.key_waits, 0);
}

// The text that --limit adds after the line of the solutions.
std::string listed_line(int listed) {
  return "Из них в отчёт записаны первые " + std::to_string(listed) + ".\n";
}

// --limit N with a name and in the dialogue: the final report holds the first N blocks and the
// trailer with the count of all and the line of the listed, which the console summary has too;
// an N at or past the count changes nothing.
TEST(RunProgramCommandLine, ALimitListsTheFirstSolutions) {
  const std::string first_block(EXAMPLE_BLOCKS.substr(0, EXAMPLE_BLOCKS.find("Решение 2")));
  const auto with_listed = [](std::string_view text, int listed) {
    std::string with(text);
    with.insert(with.find("Просмотрено"), listed_line(listed));
    return with;
  };
  const std::string final_message = std::string(testing::FINAL_MESSAGE) + "dataallbin.txt";
  struct limit_case {
    std::vector<std::string> arguments;
    std::string console;  // UTF-8
    std::string report;   // UTF-8, '\n' line ends
    int key_waits;
  };
  const limit_case cases[] = {
      {{"data", "--limit", "1"},
       with_listed(EXAMPLE_SUMMARY, 1) + final_message + "\n",
       first_block + with_listed(EXAMPLE_TRAILER, 1),
       0},
      {{"--limit=1"},
       std::string(testing::PROMPT) + with_listed(EXAMPLE_SUMMARY, 1) + final_message,
       first_block + with_listed(EXAMPLE_TRAILER, 1),
       1},
      {{"--limit", "0", "data"},
       with_listed(EXAMPLE_SUMMARY, 0) + final_message + "\n",
       with_listed(EXAMPLE_TRAILER, 0),
       0},
      {{"data", "--limit=2"},
       std::string(EXAMPLE_SUMMARY) + final_message + "\n",
       std::string(EXAMPLE_BLOCKS) + std::string(EXAMPLE_TRAILER),
       0},
      {{"data", "--limit", "9223372036854775807"},
       std::string(EXAMPLE_SUMMARY) + final_message + "\n",
       std::string(EXAMPLE_BLOCKS) + std::string(EXAMPLE_TRAILER),
       0},
  };
  for (const limit_case& expected : cases) {
    SCOPED_TRACE(expected.arguments.front() + " " + expected.arguments.back());
    memory_platform sys;
    sys.files["data.txt"] = with_crlf(EXAMPLE_DATA_FILE);
    sys.input = "data\n";
    sys.clock_readings[0] = sys.clock_readings[1] = 5000;

    EXPECT_EQ(run_program(sys, parse_command_line(expected.arguments)), 0);

    EXPECT_EQ(sys.console, console_text(expected.console));
    EXPECT_EQ(sys.files["dataallbin.txt"], with_crlf(to_cp1251(expected.report)));
    EXPECT_EQ(sys.key_waits, expected.key_waits);
    EXPECT_EQ(sys.files.size(), 2u);
  }
}

// --limit with the sample: its 878 solutions counted, the first 3 listed.
TEST(RunProgramCommandLine, ALimitWithTheSample) {
  memory_platform sys;
  sys.calendar = 1;

  EXPECT_EQ(run_program(
                sys, parse_command_line(std::vector<std::string>{"--sample", "x", "--limit", "3"})),
            0);

  EXPECT_TRUE(sys.console.starts_with(
      console_text("Нет файла с именем x.txt Файл будет создан"
                   "Второй алгоритм нахождения сочетаний.\nНайдено 878 решений.\n" +
                   listed_line(3))))
      << sys.console;
  const std::string report = sys.files["xallbin.txt"];
  const std::string header = to_cp1251("Решение ");
  std::size_t blocks = 0;
  for (std::size_t at = report.find(header); at != std::string::npos;
       at = report.find(header, at + 1)) {
    ++blocks;
  }
  EXPECT_EQ(blocks, 3u);
  EXPECT_TRUE(report.starts_with(to_cp1251("Решение 1 : \r\n")));
  EXPECT_NE(report.find(with_crlf(to_cp1251("Найдено 878 решений.\n" + listed_line(3)))),
            std::string::npos);
}

// A limit keeps a report of an astronomical count within any disk: 40 equal masses, 137,846,528,820
// solutions, on a disk of a megabyte, the first 10 listed.
TEST(RunProgramCommandLine, ALimitFitsAnyDisk) {
  memory_platform sys;
  sys.free_bytes = {{"", 1'000'000}};
  std::string data_file = "40\n";
  for (int k = 0; k < 40; ++k) data_file += "1.000\n";
  sys.files["d.txt"] = data_file;

  EXPECT_EQ(run_program(sys, parse_command_line(std::vector<std::string>{"d", "--limit", "10"})),
            0);

  EXPECT_NE(sys.console.find(console_text("Найдено 137846528820 решений.\n" + listed_line(10))),
            std::string::npos)
      << sys.console;
  EXPECT_TRUE(sys.files["dallbin.txt"].starts_with(to_cp1251("Решение 1 : \r\n")));
  EXPECT_NE(sys.files["dallbin.txt"].find(to_cp1251("Решение 10 : \r\n")), std::string::npos);
  EXPECT_EQ(sys.files["dallbin.txt"].find(to_cp1251("Решение 11 : ")), std::string::npos);
}

// Equal masses past 40 go to the table of subset counts: 62 of them, C(62, 31) blocks, are
// refused with the exact size, more bytes than 64 bits hold.
// NEEDS the table engine (subset_table.h) for more than 24 items.
TEST(RunProgram, SixtyTwoEqualMassesAreRefusedWithTheExactSize) {
  memory_platform sys;
  sys.free_bytes = {{"", 80'000'000'000}};
  std::string data_file = "62\n";
  for (int k = 0; k < 62; ++k) data_file += "1.000\n";
  sys.files["d.txt"] = data_file;
  sys.input = "d\n";

  EXPECT_EQ(run_program(sys), 1);

  EXPECT_EQ(sys.console,
            console_text(std::string(testing::PROMPT) +
                         "Найдено 465428353255261088 решений; для отчётов нужно "
                         "1106566401818788648616 байт на диске, а свободно только 80000000000 "
                         "байт. Ничего не записано. Лучшее разбиение - части по 31.000 и 31.000 "
                         "кг; с параметром --limit N отчёт будет содержать только первые N "
                         "разбиений и число всех.\n"));
  EXPECT_EQ(sys.files.size(), 1u);
}

// 63 equal masses, once refused, now qualify: 2 C(63, 31) solutions of 2^63 subsets, figures past
// 64-bit signed integers, the first three listed: items 1..31, then 1..30 and 32, then 1..29, 31
// and 32 (the smallest counters of 31 or 32 items).
// NEEDS the table engine (subset_table.h) for more than 24 items.
TEST(RunProgramCommandLine, SixtyThreeEqualMassesWithALimit) {
  memory_platform sys;
  std::string data_file = "63\n";
  for (int k = 0; k < 63; ++k) data_file += "1.000\n";
  sys.files["d.txt"] = data_file;
  sys.clock_readings[0] = sys.clock_readings[1] = 5000;

  EXPECT_EQ(run_program(sys, parse_command_line(std::vector<std::string>{"d", "--limit", "3"})), 0);

  EXPECT_EQ(sys.console, console_text("Второй алгоритм нахождения сочетаний.\n"
                                      "Найдено 1832624140942590534 решений.\n"
                                      "Из них в отчёт записаны первые 3.\n"
                                      "Просмотрено   9223372036854775808  сочетаний  из   "
                                      "9223372036854775808\n"
                                      "Время выполнения (c) = 0\n" +
                                      std::string(testing::FINAL_MESSAGE) + "dallbin.txt\n"));
  const std::string report = sys.files["dallbin.txt"];
  const auto first_part = [](std::vector<int> items) {
    std::string text = "Первая часть : \n";
    for (const int k : items) {
      text += "p[" + std::string(k < 10 ? " " : "") + std::to_string(k) + "] =   1.000\n";
    }
    return with_crlf(to_cp1251(text));
  };
  std::vector<int> items(31);
  for (int k = 1; k <= 31; ++k) items[static_cast<std::size_t>(k - 1)] = k;
  std::vector<std::size_t> at;
  for (const int drop : {0, 31, 30}) {
    std::vector<int> part = items;
    if (drop != 0) {
      part.erase(std::find(part.begin(), part.end(), drop));
      part.push_back(32);
    }
    at.push_back(report.find(first_part(part)));
    EXPECT_NE(at.back(), std::string::npos) << drop;
  }
  EXPECT_LT(at[0], at[1]);
  EXPECT_LT(at[1], at[2]);
  EXPECT_EQ(report.find(to_cp1251("Решение 4 : ")), std::string::npos);
  EXPECT_NE(report.find(with_crlf(to_cp1251("Найдено 1832624140942590534 решений.\n"
                                            "Из них в отчёт записаны первые 3.\n"
                                            "Просмотрено  9223372036854775808  сочетаний  из   "
                                            "9223372036854775808\n"))),
            std::string::npos);
}

// 100 equal masses with --limit 0: the trailer alone, the count of all C(100, 50) in full.
// NEEDS the table engine (subset_table.h) for more than 24 items.
TEST(RunProgramCommandLine, AHundredEqualMassesCountedWithALimitOfNone) {
  memory_platform sys;
  std::string data_file = "100\n";
  for (int k = 0; k < 100; ++k) data_file += "2.000\n";
  sys.files["d.txt"] = data_file;

  EXPECT_EQ(run_program(sys, parse_command_line(std::vector<std::string>{"d", "--limit=0"})), 0);

  const std::string report = sys.files["dallbin.txt"];
  EXPECT_TRUE(report.starts_with(to_cp1251("Имеется  набор")));
  EXPECT_NE(report.find(with_crlf(to_cp1251("Найдено 100891344545564193334812497256 решений.\n"
                                            "Из них в отчёт записаны первые 0.\n"
                                            "Просмотрено  1267650600228229401496703205376  "
                                            "сочетаний  из   1267650600228229401496703205376\n"))),
            std::string::npos);
}

// A script's run (a name given) keeps its standard output for its results: its warnings and the
// message of a failure go to standard error, each on a line of its own, while notices and the
// summary of a run that worked stay on standard output. The dialogue keeps everything together.
TEST(RunProgramCommandLine, MessagesOfAScriptsRunGoToStandardError) {
  struct run_case {
    const char* name;
    std::vector<std::string> arguments;
    std::string data_file;  // "" for none
    int status;
    std::string output;  // UTF-8; '#' stands for the summary of the three masses, '*' for any rest
    std::string error;   // UTF-8
  };
  const std::string missing = "Не удаётся открыть файл d.txt: нет такого файла или каталога.\n";
  const std::string short_list =
      "Использовано грузов: 2 из 3 указанных в файле; файл закончился.\n";
  const std::string final_message = "\nРезультат сохранён в файле dallbin.txt";
  const run_case cases[] = {
      {"missing", {"d"}, "", 1, "", missing},
      {"a directory",
       {"d"},
       "<dir>",
       1,
       "",
       "Файл d.txt не является обычным файлом (это каталог, канал или устройство).\n"},
      {"no masses",
       {"d"},
       "0\n",
       1,
       "",
       "В файле нет данных: сначала должно стоять число грузов "
       "(от 1), затем их массы (первая - не ноль). Файл: d.txt\n"},
      {"short list", {"d"}, "3\n1.000\n1.000\n", 0, "#" + final_message + "\n", short_list},
      {"sample", {"d", "--sample"}, "", 0, "Нет файла с именем d.txt Файл будет создан*", ""},
      {"dialogue, missing",
       {"--no-wait"},
       "",
       0,
       "Введите имя файла без расширения .txt:  Нет файла с именем d.txt Файл будет создан*",
       ""},
      {"dialogue, a directory",
       {"--no-wait"},
       "<dir>",
       1,
       "Введите имя файла без расширения .txt:  Файл d.txt не является обычным файлом (это "
       "каталог, канал или устройство).\n",
       ""},
      {"dialogue, short list",
       {"--no-wait"},
       "3\n1.000\n1.000\n",
       0,
       "Введите имя файла без расширения .txt:  " + short_list + "#" + final_message,
       ""},
  };
  const std::string summary =
      "Второй алгоритм нахождения сочетаний.\nНайдено 2 решений.\n"
      "Просмотрено   4  сочетаний  из   4\nВремя выполнения (c) = 0\n";
  for (const run_case& expected : cases) {
    SCOPED_TRACE(expected.name);
    memory_platform sys;
    if (expected.data_file == "<dir>") {
      sys.special_files.insert("d.txt");
    } else if (!expected.data_file.empty()) {
      sys.files["d.txt"] = expected.data_file;
    }
    sys.input = "d\n";
    sys.clock_readings[0] = sys.clock_readings[1] = 5000;

    EXPECT_EQ(run_program(sys, parse_command_line(expected.arguments)), expected.status);

    std::string output = expected.output;
    if (const std::size_t at = output.find('#'); at != std::string::npos) {
      output.replace(at, 1, summary);
    }
    if (output.ends_with('*')) {
      output.pop_back();
      EXPECT_TRUE(sys.console.starts_with(console_text(output))) << sys.console;
    } else {
      EXPECT_EQ(sys.console, console_text(output));
    }
    EXPECT_EQ(sys.error_output, console_text(expected.error));
  }
}

// A failure's reason reads in Russian like the message around it: the program's own words for the
// failures a run meets, the system's words for any other, and for a failure without a number.
TEST(RunProgram, ReasonsOfFailuresInTheProgramsOwnWords) {
  class refused_open final : public memory_platform {
   public:
    failure_reason reason;
    open_result open_file(const std::string& path) override {
      if (path == "d.txt") return open_result::failed(io_result::failure(reason));
      return memory_platform::open_file(path);
    }
  };
  struct row {
    failure_reason reason;
    std::string shown;  // UTF-8
  };
  const row rows[] = {
      {{"No such file or directory", ENOENT}, "нет такого файла или каталога"},
      {{"Permission denied", EACCES}, "нет прав доступа"},
      {{"Operation not permitted", EPERM}, "операция не разрешена"},
      {{"Read-only file system", EROFS}, "файловая система только для чтения"},
      {{"No space left on device", ENOSPC}, "на диске нет места"},
      {{"File too large", EFBIG}, "файл слишком велик"},
      {{"File name too long", ENAMETOOLONG}, "слишком длинное имя файла"},
      {{"Too many open files", EMFILE}, "открыто слишком много файлов"},
      {{"Too many open files in system", ENFILE}, "в системе открыто слишком много файлов"},
      {{"Input/output error", EIO}, "ошибка ввода-вывода"},
      {{"Is a directory", EISDIR}, "это каталог"},
      {{"Not a directory", ENOTDIR}, "часть пути - не каталог"},
      {{"Too many levels of symbolic links", ELOOP}, "слишком много уровней символьных ссылок"},
      {{"Cannot allocate memory", ENOMEM}, "недостаточно памяти"},
      {{"Invalid cross-device link", EXDEV}, "Invalid cross-device link"},
      {{"Отказано в доступе", 0}, "Отказано в доступе"},  // the system's words, as on Windows
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.shown);
    refused_open sys;
    sys.reason = r.reason;
    sys.files["d.txt"] = "1\n1.000\n";

    EXPECT_EQ(run_program(sys, parse_command_line(std::vector<std::string>{"d"})), 1);

    const std::string lead = "Не удаётся открыть файл d.txt: ";
    // The program's own words are its CP866 text; the system's come as they are.
    const bool own = r.reason.error_number != 0 && r.reason.words != r.shown;
    EXPECT_EQ(sys.error_output, own ? console_text(lead + r.shown + ".\n")
                                    : console_text(lead) + r.shown + console_text(".\n"));
    EXPECT_TRUE(sys.console.empty()) << sys.console;
  }
}

}  // namespace
}  // namespace balance
