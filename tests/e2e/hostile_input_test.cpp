// Hostile input run end to end through the built program: huge, binary and malformed data files,
// numbers at the edges of the formats, odd base names and a closed standard input. Each row must
// end with its expected console text and exit status, within the runner's timeout, and with a
// peak memory far below the size of the largest input: the reader streams its file. Big files are
// made in the temporary directory at test time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/process.h"
#include "support/golden.h"
#include "support/worked_example.h"

namespace balance::testing {
namespace {

namespace fs = std::filesystem;

// Every row ends well within this, even under the sanitizers; a hang fails the row.
constexpr int TIMEOUT_SECONDS = 120;
// Far below the 100 MB input: a program that held its input in memory would exceed it.
constexpr long MEMORY_LIMIT_KB = 48 * 1024;
constexpr std::size_t MEGABYTE = 1000 * 1000;

// Writes head, then `count` bytes of `filler`, then tail, in pieces of at most a megabyte.
void write_big_file(const std::string& path, const std::string& head, std::size_t count,
                    char filler, const std::string& tail = "") {
  std::ofstream out(path, std::ios::binary);
  out << head;
  const std::string piece(MEGABYTE, filler);
  for (std::size_t left = count; left > 0;) {
    const std::size_t size = std::min(left, piece.size());
    out.write(piece.data(), static_cast<std::streamsize>(size));
    left -= size;
  }
  out << tail;
}

// Bytes from a fixed linear congruential sequence: the same garbage on every run.
std::string garbage(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

std::string example() { return with_crlf(EXAMPLE_DATA_FILE); }

// The console of a run that reaches its end, elapsed time masked, as UTF-8.
std::string finished(int solutions, int combinations, const std::string& final_report) {
  const std::string visited = std::to_string(combinations);
  return "Второй алгоритм нахождения сочетаний.\nНайдено " + std::to_string(solutions) +
         " решений.\nПросмотрено   " + visited + "  сочетаний  из   " + visited +
         "\nВремя выполнения (c) = #\n\nРезультат сохранён в файле " + final_report;
}

const std::string NO_MASSES =
    "В файле нет данных: сначала должно стоять число грузов (от 1), затем их массы (первая - не "
    "ноль). Файл: d.txt\n";

const std::string TOO_MANY_DECLARED =
    "В файле указано больше 100 грузов, столько программа не принимает. Файл: d.txt\n";

const std::string NOT_PLAIN_TEXT =
    "Файл d.txt должен быть простым текстом, а в нём текст UTF-16 или двоичные данные.\n";

struct hostile_row {
  const char* name;
  void (*prepare)(const temporary_directory& dir);
  std::string input;    // typed at the prompt; "{dir}" stands for the directory of the run
  std::string console;  // after the prompt, UTF-8, "{dir}" as in input
  int exit_status;
  std::string final_report = "";  // when set: holds the worked example's report
  bool input_closed = false;
};

// Names the row in a failure message instead of dumping its bytes.
void PrintTo(const hostile_row& row, std::ostream* out) { *out << row.name; }

// text with every `field` replaced by value.
std::string expand(std::string text, const std::string& field, const std::string& value) {
  for (std::size_t at = text.find(field); at != std::string::npos;
       at = text.find(field, at + value.size())) {
    text.replace(at, field.size(), value);
  }
  return text;
}

std::string expand(const std::string& text, const std::string& dir) {
  return expand(text, "{dir}", dir);
}

std::vector<hostile_row> hostile_rows() {
  const std::string long_name(4000, 'n');
  return {
      {"100 MB of digits as the count",
       [](const temporary_directory& dir) {
         write_big_file(dir.file("d.txt"), "", 100 * MEGABYTE, '7');
       },
       "d\n", TOO_MANY_DECLARED, 1},
      {"a mass of 100 MB: 3. and zeros",
       [](const temporary_directory& dir) {
         write_big_file(dir.file("d.txt"), "3\r\n1.000\r\n2.000\r\n3.", 100 * MEGABYTE, '0',
                        "\r\n");
       },
       "d\n", finished(2, 8, "dallbin.txt"), 0, "dallbin.txt"},
      {"one line of 10 MB",
       [](const temporary_directory& dir) {
         write_big_file(dir.file("d.txt"), "3", 10 * MEGABYTE, ' ', "1.000 2.000 3.000");
       },
       "d\n", finished(2, 8, "dallbin.txt"), 0, "dallbin.txt"},
      {"binary garbage",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("d.txt"), std::string("\xFF") + garbage(MEGABYTE));
       },
       "d\n", NO_MASSES, 1},
      {"binary garbage after the masses",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("d.txt"), example() + garbage(MEGABYTE));
       },
       "d\n", finished(2, 8, "dallbin.txt"), 0, "dallbin.txt"},
      {"NUL bytes only",
       [](const temporary_directory& dir) {
         write_big_file(dir.file("d.txt"), "", MEGABYTE, '\0');
       },
       "d\n", NOT_PLAIN_TEXT, 1},
      {"a NUL byte where the first mass ends",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("d.txt"), std::string("3\r\n1.000\0002.000\r\n3.000\r\n", 23));
       },
       "d\n", NOT_PLAIN_TEXT, 1},
      {"a NUL byte ends the masses",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("d.txt"), std::string("3\r\n1.000\r\n2.000\0003.000\r\n", 24));
       },
       "d\n",
       "Использовано грузов: 2 из 3 указанных в файле; чтение остановилось в строке 3 на "
       "\"?3.000\".\n" +
           finished(2, 4, "dallbin.txt"),
       0},
      {"UTF-16 with its byte-order mark",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("d.txt"), std::string("\xFF\xFE"
                                                        "3\0\r\0\n\0"
                                                        "1\0",
                                                        10));
       },
       "d\n", NOT_PLAIN_TEXT, 1},
      {"UTF-8 byte-order mark",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("d.txt"), "\xEF\xBB\xBF" + example());
       },
       "d\n", finished(2, 8, "dallbin.txt"), 0, "dallbin.txt"},
      {"decimal commas",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("d.txt"), "3\r\n1,5\r\n2,0\r\n0,75\r\n");
       },
       "d\n",
       "Использовано грузов: 1 из 3 указанных в файле; чтение остановилось в строке 2 на "
       "\",5\".\n" +
           finished(1, 2, "dallbin.txt"),
       0},
      {"count 2147483647",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("d.txt"), "2147483647\r\n1.000\r\n");
       },
       "d\n", TOO_MANY_DECLARED, 1},
      {"count 2147483648, beyond 32 bits",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("d.txt"), "2147483648\r\n1.000\r\n");
       },
       "d\n", TOO_MANY_DECLARED, 1},
      {"count 4294967296, 0 in 32 bits",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("d.txt"), "4294967296\r\n1.000\r\n");
       },
       "d\n", TOO_MANY_DECLARED, 1},
      {"count 2^64 + 2, 2 in 64 bits",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("d.txt"), "18446744073709551618\r\n1.000\r\n2.000\r\n");
       },
       "d\n", TOO_MANY_DECLARED, 1},
      {"count 10^30",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("d.txt"), "1000000000000000000000000000000\r\n1.000\r\n");
       },
       "d\n", TOO_MANY_DECLARED, 1},
      {"mass 1e308",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("d.txt"), "2\r\n1.000\r\n1e308\r\n");
       },
       "d\n",
       "Масса груза должна быть числом, по модулю меньшим 1000000000 кг. Неверна масса груза "
       "номер 2.\n",
       1},
      {"mass 1e309, too large for a double",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("d.txt"), "2\r\n1.000\r\n1e309\r\n");
       },
       "d\n",
       "Масса груза должна быть числом, по модулю меньшим 1000000000 кг. Неверна масса груза "
       "номер 2.\n",
       1},
      {"mass -0 is zero",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("d.txt"), "2\r\n-0\r\n1.000\r\n");
       },
       "d\n", NO_MASSES, 1},
      {"mass 1e-320 counts and weighs 0.000",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("d.txt"), "2\r\n1e-320\r\n1.000\r\n");
       },
       "d\n", finished(3, 4, "dallbin.txt"), 0},
      {"base name of 4,000 bytes", [](const temporary_directory&) {}, long_name + "\n",
       "Не удаётся создать файл " + long_name + "allbin.txt: " +
           system_reason(ENAMETOOLONG, 206 /* ERROR_FILENAME_EXCED_RANGE */) + ".\n",
       1},
      {"base name naming a directory",
       [](const temporary_directory& dir) {
         fs::create_directory(dir.file("sub"));
         write_disk_file(dir.file("sub/.txt"), example());
       },
       "sub/\n", finished(2, 8, "sub/allbin.txt"), 0, "sub/allbin.txt"},
      {"relative path through ..",
       [](const temporary_directory& dir) {
         fs::create_directories(dir.file("sub/deeper"));
         write_disk_file(dir.file("sub/d.txt"), example());
       },
       "sub/deeper/../d\n", finished(2, 8, "sub/deeper/../dallbin.txt"), 0, "sub/dallbin.txt"},
      {"absolute path",
       [](const temporary_directory& dir) { write_disk_file(dir.file("d.txt"), example()); },
       "{dir}/d\n", finished(2, 8, "{dir}/dallbin.txt"), 0, "dallbin.txt"},
      {"path into a directory that does not exist", [](const temporary_directory&) {}, "none/d\n",
       "Не удаётся создать файл none/dallbin.txt: " +
           system_reason(ENOENT, 3 /* ERROR_PATH_NOT_FOUND */) + ".\n",
       1},
      {"NUL byte ends the typed name",
       [](const temporary_directory& dir) { write_disk_file(dir.file("d.txt"), example()); },
       std::string("d\0junk\n", 7), std::string(NAME_IS_ONE_WORD) + finished(2, 8, "dallbin.txt"),
       0, "dallbin.txt"},
      {"a typed line of 1 MB after the name",
       [](const temporary_directory& dir) { write_disk_file(dir.file("d.txt"), example()); },
       std::string("d") + std::string(MEGABYTE, ' ') + "rest\n",
       std::string(NAME_IS_ONE_WORD) + finished(2, 8, "dallbin.txt"), 0, "dallbin.txt"},
      {"standard input closed at the prompt",
       [](const temporary_directory& dir) { write_disk_file(dir.file(".txt"), example()); }, "",
       finished(2, 8, "allbin.txt"), 0, "allbin.txt", true},
  };
}

