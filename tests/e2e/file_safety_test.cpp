// The files of a run, end to end on POSIX: a run writes only files of its own and moves them into
// place when complete, so links and leftovers under the reports' names are never written through,
// runs at once in one directory keep apart, reports that cannot fit are refused before a byte is
// written, a failed write or an interrupt leaves nothing of the run behind, and names that cannot
// work are refused before any work. Every row ends with the user's files as they were (or with
// the final report added), compared byte for byte, and with the console compared whole.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/data_files.h"
#include "e2e/process.h"
#include "mass_data/sample_generator.h"
#include "support/golden.h"
#include "support/worked_example.h"

namespace balance::testing {
namespace {

namespace fs = std::filesystem;

// Every run here ends in seconds, even under the sanitizers; a run that hangs fails its row.
constexpr int TIMEOUT_SECONDS = 60;
const std::string EARLIER_REPORT = "the report of an earlier run\r\n";

std::string example_data() { return with_crlf(EXAMPLE_DATA_FILE); }

// The console of a run of the worked example under base name d, elapsed time masked.
std::string example_console() {
  return mask_elapsed(console_text(std::string(PROMPT) + std::string(EXAMPLE_SUMMARY) +
                                   std::string(FINAL_MESSAGE) + "dallbin.txt"));
}

// text with every field replaced by value.
std::string expand(std::string text, const std::string& field, const std::string& value) {
  for (std::size_t at = text.find(field); at != std::string::npos;
       at = text.find(field, at + value.size())) {
    text.replace(at, field.size(), value);
  }
  return text;
}

// What an entry is, its links not followed: a link's target, a file's bytes, or its kind.
std::string describe(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return "missing";
  if (S_ISLNK(info.st_mode)) return "link to " + fs::read_symlink(path).string();
  if (S_ISREG(info.st_mode)) {
    // A big file by its size and a hash, so that a failure message stays readable.
    const std::string bytes = read_disk_file(path);
    if (bytes.size() <= 4096) return "file: " + bytes;
    return "file of " + std::to_string(bytes.size()) + " bytes, hash " +
           std::to_string(std::hash<std::string>{}(bytes));
  }
  if (S_ISDIR(info.st_mode)) return "directory";
  if (S_ISFIFO(info.st_mode)) return "pipe";
  return "other";
}

// Every entry of a directory tree by its path inside it, described.
std::map<std::string, std::string> snapshot(const std::string& directory) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    entries[entry.path().lexically_relative(directory).string()] = describe(entry.path().string());
  }
  return entries;
}

// Compares two reports line by line, the elapsed time aside, without holding them in memory: a
// test process that grows makes the runs it forks look bigger to the memory checks.
::testing::AssertionResult same_reports(const std::string& actual_path,
                                        const std::string& expected_path) {
  std::ifstream actual(actual_path, std::ios::binary);
  std::ifstream expected(expected_path, std::ios::binary);
  if (!actual || !expected) {
    return ::testing::AssertionFailure()
           << "cannot read " << (actual ? expected_path : actual_path);
  }
  const std::string elapsed = to_cp1251("Время выполнения (c) = ");
  std::string actual_line;
  std::string expected_line;
  for (long line = 1;; ++line) {
    const bool more_actual = static_cast<bool>(std::getline(actual, actual_line));
    const bool more_expected = static_cast<bool>(std::getline(expected, expected_line));
    if (!more_actual && !more_expected) return ::testing::AssertionSuccess();
    if (!more_actual) actual_line = "<end>";
    if (!more_expected) expected_line = "<end>";
    const bool both_elapsed =
        actual_line.starts_with(elapsed) && expected_line.starts_with(elapsed);
    if (!both_elapsed && actual_line != expected_line) {
      return ::testing::AssertionFailure() << "line " << line << ": \"" << actual_line
                                           << "\" instead of \"" << expected_line << "\"";
    }
  }
}

