// What surrounds a run, end to end on POSIX: standard streams closed when it starts, a memory
// limit it runs into, a small stack limit, a link to nothing at the data file's name, a final
// report that the directory keeps from being replaced, and a current directory removed before
// the name is typed. Each run ends with its expected console and status and with the user's
// files as they were (or with the final report added).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/data_files.h"
#include "e2e/process.h"
#include "support/golden.h"
#include "support/temporary_directory.h"
#include "support/worked_example.h"

namespace balance::testing {
namespace {

namespace fs = std::filesystem;

constexpr int TIMEOUT_SECONDS = 60;
const std::string EARLIER_REPORT = "the report of an earlier run\r\n";

// Closed standard streams are opened on the null device before any file is: the final report
// never takes descriptor 1 (where the console's text would land in it), and is byte for byte a
// normal run's. With standard input closed too the typed name is empty, so the data file is
// ".txt".
TEST(Surroundings, ClosedStandardStreamsLeaveTheReportsAsInANormalRun) {
  struct closed_case {
    const char* name;
    bool input_closed;
    bool error_closed;
    const char* base;
  };
  const closed_case cases[] = {{"output", false, false, "d"}, {"all three", true, true, ""}};
  for (const closed_case& c : cases) {
    SCOPED_TRACE(c.name);
    temporary_directory directory;
    const std::string data_file = std::string(c.base) + ".txt";
    const std::string report = std::string(c.base) + "allbin.txt";
    write_disk_file(directory.file(data_file), with_crlf(EXAMPLE_DATA_FILE));

    run_limits limits;
    limits.output_closed = true;
    limits.error_closed = c.error_closed;
    started_run run = c.input_closed ? started_run(directory.path(), -1, limits)
                                     : started_run(directory.path(), "d\n", limits);
    const process_result result = run.finish(TIMEOUT_SECONDS);

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(mask_elapsed(read_disk_file(directory.file(report))), example_report());
    EXPECT_EQ(directory_listing(directory.path()), (std::vector<std::string>{data_file, report}));
  }
}

// When a standard stream is closed and the null device cannot be opened to take its place, the
// run ends with status 1 before it opens any file: no report can land on the stream's number.
TEST(Surroundings, ClosedOutputWithoutANullDeviceEndsTheRunBeforeAnyFile) {
  if (geteuid() != 0) GTEST_SKIP() << "hiding /dev needs root";
  temporary_directory directory;
  write_disk_file(directory.file("d.txt"), with_crlf(EXAMPLE_DATA_FILE));
  run_limits limits;
  limits.output_closed = true;
  limits.without_null_device = true;

  started_run run(directory.path(), "d\n", limits);
  const process_result result = run.finish(TIMEOUT_SECONDS);

  if (result.exit_status == 123) GTEST_SKIP() << "the system refused a mount namespace";
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(directory_listing(directory.path()), (std::vector<std::string>{"d.txt"}));
}

// A run that meets a memory limit stops with the program's own message, naming what the memory
// was for, and exit status 1; nothing of it is left, and nothing is written on standard error.
// Sanitizer builds reserve far more address space than any such limit, so they skip it.
TEST(Surroundings, AMemoryLimitStopsTheRunWithAMessageAndLeavesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under an address space limit";
#endif
  temporary_directory directory;
  write_disk_file(directory.file("d.txt"), random_masses(40, 7));
  write_disk_file(directory.file("dallbin.txt"), EARLIER_REPORT);
  run_limits limits;
  limits.address_space = 20LL * 1024 * 1024;

  started_run run(directory.path(), "d\n", limits);
  const process_result result = run.finish(TIMEOUT_SECONDS);

  EXPECT_EQ(result.exit_status, 1);
  const std::string lead = console_text(std::string(PROMPT) + "Недостаточно памяти для ");
  EXPECT_EQ(result.output.substr(0, lead.size()), lead) << result.output;
  EXPECT_TRUE(result.output.ends_with(to_cp866(" байт.\r\n")) || result.output.ends_with(".\r\n"))
      << result.output;
  EXPECT_EQ(read_disk_file(directory.file("d.txt")), random_masses(40, 7));
  EXPECT_EQ(read_disk_file(directory.file("dallbin.txt")), EARLIER_REPORT);
  EXPECT_EQ(directory_listing(directory.path()),
            (std::vector<std::string>{"d.txt", "dallbin.txt"}));
}

// A small stack limit (ulimit -s) changes nothing: the run and the search's threads get stacks of
// the program's own. The limit holds the environment too, so the run gets one of about 2 KB, as
// from a shell. 16 KiB is the least under which a static hello-world starts every time here (at
// 15 KiB some starts fail before main); under it, before the run had a thread of its own, 46 masses
// ended about one run in five with SIGSEGV, on one thread and on four. Sanitizer builds need far
// more stack to start, so they skip it.
TEST(Surroundings, ASmallStackLimitChangesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's start needs more stack than the limit";
#endif
  constexpr long long STACK_LIMIT = 16 * 1024;
  constexpr int RUNS = 12;
  const std::string data = wide_masses(46, 46);
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    run_limits limits;
    limits.use_environment = true;
    limits.environment = {std::string("BALANCE_THREADS=") + threads,
                          "BALANCE_TEST_FILLER=" + std::string(2000, 'x')};
    limits.arguments = {"d"};

    temporary_directory normal;
    write_disk_file(normal.file("d.txt"), data);
    const process_result expected = started_run(normal.path(), "", limits).finish(TIMEOUT_SECONDS);
    ASSERT_EQ(expected.exit_status, 0);
    const std::string report = mask_elapsed(read_disk_file(normal.file("dallbin.txt")));

    limits.stack = STACK_LIMIT;
    for (int run = 0; run < RUNS; ++run) {
      SCOPED_TRACE(run);
      temporary_directory directory;
      write_disk_file(directory.file("d.txt"), data);
      const process_result result =
          started_run(directory.path(), "", limits).finish(TIMEOUT_SECONDS);
      EXPECT_EQ(result.end_signal, 0);
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(mask_elapsed(result.output), mask_elapsed(expected.output));
      EXPECT_EQ(mask_elapsed(read_disk_file(directory.file("dallbin.txt"))), report);
      EXPECT_EQ(directory_listing(directory.path()),
                (std::vector<std::string>{"d.txt", "dallbin.txt"}));
    }
  }
}

// A data file name that is a link to nothing is an error of its own: no sample is written
// through the link, no search runs over zero masses, and the earlier report stays.
TEST(Surroundings, ALinkToNothingAtTheDataFileStopsTheRun) {
  temporary_directory directory;
  fs::create_symlink("nowhere", directory.file("d.txt"));
  write_disk_file(directory.file("dallbin.txt"), EARLIER_REPORT);

  const process_result result = run_balance(directory.path(), "d\n", TIMEOUT_SECONDS);

  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output,
            console_text(std::string(PROMPT) + "Файл d.txt - ссылка на файл, которого нет.\n"));
  EXPECT_EQ(fs::read_symlink(directory.file("d.txt")), "nowhere");
  EXPECT_EQ(read_disk_file(directory.file("dallbin.txt")), EARLIER_REPORT);
  EXPECT_EQ(directory_listing(directory.path()),
            (std::vector<std::string>{"d.txt", "dallbin.txt"}));
}

