// Fault injection over whole runs: a clean run is recorded, then the run is repeated once for
// every file operation it performed (see file_operation_kind; on the data file, the sample data
// file, the working report and the final report, and their temporary files), with exactly that
// operation failing, and once more with the run interrupted just before it. The number of
// operations comes from the clean run, so the test follows the code as it changes.
//
// A failing run must end with its clear message and exit status 1 (or, for the failures that do
// not matter, as the clean run does), stop at the failure, and leave behind nothing but the
// user's files: the data file as it was (or a complete sample), an earlier final report intact,
// and, when the finished results could not become the final report, those results in "outdos".
// An interrupted run leaves the user's files and nothing else: no file of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/types.h"
#include "driver/run_program.h"
#include "mass_data/sample_generator.h"
#include "support/golden.h"
#include "support/memory_platform.h"
#include "support/worked_example.h"

namespace balance {
namespace {

using testing::describe;
using testing::file_operation;
using testing::file_operation_kind;
using testing::memory_platform;
using testing::to_cp866;
using testing::with_crlf;

// A sample data file holds 30 masses, and searching them all once for every failing operation
// would take long. What a run does with its files does not depend on how many items the search
// takes, so the sample run searches the first five.
status search_first_five(platform& sys, const fixed_masses& masses, int n, search_output& out) {
  return search_partitions(sys, masses, std::min(n, 5), out);
}

const char EARLIER_REPORT[] = "an earlier final report\r\n";

struct run_setup {
  const char* name;
  std::map<std::string, std::string> files;  // on disk before the run
  std::string input;                         // typed at the prompt
  std::string data_file;
  std::string final_report;
  bool sample = false;  // the data file is missing, so the run writes a sample
  search_function search = search_partitions;
};

struct finished_run {
  int exit_status = -1;
  memory_platform sys;
};

finished_run run(const run_setup& setup, int failing_operation, int interrupted_operation = 0) {
  finished_run result;
  result.sys.files = setup.files;
  result.sys.input = setup.input;
  result.sys.calendar = 7;
  result.sys.fail_operation = failing_operation;
  result.sys.interrupt_operation = interrupted_operation;
  result.exit_status = run_program(result.sys, setup.search);
  return result;
}

std::string console_text(const std::string& utf8) { return with_crlf(to_cp866(utf8)); }

bool is_working_report(const std::string& path) { return path.starts_with(WORKING_REPORT_PREFIX); }

// What a failure of an operation means for the run.
enum class effect {
  ignored,  // the run ends as the clean run does
  stops,    // the run stops before the search has written anything
  loses,    // the search stops: its unfinished results are removed
  keeps,    // the final report fails: the finished results are kept in "outdos"
};

// The operations of the clean run, which the failing runs repeat up to their failure.
using operation_log = std::vector<file_operation>;

// The name the user sees for a file of the run: a temporary file shows as the file it becomes
// (the name the clean run moved it to: the sample data file or the final report), any other
// file as itself.
std::string shown_name(const operation_log& clean, const file_operation& op) {
  for (const file_operation& moved : clean) {
    if (moved.kind == file_operation_kind::move && moved.path == op.path) return moved.target;
  }
  return op.path;
}

bool is_final_report_file(const run_setup& setup, const operation_log& clean,
                          const file_operation& op) {
  return shown_name(clean, op) == setup.final_report;
}

// Whether op comes after the search has written the working report: the check of the final
// report's name again, just before the replace.
bool after_search(const operation_log& clean, const file_operation& op) {
  for (const file_operation& earlier : clean) {
    if (&earlier == &op) return false;
    if (earlier.kind == file_operation_kind::write && is_working_report(earlier.path)) return true;
  }
  return false;
}

// REQUIRES: op is an element of clean.
effect effect_of(const run_setup& setup, const operation_log& clean, const file_operation& op) {
  using kind = file_operation_kind;
  if (op.kind == kind::name_check && after_search(clean, op)) return effect::keeps;
  if (op.kind == kind::space) return effect::ignored;  // the check is skipped; the writes tell
  if (is_working_report(op.path)) {
    switch (op.kind) {
      case kind::create:
        return effect::stops;
      case kind::write:
        return effect::loses;
      case kind::rewind:
      case kind::read:
        return effect::keeps;
      default:
        return effect::ignored;  // closed and removed once the final report is in place
    }
  }
  if (is_final_report_file(setup, clean, op) && op.kind != kind::create &&
      op.kind != kind::name_check) {
    return effect::keeps;
  }
  return effect::stops;
}

// The message that a run stopped by this failure ends with, as UTF-8.
std::string expected_message(const run_setup& setup, const operation_log& clean,
                             const file_operation& failed) {
  const std::string rest = shown_name(clean, failed) + ": injected failure.\n";
  std::string message;
  switch (failed.kind) {
    case file_operation_kind::open:
      message = "Не удаётся открыть файл " + rest;
      break;
    case file_operation_kind::create:
    case file_operation_kind::move:
    case file_operation_kind::name_check:
      message = "Не удаётся создать файл " + rest;
      break;
    case file_operation_kind::read:
    case file_operation_kind::rewind:
      message = "Ошибка чтения файла " + rest;
      break;
    case file_operation_kind::write:
      message = "Ошибка записи в файл " + rest;
      break;
    case file_operation_kind::close:
      // A read file whose close fails may not have been read correctly either.
      message = (failed.created ? "Ошибка при закрытии файла " : "Ошибка чтения файла ") + rest;
      break;
    case file_operation_kind::remove:
    case file_operation_kind::space:
      break;
  }
  switch (effect_of(setup, clean, failed)) {
    case effect::loses:
      message += "Результаты не сохранены: незаконченный рабочий файл удалён.\n";
      break;
    case effect::keeps:
      message += "Результаты остались в файле outdos (в кодировке CP866).\n";
      break;
    default:
      break;
  }
  return message;
}

// The failing run is the clean run up to the failing operation, which is the one that failed.
void expect_same_operations_until(const std::vector<file_operation>& clean,
                                  const std::vector<file_operation>& failing, std::size_t failed) {
  ASSERT_GE(failing.size(), failed + 1);
  for (std::size_t i = 0; i <= failed; ++i) {
    SCOPED_TRACE(describe(static_cast<int>(i) + 1, failing[i]));
    EXPECT_EQ(failing[i].kind, clean[i].kind);
    EXPECT_EQ(failing[i].path, clean[i].path);
    EXPECT_EQ(failing[i].failed, i == failed);
  }
}

// After a failure the run makes nothing new, writes nothing through the failed file, and removes
// only files of its own: the data file is never written over, moved over or removed.
void expect_files_handled_safely(const run_setup& setup, const std::vector<file_operation>& log,
                                 std::size_t failed) {
  for (std::size_t i = 0; i < log.size(); ++i) {
    const file_operation& op = log[i];
    SCOPED_TRACE(describe(static_cast<int>(i) + 1, op));
    const bool changes_data_file =
        (op.kind == file_operation_kind::remove && op.path == setup.data_file) ||
        (op.kind == file_operation_kind::move && op.target == setup.data_file && !setup.sample);
    EXPECT_FALSE(changes_data_file);
    if (i > failed) {
      EXPECT_NE(op.kind, file_operation_kind::create) << "a file is made after the failure";
      EXPECT_NE(op.kind, file_operation_kind::open) << "a file is opened after the failure";
      if (op.kind == file_operation_kind::write) {
        EXPECT_NE(op.handle, log[failed].handle) << "a write through the failed file";
      }
    }
  }
}

// The files that the run may leave: the user's, the final report, and what it was told to keep.
// A file of its own that it failed to remove stays too (left_over).
void expect_only_users_files(const run_setup& setup, memory_platform& sys,
                             const std::string& final_report, bool kept,
                             const std::string& left_over = "") {
  if (setup.sample) {
    // A sample data file is either complete or not there: never a part passing for data.
    EXPECT_TRUE(sys.files.count(setup.data_file) == 0 ||
                sys.files[setup.data_file] == with_crlf(sample_file_text(7)));
  } else {
    EXPECT_EQ(sys.files[setup.data_file], setup.files.at(setup.data_file));
  }
  const std::string& report = sys.files[setup.final_report];
  EXPECT_TRUE(report == EARLIER_REPORT || report == final_report) << report;
  EXPECT_EQ(sys.files.count(KEPT_RESULTS_NAME), kept ? 1u : 0u);
  std::size_t expected_files = 2 + (kept ? 1 : 0) - (sys.files.count(setup.data_file) ? 0 : 1);
  if (!left_over.empty()) {
    EXPECT_EQ(sys.files.count(left_over), 1u);
    ++expected_files;
  } else {
    EXPECT_TRUE(sys.owned.empty());
  }
  EXPECT_EQ(sys.files.size(), expected_files);
}

// Makes each file operation of the run fail in turn and checks the outcome of each.
void check_every_failing_operation(const run_setup& setup) {
  const finished_run clean = run(setup, 0);
  ASSERT_EQ(clean.exit_status, 0) << clean.sys.console;
  const std::vector<file_operation>& operations = clean.sys.log;
  ASSERT_EQ(operations.size(), static_cast<std::size_t>(clean.sys.operations));
  const std::string& final_report = clean.sys.files.at(setup.final_report);
  ASSERT_NE(final_report, EARLIER_REPORT);
  // What the working report holds when the run is complete: the final report in CP866.
  const std::string working_report = with_crlf(
      to_cp866(std::string(testing::EXAMPLE_BLOCKS) + std::string(testing::EXAMPLE_TRAILER)));

  for (std::size_t failed = 0; failed < operations.size(); ++failed) {
    const file_operation& op = operations[failed];
    SCOPED_TRACE(describe(static_cast<int>(failed) + 1, op));
    finished_run failing = run(setup, static_cast<int>(failed) + 1);
    expect_same_operations_until(operations, failing.sys.log, failed);
    expect_files_handled_safely(setup, failing.sys.log, failed);
    EXPECT_EQ(failing.sys.key_waits, 1);
    const effect outcome = effect_of(setup, operations, op);
    // A file whose removal fails stays; nothing else comes of it.
    const std::string left_over = op.kind == file_operation_kind::remove ? op.path : "";
    expect_only_users_files(setup, failing.sys, final_report, outcome == effect::keeps, left_over);

    if (outcome == effect::ignored) {
      EXPECT_EQ(failing.exit_status, 0);
      EXPECT_EQ(failing.sys.console, clean.sys.console);
      EXPECT_EQ(failing.sys.files[setup.final_report], final_report);
      continue;
    }
    EXPECT_EQ(failing.exit_status, 1);
    EXPECT_EQ(failing.sys.files[setup.final_report], EARLIER_REPORT);
    if (outcome == effect::keeps && !setup.sample) {
      EXPECT_EQ(failing.sys.files[KEPT_RESULTS_NAME], working_report);
    }
    EXPECT_TRUE(
        failing.sys.console.ends_with(console_text(expected_message(setup, operations, op))))
        << failing.sys.console;
    EXPECT_EQ(failing.sys.console.find(to_cp866("Результат сохранён")), std::string::npos);
    EXPECT_TRUE(failing.sys.console.starts_with(console_text(std::string(testing::PROMPT))));
  }
}

// Interrupts the run before each of its file operations, and once the run has finished them
// all: the run's own files are gone, and the user's files are as they were or complete.
void check_every_interrupt(const run_setup& setup) {
  const finished_run clean = run(setup, 0);
  ASSERT_EQ(clean.exit_status, 0);
  const std::string& final_report = clean.sys.files.at(setup.final_report);
  for (int interrupted = 1; interrupted <= clean.sys.operations + 1; ++interrupted) {
    SCOPED_TRACE(
        interrupted <= clean.sys.operations
            ? describe(interrupted, clean.sys.log[static_cast<std::size_t>(interrupted) - 1])
            : std::string("after the last operation"));
    finished_run stopped = run(setup, 0, interrupted);
    expect_only_users_files(setup, stopped.sys, final_report, false);
  }
}

run_setup data_file_present() {
  return {"data file present",
          {{"d.txt", with_crlf(testing::EXAMPLE_DATA_FILE)}, {"dallbin.txt", EARLIER_REPORT}},
          "d\n",
          "d.txt",
          "dallbin.txt"};
}

run_setup sample_written() {
  run_setup setup{
      "sample written", {{"xallbin.txt", EARLIER_REPORT}}, "x\n", "x.txt", "xallbin.txt"};
  setup.sample = true;
  setup.search = search_first_five;
  return setup;
}

// The clean runs do every kind of operation, so failing each of their operations covers them all.
TEST(RunProgramFaults, CleanRunsDoEveryKindOfOperation) {
  for (const run_setup& setup : {data_file_present(), sample_written()}) {
    SCOPED_TRACE(setup.name);
    const finished_run clean = run(setup, 0);
    ASSERT_EQ(clean.exit_status, 0);
    for (const file_operation_kind kind :
         {file_operation_kind::open, file_operation_kind::create, file_operation_kind::read,
          file_operation_kind::write, file_operation_kind::rewind, file_operation_kind::close,
          file_operation_kind::remove, file_operation_kind::move, file_operation_kind::space,
          file_operation_kind::name_check}) {
      EXPECT_TRUE(std::any_of(clean.sys.log.begin(), clean.sys.log.end(),
                              [&](const file_operation& op) { return op.kind == kind; }))
          << describe(0, {kind});
    }
  }
}

TEST(RunProgramFaults, EveryFailingOperationOfARunWithItsDataFile) {
  check_every_failing_operation(data_file_present());
}

TEST(RunProgramFaults, EveryFailingOperationOfARunThatWritesTheSample) {
  check_every_failing_operation(sample_written());
}

TEST(RunProgramFaults, InterruptsBeforeEveryOperationLeaveOnlyTheUsersFiles) {
  for (const run_setup& setup : {data_file_present(), sample_written()}) {
    SCOPED_TRACE(setup.name);
    check_every_interrupt(setup);
  }
}

}  // namespace
}  // namespace balance