bool is_regular_file_not_link(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The console with the working report's random name, outdos- and six letters or digits, written
// "outdos-XXXXXX"; any other name is left for the comparison to show.
std::string mask_working_name(std::string console) {
  const std::string prefix = "outdos-";
  for (std::size_t at = console.find(prefix); at != std::string::npos;
       at = console.find(prefix, at + 1)) {
    const std::size_t letters = at + prefix.size();
    if (letters + 6 > console.size()) break;
    const bool random =
        std::all_of(console.begin() + letters, console.begin() + letters + 6,
                    [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
    if (random) console.replace(letters, 6, "XXXXXX");
  }
  return console;
}

// A run alone in a directory of its own: how the console and the report of a run on the same
// data look. The report stays on disk for comparisons.
class lone_run {
 public:
  lone_run(const std::string& data, const std::string& base) : base_(base) {
    write_disk_file(dir_.file(base + ".txt"), data);
    const process_result run = run_balance(dir_.path(), base + "\n", TIMEOUT_SECONDS);
    EXPECT_EQ(run.exit_status, 0) << "the lone run of " << base;
    console_ = mask_elapsed(run.output);
  }

  // Elapsed time masked.
  const std::string& console() const { return console_; }
  std::string report() const { return dir_.file(base_ + "allbin.txt"); }

 private:
  temporary_directory dir_;
  std::string base_;
  std::string console_;
};

std::uint64_t free_bytes(const std::string& path) {
  struct statvfs space {};
  if (statvfs(path.c_str(), &space) != 0) return 0;
  return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
}

// What a run over 20 equal masses needs free in the temporary directory: both reports of 85 MB,
// and room to spare.
constexpr std::uint64_t TWENTY_EQUAL_MASSES_SPACE = 3ull * 100 * 1000 * 1000;

// Why the temporary directory cannot hold runs that need needed bytes; empty when it can.
std::string lacking_space(std::uint64_t needed) {
  const std::uint64_t space = free_bytes(fs::temp_directory_path().string());
  if (space >= needed) return "";
  return "the temporary directory has " + std::to_string(space) + " bytes free, the runs need " +
         std::to_string(needed);
}

// Links under the final report's name and any "outdos" are names of the user's: the final
// report replaces a link under its name, and the run's working report is a file of its own.
TEST(FileSafety, LinksAndLeftoversAreNeverWrittenThrough) {
  struct link_row {
    const char* name;
    void (*prepare)(const temporary_directory& dir);  // d.txt holds the worked example already
  };
  const link_row rows[] = {
      {"final report's name a symbolic link to the data file",
       [](const temporary_directory& dir) {
         fs::create_symlink("d.txt", dir.file("dallbin.txt"));
       }},
      {"final report's name a hard link to the data file",
       [](const temporary_directory& dir) {
         fs::create_hard_link(dir.file("d.txt"), dir.file("dallbin.txt"));
       }},
      {"final report's name a symbolic link to another file",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("other.txt"), "a file of the user's\r\n");
         fs::create_symlink(dir.file("other.txt"), dir.file("dallbin.txt"));
       }},
      {"final report's name a symbolic link to a read-only file",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("other.txt"), "a file of the user's\r\n");
         fs::permissions(dir.file("other.txt"), fs::perms::owner_read | fs::perms::group_read);
         fs::create_symlink(dir.file("other.txt"), dir.file("dallbin.txt"));
       }},
      {"outdos a symbolic link to another file",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("other.txt"), "a file of the user's\r\n");
         fs::create_symlink("other.txt", dir.file("outdos"));
       }},
      {"outdos a symbolic link to the data file",
       [](const temporary_directory& dir) { fs::create_symlink("d.txt", dir.file("outdos")); }},
      {"outdos a symbolic link to /dev/null",
       [](const temporary_directory& dir) { fs::create_symlink("/dev/null", dir.file("outdos")); }},
      {"outdos a dangling symbolic link",
       [](const temporary_directory& dir) {
         fs::create_symlink("made-through-the-link", dir.file("outdos"));
       }},
      {"outdos a hard link to the data file",
       [](const temporary_directory& dir) {
         fs::create_hard_link(dir.file("d.txt"), dir.file("outdos"));
       }},
      {"outdos a stale working report",
       [](const temporary_directory& dir) {
         write_disk_file(dir.file("outdos"), "results of an earlier run\r\n");
       }},
  };
  for (const link_row& row : rows) {
    SCOPED_TRACE(row.name);
    temporary_directory dir;
    write_disk_file(dir.file("d.txt"), example_data());
    row.prepare(dir);
    auto before = snapshot(dir.path());
    before.erase("dallbin.txt");

    const process_result run = run_balance(dir.path(), "d\n", TIMEOUT_SECONDS);

    EXPECT_EQ(run.exit_status, 0) << row.name;
    EXPECT_EQ(mask_elapsed(run.output), example_console()) << row.name;
    EXPECT_TRUE(is_regular_file_not_link(dir.file("dallbin.txt")))
        << row.name << ": the final report is " << describe(dir.file("dallbin.txt"));
    EXPECT_EQ(mask_elapsed(read_disk_file(dir.file("dallbin.txt"))), example_report()) << row.name;
    auto after = snapshot(dir.path());
    after.erase("dallbin.txt");
    EXPECT_EQ(after, before) << row.name << ": the user's files changed";
  }
}

// Runs released together in one directory, on different and on equal base names, each write
// their own files: every report is the one a lone run writes, and no file of a run is left.
TEST(FileSafety, RunsAtOnceInOneDirectoryKeepApart) {
  const std::map<std::string, std::string> data_files = {
      {"a", example_data()},           // 2 blocks
      {"b", equal_masses(16)},         // 12,870 blocks, 5 MB of report
      {"c", random_masses(20, 2024)},  // a million subsets, few blocks
  };
  std::map<std::string, lone_run> lone;
  for (const auto& [base, data] : data_files) lone.try_emplace(base, data, base);

  temporary_directory dir;
  for (const auto& [base, data] : data_files) write_disk_file(dir.file(base + ".txt"), data);
  const std::vector<std::string> expected_listing = {"a.txt",       "aallbin.txt", "b.txt",
                                                     "ballbin.txt", "c.txt",       "callbin.txt"};
  const std::string bases[] = {"b", "a", "c", "b", "a", "c", "b"};
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each run waits at its prompt for its pipe; then all are released at once.
    std::vector<std::unique_ptr<started_run>> runs;
    std::vector<int> typing;
    for (std::size_t k = 0; k < std::size(bases); ++k) {
      int input[2];
      ASSERT_EQ(pipe2(input, O_CLOEXEC), 0) << std::strerror(errno);
      runs.push_back(std::make_unique<started_run>(dir.path(), input[0]));
      typing.push_back(input[1]);
    }
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const std::string line = bases[k] + "\n";
      EXPECT_EQ(write(typing[k], line.data(), line.size()), static_cast<ssize_t>(line.size()));
      close(typing[k]);
    }
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const process_result run = runs[k]->finish(TIMEOUT_SECONDS);
      EXPECT_EQ(run.exit_status, 0) << "run " << k << " on " << bases[k];
      EXPECT_EQ(mask_elapsed(run.output), lone.at(bases[k]).console())
          << "run " << k << " on " << bases[k];
      // No run takes another's files for left ones.
      EXPECT_EQ(run.error_output, "") << "run " << k << " on " << bases[k];
    }
    for (const auto& [base, data] : data_files) {
      EXPECT_EQ(read_disk_file(dir.file(base + ".txt")), data) << base;
      EXPECT_TRUE(same_reports(dir.file(base + "allbin.txt"), lone.at(base).report())) << base;
    }
    EXPECT_EQ(directory_listing(dir.path()), expected_listing);
  }
}

