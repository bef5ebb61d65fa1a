#include "driver/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "mass_data/sample_generator.h"
#include "support/golden.h"
#include "support/memory_platform.h"
#include "support/worked_example.h"

namespace balance {
namespace {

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

  EXPECT_EQ(sys.console, console_text(std::string(testing::PROMPT) + std::string(EXAMPLE_SUMMARY) +
                                      std::string(testing::FINAL_MESSAGE) + "dataallbin.txt"));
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
  for (const std::size_t length : {21u, 22u, 40u, 300u}) {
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

// A file system that accepts the sample data file and keeps none of it, as a data file that is
// removed again at once would: the second read finds no data file either.
class discarding_file final : public raw_file {
 public:
  io_result read(char*, std::size_t, std::size_t& got) override {
    got = 0;
    return io_result::success();
  }
  io_result write(const char*, std::size_t) override { return io_result::success(); }
  io_result close() override { return io_result::success(); }
};

class vanishing_sample_platform final : public platform {
 public:
  memory_platform inner;

  void write_console(std::string_view bytes) override { inner.write_console(bytes); }
  std::string read_token() override { return inner.read_token(); }
  void wait_for_key() override { inner.wait_for_key(); }
  std::int64_t clock_ms() override { return inner.clock_ms(); }
  std::int64_t calendar_seconds() override { return inner.calendar_seconds(); }
  open_result open_file(const std::string& path, open_mode mode) override {
    if (mode != open_mode::create || path != "x.txt") return inner.open_file(path, mode);
    open_result result;
    result.file = std::make_unique<discarding_file>();
    return result;
  }
  io_result remove_file(const std::string& path) override { return inner.remove_file(path); }
};

// When the data file is missing even after the sample was written, the reader's message stands
// twice and the run goes on with no items: the report holds the trailer alone.
TEST(RunProgram, DataFileMissingAfterTheSampleGivesAnEmptyRun) {
  vanishing_sample_platform sys;
  sys.inner.input = "x\n";

  EXPECT_EQ(run_program(sys), 0);

  EXPECT_EQ(sys.inner.console, console_text(std::string(testing::PROMPT) +
                                            "Нет файла с именем x.txt Файл будет создан"
                                            "Нет файла с именем x.txt Файл будет создан"
                                            "Второй алгоритм нахождения сочетаний.\n"
                                            "Найдено 0 решений.\n"
                                            "Просмотрено   1  сочетаний  из   1\n"
                                            "Время выполнения (c) = 0\n" +
                                            std::string(testing::FINAL_MESSAGE) + "xallbin.txt"));
  const std::string_view statement = EXAMPLE_TRAILER.substr(0, EXAMPLE_TRAILER.find("Всего"));
  EXPECT_EQ(sys.inner.files["xallbin.txt"],
            with_crlf(to_cp1251(std::string(statement) + "Всего элементов:   0\n"
                                                         "Найдено 0 решений.\n"
                                                         "Просмотрено  1  сочетаний  из   1\n"
                                                         "Время выполнения (c) = 0.000\n")));
  EXPECT_EQ(sys.inner.files.count("x.txt"), 0u);
  EXPECT_EQ(sys.inner.files.count("outdos"), 0u);
}

struct refused_file {
  const char* name;
  std::string data_file;
  const char* message;  // UTF-8, the whole console text after the prompt
};

// Data files that exist but cannot be used: each run stops with its message and exit status 1,
// and leaves the user's files exactly as they were.
TEST(RunProgram, UnusableDataFilesStopTheRunAndChangeNothing) {
  std::string too_many_items = "41\n";
  for (int k = 0; k < 41; ++k) too_many_items += "1.000\n";
  const std::string no_masses =
      "В файле нет данных: сначала должно стоять число грузов (от 1), затем их массы (первая - не "
      "ноль). Файл: d.txt\n";
  const refused_file cases[] = {
      {"empty", "", no_masses.c_str()},
      {"count 0", "0\n1.000\n", no_masses.c_str()},
      {"negative count", "-5\n1.000\n", no_masses.c_str()},
      {"text", "abc\n", no_masses.c_str()},
      {"first mass zero", "3\n0\n1.000\n2.000\n", no_masses.c_str()},
      {"count above 100", "101\n1.000\n",
       "В файле указано больше 100 грузов, столько программа не принимает. Файл: d.txt\n"},
      {"41 masses", too_many_items,
       "Перебор возможен не более чем для 40 грузов, а в файле их 41.\n"},
      {"mass of 1e9 kg", "2\n1.000\n1e9\n",
       "Масса груза должна быть числом, по модулю меньшим 1000000000 кг. Неверна масса груза "
       "номер 2.\n"},
      {"mass of -1e308 kg", "1\n-1e308\n",
       "Масса груза должна быть числом, по модулю меньшим 1000000000 кг. Неверна масса груза "
       "номер 1.\n"},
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

TEST(RunProgram, DataFileThatCannotBeOpenedIsNotReplacedBySample) {
  memory_platform sys;
  sys.files["d.txt"] = EXAMPLE_DATA_FILE;
  sys.input = "d\n";
  sys.fail_operation = 1;  // the open of the data file
  EXPECT_EQ(run_program(sys), 1);
  EXPECT_EQ(sys.console, console_text(std::string(testing::PROMPT) +
                                      "Не удаётся открыть файл d.txt: injected failure.\n"));
  EXPECT_EQ(sys.files.size(), 1u);
  EXPECT_EQ(sys.files["d.txt"], EXAMPLE_DATA_FILE);
}

TEST(ToFixedMass, CutsTowardZeroAfterOneRoundedProduct) {
  const struct {
    double mass;
    fixed_mass expected;
  } cases[] = {
      {1.000, 10000},     {1.001, 10000},     {2.002, 20010},    {17.3, 173000},
      {123.456, 1234560}, {899.999, 8999990}, {900.0, 9000000},  {0.5, 5000},
      {1.0005, 10000},    {0.0001, 0},        {-1.0005, -10000}, {999999999.999, 9999999999990},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mass);
    EXPECT_EQ(to_fixed_mass(row.mass), row.expected);
  }
}

TEST(ToFixedMass, CountOfThreeDecimalMassesThatLoseAThousandth) {
  int lower = 0;
  int higher = 0;
  for (int thousandths = 1000; thousandths <= 900000; ++thousandths) {
    // The double nearest to the decimal text, as the reader produces it.
    const double mass = std::stod(std::to_string(thousandths / 1000) + "." +
                                  std::string(3 - std::to_string(thousandths % 1000).size(), '0') +
                                  std::to_string(thousandths % 1000));
    const fixed_mass fixed = to_fixed_mass(mass);
    lower += fixed == (thousandths - 1) * fixed_mass{10};
    higher += fixed > thousandths * fixed_mass{10};
  }
  EXPECT_EQ(lower, 5907);
  EXPECT_EQ(higher, 0);
}

TEST(ConvertMasses, RefusesMassesOutOfRangeByWeightNumber) {
  const double limit = 1e9;
  const struct {
    double bad_mass;
    bool refused;
  } cases[] = {
      {999999999.999, false}, {-999999999.999, false}, {limit, true},
      {-limit, true},         {INFINITY, true},        {NAN, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.bad_mass);
    mass_buffer masses{};
    masses[1] = 1.0;
    masses[2] = row.bad_mass;
    masses[3] = 2.0;
    fixed_masses fixed;
    const status result = convert_masses(masses, 3, fixed);
    if (row.refused) {
      EXPECT_EQ(result.kind, failure_kind::mass_out_of_range);
      EXPECT_EQ(result.number, 2);
    } else {
      EXPECT_TRUE(result.ok());
      ASSERT_EQ(fixed.size(), 4u);
      EXPECT_EQ(fixed[1], 10000);
      EXPECT_EQ(fixed[3], 20000);
    }
  }
}

}  // namespace
}  // namespace balance