// In a sticky directory (as /tmp) another user's final report cannot be replaced: the run says
// so before it reads or searches anything. The run is made as an unprivileged user, so the test
// needs root, as CI has.
TEST(Surroundings, AReportTheDirectoryKeepsFromBeingReplacedIsRefusedFirst) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  constexpr int NOBODY = 65534;
  temporary_directory directory;
  ASSERT_EQ(chmod(directory.path().c_str(), 01777), 0);
  write_disk_file(directory.file("d.txt"), with_crlf(EXAMPLE_DATA_FILE));
  write_disk_file(directory.file("dallbin.txt"), EARLIER_REPORT);
  for (const char* name : {"d.txt", "dallbin.txt"}) {
    ASSERT_EQ(chmod(directory.file(name).c_str(), 0644), 0);
  }
  // The built program may lie where only its owner can reach it: the run starts a copy.
  temporary_directory bin;
  ASSERT_EQ(chmod(bin.path().c_str(), 0755), 0);
  fs::copy_file(BALANCE_EXECUTABLE, bin.file("balance"));
  fs::permissions(bin.file("balance"), fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
  run_limits limits;
  limits.user = NOBODY;
  limits.program = bin.file("balance");

  started_run run(directory.path(), "d\n", limits);
  const process_result result = run.finish(TIMEOUT_SECONDS);

  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output,
            console_text(std::string(PROMPT) + "Не удаётся создать файл dallbin.txt: " +
                         system_reason(EPERM, 0) + ".\n"));
  EXPECT_EQ(read_disk_file(directory.file("dallbin.txt")), EARLIER_REPORT);
  EXPECT_EQ(directory_listing(directory.path()),
            (std::vector<std::string>{"d.txt", "dallbin.txt"}));
}

// A current directory removed while the run waits at its prompt (as after "cd d; rmdir ../d"):
// an absolute name still works, the run's files going beside the final report, and nothing of
// the run stays there; a relative name gets the system's reason, as it always did.
TEST(Surroundings, AnAbsoluteNameWorksFromARemovedCurrentDirectory) {
  temporary_directory data;
  write_disk_file(data.file("d.txt"), with_crlf(EXAMPLE_DATA_FILE));
  struct removed_row {
    const char* name;
    std::string typed;
    std::string console;  // after the prompt
    int exit_status;
    std::vector<std::string> listing;  // of the data file's directory afterwards
  };
  const std::string absolute = data.file("d");
  const removed_row rows[] = {
      {"absolute name",
       absolute,
       std::string(EXAMPLE_SUMMARY) + std::string(FINAL_MESSAGE) + absolute + "allbin.txt",
       0,
       {"d.txt", "dallbin.txt"}},
      {"relative name",
       "d",
       "Не удаётся создать файл dallbin.txt: " + system_reason(ENOENT, 0) + ".\n",
       1,
       {"d.txt"}},
  };
  for (const removed_row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(data.file("dallbin.txt"));
    temporary_directory parent;
    const std::string gone = parent.file("gone");
    fs::create_directory(gone);
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0) << std::strerror(errno);
    started_run run(gone, input[0]);
    // The run waits for its name, its prompt out; its directory goes meanwhile.
    while (run.output_so_far().empty() && !run.ended()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(rmdir(gone.c_str()), 0) << std::strerror(errno);
    const std::string line = row.typed + "\n";
    EXPECT_EQ(write(input[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(input[1]);
    const process_result result = run.finish(TIMEOUT_SECONDS);

    EXPECT_EQ(result.exit_status, row.exit_status) << row.name;
    EXPECT_EQ(mask_elapsed(result.output),
              mask_elapsed(console_text(std::string(PROMPT) + row.console)))
        << row.name;
    EXPECT_EQ(directory_listing(data.path()), row.listing) << row.name;
    if (row.exit_status == 0) {
      EXPECT_EQ(mask_elapsed(read_disk_file(data.file("dallbin.txt"))), example_report());
    }
  }
}

}  // namespace
}  // namespace balance::testing