// A report large enough to have its room on the disk reserved before it is written holds just
// what was written: byte for byte the report of the straightforward enumeration, no more room on
// the disk than its bytes take, and nothing else of the run left.
TEST(FileSafety, AReportWithItsRoomReservedEndsAsWritten) {
  const std::string data = equal_masses(18);  // 48,620 blocks, 21 MB of report
  temporary_directory dir;
  temporary_directory plain;
  write_disk_file(dir.file("d.txt"), data);
  write_disk_file(plain.file("d.txt"), data);
  run_limits straightforward;
  straightforward.program = BALANCE_STRAIGHTFORWARD;
  ASSERT_EQ(started_run(plain.path(), "d\n", straightforward).finish(TIMEOUT_SECONDS).exit_status,
            0);

  const process_result run = run_balance(dir.path(), "d\n", TIMEOUT_SECONDS);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(same_reports(dir.file("dallbin.txt"), plain.file("dallbin.txt")));
  // Both programs write their files alike: the end is checked on its own.
  std::ifstream report(dir.file("dallbin.txt"), std::ios::binary);
  std::string last_line;
  for (std::string line; std::getline(report, line);) last_line = line;
  EXPECT_TRUE(last_line.starts_with(to_cp1251("Время выполнения (c) = ")) &&
              last_line.ends_with("\r"))
      << "the report ends in \"" << last_line << "\"";
  struct stat info {};
  ASSERT_EQ(stat(dir.file("dallbin.txt").c_str(), &info), 0);
  EXPECT_GT(info.st_size, 16 << 20);
  // The blocks of what was written, and a few of the file system's own at most.
  EXPECT_LT(static_cast<long long>(info.st_blocks) * 512, info.st_size + (1 << 20));
  EXPECT_EQ(directory_listing(dir.path()), (std::vector<std::string>{"d.txt", "dallbin.txt"}));
}

// Two runs at once on the same missing data file: one sample takes the name, and both search it.
TEST(FileSafety, RunsAtOnceOnAMissingDataFileShareOneSample) {
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    temporary_directory dir;
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    started_run first(dir.path(), "s\n");
    started_run second(dir.path(), "s\n");
    const process_result runs[] = {first.finish(TIMEOUT_SECONDS), second.finish(TIMEOUT_SECONDS)};
    const auto after = static_cast<std::uint32_t>(std::time(nullptr));

    const std::string data = read_disk_file(dir.file("s.txt"));
    bool matches_a_seed = false;
    for (std::uint32_t seed = before; seed <= after; ++seed) {
      matches_a_seed = matches_a_seed || data == with_crlf(sample_file_text(seed));
    }
    EXPECT_TRUE(matches_a_seed) << "s.txt is no whole sample:\n" << data;
    EXPECT_EQ(directory_listing(dir.path()), (std::vector<std::string>{"s.txt", "sallbin.txt"}));

    // Both reports are of the sample that took the name; a run that found the file missing
    // says so before its summary.
    const lone_run lone(data, "s");
    EXPECT_TRUE(same_reports(dir.file("sallbin.txt"), lone.report()));
    const std::string prompt = console_text(PROMPT);
    const std::string created = prompt +
                                console_text("Нет файла с именем s.txt Файл будет создан") +
                                lone.console().substr(prompt.size());
    int samples_announced = 0;
    for (const process_result& run : runs) {
      EXPECT_EQ(run.exit_status, 0);
      const std::string console = mask_elapsed(run.output);
      if (console == created) {
        ++samples_announced;
      } else {
        EXPECT_EQ(console, lone.console());
      }
    }
    EXPECT_GE(samples_announced, 1) << "no run wrote the sample";
  }
}

// Enters a mount namespace of the test process's own, with every mount private, so that what the
// tests mount is seen by them and their runs only. Returns why it could not, or "".
std::string enter_private_mount_namespace() {
  if (geteuid() != 0) return "mounting a small file system needs root";
  if (unshare(CLONE_NEWNS) != 0) {
    return std::string("unshare(CLONE_NEWNS) failed: ") + std::strerror(errno);
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("making / private failed: ") + std::strerror(errno);
  }
  return "";
}

// A tmpfs of a given size mounted on an existing empty directory, read-only if asked, unmounted
// when this goes away.
class small_file_system {
 public:
  small_file_system(const std::string& mount_point, std::uint64_t size, bool read_only = false)
      : path_(mount_point) {
    static const std::string namespace_failure = enter_private_mount_namespace();
    failure_ = namespace_failure;
    if (!failure_.empty()) return;
    const std::string options = "size=" + std::to_string(size) + ",mode=0755";
    const unsigned long flags = MS_NOSUID | MS_NODEV | (read_only ? MS_RDONLY : 0);
    if (mount("tmpfs", path_.c_str(), "tmpfs", flags, options.c_str()) != 0) {
      failure_ = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
    }
  }
  small_file_system(const small_file_system&) = delete;
  small_file_system& operator=(const small_file_system&) = delete;
  ~small_file_system() {
    if (failure_.empty()) umount2(path_.c_str(), MNT_DETACH);
  }

  // Why it is not mounted, or "".
  const std::string& failure() const { return failure_; }

 private:
  std::string path_;
  std::string failure_;
};

// The figures of a refusal for lack of space, and the console with them written "{bytes}" and
// "{free}".
struct space_refusal {
  std::string console;
  std::uint64_t bytes = 0;
  std::uint64_t free = 0;
};