std::vector<std::string> listing(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    names.push_back(fs::relative(entry.path(), directory).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each row is a test of its own, named after it, with its own time limit in the test runner.
class HostileInput : public ::testing::TestWithParam<hostile_row> {};

TEST_P(HostileInput, EndsWithTheExpectedResultInBoundedTimeAndMemory) {
  const hostile_row& row = GetParam();
  temporary_directory dir;
  row.prepare(dir);
  const std::vector<std::string> before = listing(dir.path());
  const std::uintmax_t data_size =
      fs::exists(dir.file("d.txt")) ? fs::file_size(dir.file("d.txt")) : 0;

  const process_result run =
      row.input_closed ? run_balance_input_closed(dir.path(), TIMEOUT_SECONDS)
                       : run_balance(dir.path(), expand(row.input, dir.path()), TIMEOUT_SECONDS);

  EXPECT_EQ(run.exit_status, row.exit_status);
  EXPECT_EQ(mask_elapsed(run.output),
            with_crlf(to_cp866(std::string(PROMPT) + expand(row.console, dir.path()))));
  EXPECT_GT(run.max_rss_kb, 0) << "the peak memory was not measured";
  EXPECT_LT(run.max_rss_kb, MEMORY_LIMIT_KB);
  // The data file is as it was; a run that ends adds the final report and nothing else.
  if (data_size > 0) {
    EXPECT_EQ(fs::file_size(dir.file("d.txt")), data_size);
  }
  std::vector<std::string> after = listing(dir.path());
  if (!row.final_report.empty()) {
    EXPECT_EQ(mask_elapsed(read_disk_file(dir.file(row.final_report))),
              mask_elapsed(with_crlf(
                  to_cp1251(std::string(EXAMPLE_BLOCKS) + std::string(EXAMPLE_TRAILER)))));
  }
  std::erase_if(after, [](const std::string& name) { return name.ends_with("allbin.txt"); });
  EXPECT_EQ(after, before);
}

std::string row_name(const ::testing::TestParamInfo<hostile_row>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileInput, ::testing::ValuesIn(hostile_rows()), row_name);

}  // namespace
}  // namespace balance::testing