space_refusal read_space_refusal(const std::string& console) {
  const std::string needed = to_cp866(" решений; для отчётов нужно ");
  const std::string free = to_cp866(" байт на диске, а свободно только ");
  const std::string end = to_cp866(" байт.");
  const std::size_t needed_at = console.find(needed);
  const std::size_t free_at = console.find(free);
  const std::size_t end_at = console.find(end, free_at == std::string::npos ? 0 : free_at + 1);
  if (needed_at == std::string::npos || free_at == std::string::npos ||
      end_at == std::string::npos) {
    return {console};
  }
  const std::size_t bytes_at = needed_at + needed.size();
  const std::size_t free_figure_at = free_at + free.size();
  const std::string bytes_figure = console.substr(bytes_at, free_at - bytes_at);
  const std::string free_figure = console.substr(free_figure_at, end_at - free_figure_at);
  return {console.substr(0, bytes_at) + "{bytes}" + free + "{free}" + console.substr(end_at),
          std::strtoull(bytes_figure.c_str(), nullptr, 10),
          std::strtoull(free_figure.c_str(), nullptr, 10)};
}

// On a small file system, reports that do not fit are refused before a byte is written: both
// reports when they share it, either one when only it lies there. Reports that fit are written.
TEST(FileSafety, ReportsThatDoNotFitAreRefusedBeforeWriting) {
  constexpr std::uint64_t SMALL_SIZE = 256 * 1024;
  const std::string data = equal_masses(16);
  // The final report and the working report have the same size.
  std::uint64_t report_size = 0;
  {
    temporary_directory lone;
    write_disk_file(lone.file("d.txt"), data);
    ASSERT_EQ(run_balance(lone.path(), "d\n", TIMEOUT_SECONDS).exit_status, 0);
    report_size = fs::file_size(lone.file("dallbin.txt"));
  }

  struct space_row {
    const char* name;
    const char* run_in;   // the current directory: "" the test's directory, "small" the tmpfs
    const char* data_in;  // the directory of d.txt and the final report, as run_in
    const char* base;     // typed; "{dir}" stands for the test's directory
    int reports_there;    // how many of the two reports would lie on the small file system
  };
  const space_row rows[] = {
      {"both reports on the small file system", "small", "small", "d", 2},
      {"the final report on the small file system", "", "small", "small/d", 1},
      {"the working report on the small file system", "small", "", "{dir}/d", 1},
  };
  for (const space_row& row : rows) {
    SCOPED_TRACE(row.name);
    temporary_directory dir;
    fs::create_directory(dir.file("small"));
    const small_file_system small(dir.file("small"), SMALL_SIZE);
    if (!small.failure().empty()) GTEST_SKIP() << small.failure();
    const std::string data_dir = *row.data_in ? dir.file(row.data_in) : dir.path();
    write_disk_file(data_dir + "/d.txt", data);
    write_disk_file(data_dir + "/dallbin.txt", EARLIER_REPORT);
    const auto before = snapshot(dir.path());

    const process_result run =
        run_balance(*row.run_in ? dir.file(row.run_in) : dir.path(),
                    expand(row.base, "{dir}", dir.path()) + "\n", TIMEOUT_SECONDS);

    EXPECT_EQ(run.exit_status, 1) << row.name;
    const space_refusal refusal = read_space_refusal(run.output);
    EXPECT_EQ(refusal.console,
              console_text(std::string(PROMPT) +
                           "Найдено 12870 решений; для отчётов нужно {bytes} "
                           "байт на диске, а свободно только {free} байт. "
                           "Ничего не записано. "
                           "Лучшее разбиение - части по 8.000 и 8.000 кг; с параметром --limit N "
                           "отчёт будет содержать только первые N разбиений и число всех.\n"))
        << row.name;
    // The reports' size is known before they are written, the trailer at its longest.
    const std::uint64_t reports = static_cast<std::uint64_t>(row.reports_there);
    EXPECT_GE(refusal.bytes, reports * report_size) << row.name;
    EXPECT_LE(refusal.bytes, reports * (report_size + 1024)) << row.name;
    EXPECT_LE(refusal.free, SMALL_SIZE) << row.name;
    EXPECT_EQ(snapshot(dir.path()), before) << row.name;
  }

  SCOPED_TRACE("reports that fit");
  temporary_directory dir;
  fs::create_directory(dir.file("small"));
  const small_file_system small(dir.file("small"), SMALL_SIZE);
  ASSERT_EQ(small.failure(), "");
  write_disk_file(dir.file("small/d.txt"), example_data());
  const process_result run = run_balance(dir.file("small"), "d\n", TIMEOUT_SECONDS);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(mask_elapsed(read_disk_file(dir.file("small/dallbin.txt"))), example_report());
  EXPECT_EQ(directory_listing(dir.file("small")),
            (std::vector<std::string>{"d.txt", "dallbin.txt"}));
}

// A run started in a directory that refuses files (here a read-only file system, which refuses
// root too) makes its working report beside the final report, and leaves nothing of it there.
TEST(FileSafety, ACurrentDirectoryThatRefusesFilesHoldsNoWorkingReport) {
  temporary_directory dir;
  fs::create_directory(dir.file("read-only"));
  const small_file_system read_only(dir.file("read-only"), 64 * 1024, true);
  if (!read_only.failure().empty()) GTEST_SKIP() << read_only.failure();
  write_disk_file(dir.file("d.txt"), example_data());

  const process_result run =
      run_balance(dir.file("read-only"), dir.file("d") + "\n", TIMEOUT_SECONDS);

  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(mask_elapsed(run.output),
            mask_elapsed(console_text(std::string(PROMPT) + std::string(EXAMPLE_SUMMARY) +
                                      std::string(FINAL_MESSAGE) + dir.file("dallbin.txt"))));
  EXPECT_EQ(mask_elapsed(read_disk_file(dir.file("dallbin.txt"))), example_report());
  EXPECT_EQ(snapshot(dir.path()),
            (std::map<std::string, std::string>{{"d.txt", "file: " + example_data()},
                                                {"dallbin.txt", describe(dir.file("dallbin.txt"))},
                                                {"read-only", "directory"}}));
}

// A file-size limit fails the write like a full disk, instead of killing the run: the run says
// which file failed, and leaves nothing of its own behind.
TEST(FileSafety, FileSizeLimitFailsTheWriteAndLeavesNothing) {
  const std::string working_report_failed =
      "Ошибка записи в файл outdos-XXXXXX: файл слишком велик.\n"
      "Результаты не сохранены: незаконченный рабочий файл удалён.\n";
  struct limit_row {
    const char* name;
    std::string data;  // d.txt, with an earlier final report beside it; "" for none
    long long limit;
    const char* base;
    std::string console;  // after the prompt
  };
  const limit_row rows[] = {
      {"working report over a limit of 100 bytes", example_data(), 100, "d", working_report_failed},
      {"working report over a limit of 1 MB", equal_masses(16), 1 << 20, "d",
       working_report_failed},
      {"sample data file over a limit of 0 bytes", "", 0, "x",
       "Нет файла с именем x.txt Файл будет создан\n"
       "Ошибка записи в файл x.txt: файл слишком велик.\n"},
  };
  for (const limit_row& row : rows) {
    SCOPED_TRACE(row.name);
    temporary_directory dir;
    if (!row.data.empty()) {
      write_disk_file(dir.file("d.txt"), row.data);
      write_disk_file(dir.file("dallbin.txt"), EARLIER_REPORT);
    }
    const auto before = snapshot(dir.path());

    started_run started(dir.path(), std::string(row.base) + "\n", run_limits{row.limit});
    const process_result run = started.finish(TIMEOUT_SECONDS);

    EXPECT_EQ(run.end_signal, 0) << row.name << ": killed by signal " << run.end_signal;
    EXPECT_EQ(run.exit_status, 1) << row.name;
    EXPECT_EQ(mask_working_name(run.output), console_text(std::string(PROMPT) + row.console))
        << row.name;
    EXPECT_EQ(snapshot(dir.path()), before) << row.name;
  }
}

// Where a run is when it is stopped: writing the working report, or the final report.
enum class run_phase { search, final_report };

struct run_files {
  long long working = -1;    // the size of outdos-*, -1 when there is none
  long long temporary = -1;  // the size of the final report's temporary file ~*, as working
};

// Looks at the run's files in a directory, polled often: one directory stream read again each
// time, so the polling allocates nothing (a test process that grows makes the runs it forks look
// bigger to the memory checks).
class run_file_watch {
 public:
  explicit run_file_watch(const std::string& directory) : stream_(opendir(directory.c_str())) {}
  run_file_watch(const run_file_watch&) = delete;
  run_file_watch& operator=(const run_file_watch&) = delete;
  ~run_file_watch() {
    if (stream_ != nullptr) closedir(stream_);
  }

  run_files look() {
    run_files files;
    if (stream_ == nullptr) return files;
    rewinddir(stream_);
    while (const dirent* entry = readdir(stream_)) {
      struct stat info {};
      if (fstatat(dirfd(stream_), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (std::strncmp(entry->d_name, "outdos-", 7) == 0) files.working = info.st_size;
      if (entry->d_name[0] == '~') files.temporary = info.st_size;
    }
    return files;
  }

 private:
  DIR* stream_;
};

// Waits until the file that the phase writes has content in directory (the working report in the
// search, the final report's temporary file after it), stops the run, and checks that it is still
// in that phase. False when the run was not caught so.
bool stop_writing(started_run& run, const std::string& directory, run_phase phase) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TIMEOUT_SECONDS);
  run_file_watch watch(directory);
  const auto written = [&] {
    const run_files files = watch.look();
    return (phase == run_phase::search ? files.working : files.temporary) > 0;
  };
  while (!written()) {
    if (run.ended() || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (!run.stop()) return false;
  const bool summary_out =
      run.output_so_far().find(to_cp866("Второй алгоритм")) != std::string::npos;
  return written() && summary_out == (phase == run_phase::final_report);
}

// Stops the run as stop_writing does, and checks more of its phase: searching, the final report's
// temporary file is empty; making the final report, the earlier report is still in place. False
// when the run was not caught so.
bool stop_in_phase(started_run& run, const temporary_directory& dir, run_phase phase) {
  if (!stop_writing(run, dir.path(), phase)) return false;
  const run_files files = run_file_watch(dir.path()).look();
  if (phase == run_phase::search) return files.temporary == 0;
  return read_disk_file(dir.file("dallbin.txt")) == EARLIER_REPORT;
}

// An interrupt, in the search or while the final report is made, removes the run's own files and
// ends the run by that signal; the data file and an earlier final report stay as they were. Every
// signal sent from outside whose default ends a process is such an interrupt, the real-time ones
// and the fault signals (kill -SEGV, kill -TRAP) included.
TEST(FileSafety, InterruptsRemoveTheRunsFilesAndEndTheRunBySignal) {
  // C(20, 10) = 184,756 blocks: 85 MB per report, long enough to catch each phase.
  const std::string data = equal_masses(20);
  if (const std::string lack = lacking_space(TWENTY_EQUAL_MASSES_SPACE); !lack.empty()) {
    GTEST_SKIP() << lack;
  }
  struct interrupt_row {
    const char* name;
    int signal_number;
    run_phase phase;
  };
  const interrupt_row rows[] = {
      {"SIGINT in the search", SIGINT, run_phase::search},
      {"SIGTERM in the search", SIGTERM, run_phase::search},
      {"SIGHUP in the search", SIGHUP, run_phase::search},
      {"SIGINT in the final report", SIGINT, run_phase::final_report},
      {"SIGTERM in the final report", SIGTERM, run_phase::final_report},
      {"SIGQUIT in the search", SIGQUIT, run_phase::search},
      {"SIGUSR1 in the search", SIGUSR1, run_phase::search},
      {"SIGUSR2 in the search", SIGUSR2, run_phase::search},
      {"SIGALRM in the search", SIGALRM, run_phase::search},
      {"SIGVTALRM in the search", SIGVTALRM, run_phase::search},
      {"SIGPROF in the search", SIGPROF, run_phase::search},
      {"SIGXCPU in the search", SIGXCPU, run_phase::search},
      {"SIGPOLL in the search", SIGPOLL, run_phase::search},
      {"SIGPWR in the search", SIGPWR, run_phase::search},
      {"SIGRTMIN in the search", SIGRTMIN, run_phase::search},
      {"SIGRTMIN+5 in the search", SIGRTMIN + 5, run_phase::search},
      {"SIGRTMAX in the search", SIGRTMAX, run_phase::search},
      {"SIGQUIT in the final report", SIGQUIT, run_phase::final_report},
      {"SIGRTMAX in the final report", SIGRTMAX, run_phase::final_report},
      // The fault signals, sent by another process: not a fault of the run's own.
      {"SIGTRAP in the search", SIGTRAP, run_phase::search},
      {"SIGSYS in the search", SIGSYS, run_phase::search},
      {"SIGSEGV in the search", SIGSEGV, run_phase::search},
      {"SIGBUS in the search", SIGBUS, run_phase::search},
      {"SIGFPE in the search", SIGFPE, run_phase::search},
      {"SIGILL in the search", SIGILL, run_phase::search},
      {"SIGABRT in the search", SIGABRT, run_phase::search},
      {"SIGTRAP in the final report", SIGTRAP, run_phase::final_report},
      {"SIGSEGV in the final report", SIGSEGV, run_phase::final_report},
  };
  for (const interrupt_row& row : rows) {
    SCOPED_TRACE(row.name);
    bool caught = false;
    for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
      temporary_directory dir;
      write_disk_file(dir.file("d.txt"), data);
      write_disk_file(dir.file("dallbin.txt"), EARLIER_REPORT);
      const auto before = snapshot(dir.path());
      started_run run(dir.path(), "d\n");
      caught = stop_in_phase(run, dir, row.phase);
      if (!caught) continue;  // the run goes with its object, the directory with it

      run.send(row.signal_number);
      run.send(SIGCONT);
      const process_result ended = run.finish(TIMEOUT_SECONDS);

      EXPECT_EQ(ended.end_signal, row.signal_number)
          << row.name << ": exit status " << ended.exit_status;
      EXPECT_EQ(snapshot(dir.path()), before) << row.name;
    }
    EXPECT_TRUE(caught) << row.name << ": the run was never caught in that phase";
  }
}

// A directory renamed or removed while a run works: the run's files are reached where they were
// made, so nothing of the run stays there. A final report whose directory no longer has its typed
// name fails, and the results stay in "outdos" where the current directory still holds them, or
// are said to be lost when the current directory itself is gone. A renamed current directory
// changes nothing for a bare name.
TEST(FileSafety, ADirectoryRenamedOrRemovedDuringARunKeepsNothingOfIt) {
  // C(20, 10) = 184,756 blocks: 85 MB per report, long enough to change a directory mid-way.
  const std::string data = equal_masses(20);
  if (const std::string lack = lacking_space(TWENTY_EQUAL_MASSES_SPACE); !lack.empty()) {
    GTEST_SKIP() << lack;
  }
  const lone_run lone(data, "d");
  const std::string summary =
      lone.console().substr(0, lone.console().find(console_text(FINAL_MESSAGE)));
  const auto report_bytes = static_cast<std::uintmax_t>(fs::file_size(lone.report()));
  const std::string no_such = system_reason(ENOENT, 0);
  const std::string kept = "Результаты остались в файле outdos (в кодировке CP866).\n";
  struct directory_row {
    const char* name;
    const char* data_in;  // the directory of d.txt, also the run's when base is "d"
    const char* base;
    run_phase phase;  // when the directory changes
    const char*
        change;  // "rename", "replace" (rename, and a new one made under the name), "remove"
    bool earlier_report;  // a final report of an earlier run lies beside d.txt
    std::string console;  // after the summary
    int exit_status;
    const char* results;  // where the results are left, "" when nowhere
  };
  const directory_row rows[] = {
      {"the final report's directory renamed in the search", "sub", "sub/d", run_phase::search,
       "rename", true, "Не удаётся создать файл sub/dallbin.txt: " + no_such + ".\n" + kept, 1,
       "outdos"},
      {"the final report's directory replaced while the final report is written", "sub", "sub/d",
       run_phase::final_report, "replace", true,
       "Не удаётся создать файл sub/dallbin.txt: " + no_such + ".\n" + kept, 1, "outdos"},
      {"the current directory removed in the search", "run", "d", run_phase::search, "remove",
       false,
       "Не удаётся создать файл dallbin.txt: " + no_such +
           ".\nРезультаты не сохранены: каталог рабочего файла переименован или удалён.\n",
       1, ""},
      {"the current directory renamed in the search", "run", "d", run_phase::search, "rename",
       false, std::string(FINAL_MESSAGE) + "dallbin.txt", 0, "run-renamed/dallbin.txt"},
  };
  for (const directory_row& row : rows) {
    SCOPED_TRACE(row.name);
    bool caught = false;
    for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
      temporary_directory dir;
      const std::string changed = dir.file(row.data_in);
      fs::create_directory(changed);
      write_disk_file(changed + "/d.txt", data);
      if (row.earlier_report) write_disk_file(changed + "/dallbin.txt", EARLIER_REPORT);
      const std::string run_in = std::string(row.base) == "d" ? changed : dir.path();
      started_run run(run_in, std::string(row.base) + "\n");
      // The final report's temporary file lies beside d.txt.
      caught = stop_writing(run, row.phase == run_phase::search ? run_in : changed, row.phase);
      if (!caught) continue;

      const std::string change = row.change;
      if (change == "remove") {
        fs::remove_all(changed);
      } else {
        fs::rename(changed, changed + "-renamed");
        if (change == "replace") fs::create_directory(changed);
      }
      // What the user's files are now, without the run's own.
      auto expected = snapshot(dir.path());
      std::erase_if(expected, [](const auto& entry) {
        const std::string name = fs::path(entry.first).filename().string();
        return name.starts_with("outdos-") || name.starts_with("~");
      });
      run.send(SIGCONT);
      const process_result ended = run.finish(TIMEOUT_SECONDS);

      EXPECT_EQ(mask_elapsed(ended.output), summary + console_text(row.console)) << row.name;
      EXPECT_EQ(ended.exit_status, row.exit_status) << row.name;
      auto after = snapshot(dir.path());
      if (*row.results != '\0') {
        EXPECT_TRUE(is_regular_file_not_link(dir.file(row.results))) << row.name;
        EXPECT_EQ(fs::file_size(dir.file(row.results)), report_bytes) << row.name;
        after.erase(row.results);
        expected.erase(row.results);
      }
      EXPECT_EQ(after, expected) << row.name;
    }
    EXPECT_TRUE(caught) << row.name << ": the run was never caught in that phase";
  }
}

// A final report made read-only, or replaced by a directory, while the run writes its temporary
// file is not replaced: the run says so as it would have at the start, ends with status 1, and the
// finished results stay in "outdos".
TEST(FileSafety, AFinalReportThatBecameUnusableDuringTheRunKeepsItsBytes) {
  // C(20, 10) = 184,756 blocks: 85 MB per report, long enough to change the report mid-way.
  const std::string data = equal_masses(20);
  if (const std::string lack = lacking_space(TWENTY_EQUAL_MASSES_SPACE); !lack.empty()) {
    GTEST_SKIP() << lack;
  }
  const lone_run lone(data, "d");
  const std::string summary =
      lone.console().substr(0, lone.console().find(console_text(FINAL_MESSAGE)));
  const auto report_bytes = static_cast<std::uintmax_t>(fs::file_size(lone.report()));
  struct change_row {
    const char* name;
    void (*change)(const temporary_directory& dir);
    int error;               // the reason given
    const char* left_there;  // what dallbin.txt is afterwards
  };
  const change_row rows[] = {
      {"made read-only",
       [](const temporary_directory& dir) {
         ASSERT_EQ(chmod(dir.file("dallbin.txt").c_str(), 0444), 0) << std::strerror(errno);
       },
       EACCES, "file: the report of an earlier run\r\n"},
      {"replaced by a directory",
       [](const temporary_directory& dir) {
         fs::remove(dir.file("dallbin.txt"));
         fs::create_directory(dir.file("dallbin.txt"));
       },
       EISDIR, "directory"},
  };
  for (const change_row& row : rows) {
    SCOPED_TRACE(row.name);
    bool caught = false;
    for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
      temporary_directory dir;
      write_disk_file(dir.file("d.txt"), data);
      write_disk_file(dir.file("dallbin.txt"), EARLIER_REPORT);
      started_run run(dir.path(), "d\n");
      caught = stop_in_phase(run, dir, run_phase::final_report);
      if (!caught) continue;

      row.change(dir);
      run.send(SIGCONT);
      const process_result ended = run.finish(TIMEOUT_SECONDS);

      EXPECT_EQ(ended.exit_status, 1) << row.name;
      EXPECT_EQ(mask_elapsed(ended.output),
                summary + console_text("Не удаётся создать файл dallbin.txt: " +
                                       system_reason(row.error, 0) +
                                       ".\nРезультаты остались в файле outdos (в кодировке "
                                       "CP866).\n"))
          << row.name;
      EXPECT_EQ(describe(dir.file("dallbin.txt")), row.left_there) << row.name;
      EXPECT_EQ(fs::file_size(dir.file("outdos")), report_bytes) << row.name;
      EXPECT_EQ(directory_listing(dir.path()),
                (std::vector<std::string>{"d.txt", "dallbin.txt", "outdos"}))
          << row.name;
    }
    EXPECT_TRUE(caught) << row.name << ": the run was never caught in that phase";
  }
}

// Sets the time a file was last changed a minute back, as if it was left long ago: files changed
// in the last seconds are passed over whether a run holds them or not.
void make_old(const std::string& path) {
  timespec times[2] = {};
  times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - 60;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0)
      << path << ": " << std::strerror(errno);
}

// The files of a directory whose names are those a run gives its temporary files, with their sizes.
std::map<std::string, std::uintmax_t> run_files_in(const std::string& directory) {
  std::map<std::string, std::uintmax_t> found;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("outdos-") || name.starts_with("~")) found[name] = entry.file_size();
  }
  return found;
}

// A run killed without a chance to clean up (kill -9) leaves its files; a later run in the same
// directory names them on standard error with their total size and deletes none. While the first
// run lives (here stopped, its files made old), its files are its own and not named.
TEST(FileSafety, FilesLeftByAKilledRunAreNamedNotDeleted) {
  // C(20, 10) = 184,756 blocks: 85 MB per report, long enough to catch the final report's phase.
  const std::string data = equal_masses(20);
  if (const std::string lack = lacking_space(TWENTY_EQUAL_MASSES_SPACE); !lack.empty()) {
    GTEST_SKIP() << lack;
  }
  bool caught = false;
  for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
    temporary_directory dir;
    write_disk_file(dir.file("d.txt"), data);
    write_disk_file(dir.file("e.txt"), example_data());
    write_disk_file(dir.file("dallbin.txt"), EARLIER_REPORT);
    started_run killed(dir.path(), "d\n");
    caught = stop_in_phase(killed, dir, run_phase::final_report);
    if (!caught) continue;
    const auto left = run_files_in(dir.path());
    ASSERT_EQ(left.size(), 2u);  // the working report and the final report's temporary file
    for (const auto& [name, size] : left) make_old(dir.file(name));

    const process_result beside_live = run_balance(dir.path(), "e\n", TIMEOUT_SECONDS);
    EXPECT_EQ(beside_live.exit_status, 0);
    EXPECT_EQ(beside_live.error_output, "") << "a live run's files were named";

    killed.send(SIGKILL);
    EXPECT_EQ(killed.finish(TIMEOUT_SECONDS).end_signal, SIGKILL);
    EXPECT_EQ(run_files_in(dir.path()), left);
    std::string names;
    std::uintmax_t total = 0;
    for (const auto& [name, size] : left) {
      names += (names.empty() ? "" : ", ") + name;
      total += size;
    }
    // The report of e.txt is made again, its running time perhaps another: the rest must stay.
    fs::remove(dir.file("eallbin.txt"));
    const auto before = snapshot(dir.path());

    const process_result after_kill = run_balance(dir.path(), "e\n", TIMEOUT_SECONDS);
    fs::remove(dir.file("eallbin.txt"));

    EXPECT_EQ(after_kill.exit_status, 0);
    EXPECT_EQ(mask_elapsed(after_kill.output), mask_elapsed(beside_live.output));
    EXPECT_EQ(after_kill.error_output,
              console_text("Остались файлы от запуска программы, который был остановлен: " + names +
                           " (всего " + std::to_string(total) +
                           " байт). Если они не нужны, их можно удалить.\n"));
    EXPECT_EQ(snapshot(dir.path()), before) << "a file was changed or deleted";
  }
  EXPECT_TRUE(caught) << "the run was never caught making its final report";
}

// An interrupt while a long search counts its solutions on several threads ends the run by that
// signal and leaves the directory as it was: nothing of the search outlives it.
TEST(FileSafety, InterruptsEndALongCountOnEveryThread) {
  const std::string data = wide_masses(54, 54);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    temporary_directory dir;
    write_disk_file(dir.file("d.txt"), data);
    write_disk_file(dir.file("dallbin.txt"), EARLIER_REPORT);
    const auto before = snapshot(dir.path());
    setenv("BALANCE_THREADS", "2", 1);
    started_run run(dir.path(), "d\n");
    unsetenv("BALANCE_THREADS");
    // The prompt is out before the count starts; the count of 54 masses takes seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TIMEOUT_SECONDS);
    while (run.output_so_far().empty() && !run.ended() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_FALSE(run.ended()) << "the count ended before the interrupt";
    run.send(signal_number);
    const process_result ended = run.finish(TIMEOUT_SECONDS);
    EXPECT_EQ(ended.end_signal, signal_number) << "exit status " << ended.exit_status;
    EXPECT_EQ(ended.output.find(to_cp866("Второй алгоритм")), std::string::npos);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// A data file that is no regular file, a final report's name longer than the directory takes, and
// a read-only final report (whoever runs) are refused at once: nothing waits, nothing is written,
// no sample is made.
TEST(FileSafety, UnusableNamesAreRefusedBeforeAnyWork) {
  const std::string long_base(250, 'n');  // the final report's name has 260 bytes
  const std::string not_regular =
      "Файл d.txt не является обычным файлом (это каталог, канал или устройство).\n";
  const std::string too_long = "Не удаётся создать файл " + long_base +
                               "allbin.txt: " + system_reason(ENAMETOOLONG, 0) + ".\n";
  const std::string read_only =
      std::string("Не удаётся создать файл dallbin.txt: ") + system_reason(EACCES, 0) + ".\n";
  struct refused_row {
    const char* name;
    std::string base;
    void (*prepare)(const temporary_directory& dir, const std::string& base);
    std::string console;  // after the prompt
  };
  const refused_row rows[] = {
      {"data file a FIFO", "d",
       [](const temporary_directory& dir, const std::string&) {
         ASSERT_EQ(mkfifo(dir.file("d.txt").c_str(), 0644), 0) << std::strerror(errno);
       },
       not_regular},
      {"data file a link to /dev/zero", "d",
       [](const temporary_directory& dir, const std::string&) {
         fs::create_symlink("/dev/zero", dir.file("d.txt"));
       },
       not_regular},
      {"base name of 250 bytes, data file there", long_base,
       [](const temporary_directory& dir, const std::string& base) {
         write_disk_file(dir.file(base + ".txt"), example_data());
       },
       too_long},
      {"base name of 250 bytes, data file missing", long_base,
       [](const temporary_directory&, const std::string&) {}, too_long},
      {"final report read-only", "d",
       [](const temporary_directory& dir, const std::string&) {
         write_disk_file(dir.file("d.txt"), example_data());
         write_disk_file(dir.file("dallbin.txt"), EARLIER_REPORT);
         fs::permissions(dir.file("dallbin.txt"), fs::perms::owner_read | fs::perms::others_read);
       },
       read_only},
      {"final report read-only, data file missing", "d",
       [](const temporary_directory& dir, const std::string&) {
         write_disk_file(dir.file("dallbin.txt"), EARLIER_REPORT);
         fs::permissions(dir.file("dallbin.txt"), fs::perms::none);
       },
       read_only},
  };
  for (const refused_row& row : rows) {
    SCOPED_TRACE(row.name);
    temporary_directory dir;
    row.prepare(dir, row.base);
    const auto before = snapshot(dir.path());

    const process_result run = run_balance(dir.path(), row.base + "\n", TIMEOUT_SECONDS);

    EXPECT_EQ(run.end_signal, 0) << row.name << ": did not end by itself";
    EXPECT_EQ(run.exit_status, 1) << row.name;
    EXPECT_EQ(run.output, console_text(std::string(PROMPT) + row.console)) << row.name;
    EXPECT_EQ(snapshot(dir.path()), before) << row.name;
  }
}

}  // namespace
}  // namespace balance::testing
