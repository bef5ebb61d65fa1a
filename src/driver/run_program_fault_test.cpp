// Fault injection over whole runs: a clean run is recorded, then the run is repeated once for
// every file operation it performed (open, read, write, close, remove; on the data file, the
// sample data file, the working report and the final report), with exactly that operation
// failing. The number of operations comes from the clean run, so the test follows the code as it
// changes. Every failing run must end with the clear message and exit status 1 (or, for the one
// failure that is ignored, the deletion of the working report, with the complete result), write
// nothing through a failed file, never overwrite or delete the user's data file, and never delete
// the working report unless the final report was completed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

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
// would take hours. What a run does with its files does not depend on how many items the search
// takes, so the sample run searches the first five.
status search_first_five(platform& sys, const fixed_masses& masses, int n, std::string& console) {
  return search_partitions(sys, masses, std::min(n, 5), console);
}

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

finished_run run(const run_setup& setup, int failing_operation) {
  finished_run result;
  result.sys.files = setup.files;
  result.sys.input = setup.input;
  result.sys.calendar = 7;
  result.sys.fail_operation = failing_operation;
  result.exit_status = run_program(result.sys, setup.search);
  return result;
}

std::string console_text(const std::string& utf8) { return with_crlf(to_cp866(utf8)); }

// The message that a run stopped by this failure ends with, as UTF-8.
std::string expected_message(const file_operation& failed) {
  const std::string rest = failed.path + ": injected failure.\n";
  const bool reading = failed.mode == open_mode::read;
  switch (failed.kind) {
    case file_operation_kind::open:
      return (reading ? "Не удаётся открыть файл " : "Не удаётся создать файл ") + rest;
    case file_operation_kind::read:
      return "Ошибка чтения файла " + rest;
    case file_operation_kind::write:
      return "Ошибка записи в файл " + rest;
    case file_operation_kind::close:
      // A read file whose close fails may not have been read correctly either.
      return (reading ? "Ошибка чтения файла " : "Ошибка при закрытии файла ") + rest;
    case file_operation_kind::remove:
      break;
  }
  return "";
}

// True when the failure hit the making of the final report, after the working report was
// complete: the results are then in the working report, and the user is told so.
bool hits_final_report(const run_setup& setup, const file_operation& failed) {
  return failed.path == setup.final_report ||
         (failed.path == WORKING_REPORT_NAME && failed.mode == open_mode::read);
}

bool is_removal_of_working_report(const file_operation& operation) {
  return operation.kind == file_operation_kind::remove && operation.path == WORKING_REPORT_NAME;
}

// The failing run is the clean run up to the failing operation, which is the one that failed.
void expect_same_operations_until(const std::vector<file_operation>& clean,
                                  const std::vector<file_operation>& failing, std::size_t failed) {
  ASSERT_GE(failing.size(), failed + 1);
  for (std::size_t i = 0; i <= failed; ++i) {
    SCOPED_TRACE(describe(static_cast<int>(i) + 1, failing[i]));
    EXPECT_EQ(failing[i].kind, clean[i].kind);
    EXPECT_EQ(failing[i].path, clean[i].path);
    EXPECT_EQ(failing[i].mode, clean[i].mode);
    EXPECT_EQ(failing[i].failed, i == failed);
  }
}

// A run stops at its first failure: afterwards it opens no file and writes nothing through the
// file that failed; a data file is never written over or removed, and a sample only while it is
// being written.
void expect_files_handled_safely(const run_setup& setup, const std::vector<file_operation>& log,
                                 std::size_t failed) {
  bool sample_failed = false;
  bool sample_complete = false;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const file_operation& op = log[i];
    SCOPED_TRACE(describe(static_cast<int>(i) + 1, op));
    const bool writes = op.kind == file_operation_kind::remove ||
                        (op.kind == file_operation_kind::open && op.mode != open_mode::read);
    if (op.path == setup.data_file && writes) {
      EXPECT_TRUE(setup.sample && !sample_complete) << "the data file is written over or removed";
    }
    if (op.path == setup.data_file && op.mode == open_mode::create) {
      sample_failed = sample_failed || op.failed;
      sample_complete = op.kind == file_operation_kind::close && !sample_failed;
    }
    if (i > failed) {
      EXPECT_NE(op.kind, file_operation_kind::open) << "a file is opened after the failure";
      if (op.kind == file_operation_kind::write) {
        EXPECT_NE(op.handle, log[failed].handle) << "a write through the failed file";
      }
    }
  }
}

bool touches(const std::vector<file_operation>& log, file_operation_kind kind,
             const std::string& path) {
  return std::any_of(log.begin(), log.end(),
                     [&](const file_operation& op) { return op.kind == kind && op.path == path; });
}

// Makes each file operation of the run fail in turn and checks the outcome of each.
void check_every_failing_operation(const run_setup& setup) {
  const finished_run clean = run(setup, 0);
  ASSERT_EQ(clean.exit_status, 0) << clean.sys.console;
  const std::vector<file_operation>& operations = clean.sys.log;
  ASSERT_EQ(operations.size(), static_cast<std::size_t>(clean.sys.operations));
  const std::string& final_report = clean.sys.files.at(setup.final_report);

  // The run whose deletion of the working report fails keeps the complete working report.
  const auto removal =
      std::find_if(operations.begin(), operations.end(), is_removal_of_working_report);
  ASSERT_NE(removal, operations.end());
  const finished_run kept = run(setup, static_cast<int>(removal - operations.begin()) + 1);
  const std::string working_report = kept.sys.files.at(WORKING_REPORT_NAME);
  ASSERT_NE(working_report, "");

  for (std::size_t failed = 0; failed < operations.size(); ++failed) {
    const file_operation& op = operations[failed];
    SCOPED_TRACE(describe(static_cast<int>(failed) + 1, op));
    finished_run failing = run(setup, static_cast<int>(failed) + 1);
    std::map<std::string, std::string>& files = failing.sys.files;
    expect_same_operations_until(operations, failing.sys.log, failed);
    expect_files_handled_safely(setup, failing.sys.log, failed);
    EXPECT_EQ(failing.sys.key_waits, 1);
    if (setup.sample) {
      // A sample data file is either complete or not there: never a part passing for data.
      EXPECT_TRUE(files.count(setup.data_file) == 0 ||
                  files[setup.data_file] == with_crlf(sample_file_text(7)));
    } else {
      EXPECT_EQ(files[setup.data_file], setup.files.at(setup.data_file));
    }

    if (is_removal_of_working_report(op)) {
      // Ignored: the final report is complete, and the working report merely stays.
      EXPECT_EQ(failing.exit_status, 0);
      EXPECT_EQ(failing.sys.console, clean.sys.console);
      EXPECT_EQ(files[setup.final_report], final_report);
      EXPECT_EQ(files[WORKING_REPORT_NAME], working_report);
      continue;
    }
    EXPECT_EQ(failing.exit_status, 1);
    // The working report goes only once the final report is complete.
    EXPECT_FALSE(touches(failing.sys.log, file_operation_kind::remove, WORKING_REPORT_NAME));
    std::string expected_end = expected_message(op);
    if (hits_final_report(setup, op)) {
      expected_end += "Результаты остались в файле outdos (в кодировке CP866).\n";
      EXPECT_EQ(files[WORKING_REPORT_NAME], working_report);
    } else {
      EXPECT_EQ(files.count(setup.final_report), 0u);
    }
    EXPECT_TRUE(failing.sys.console.ends_with(console_text(expected_end))) << failing.sys.console;
    EXPECT_EQ(failing.sys.console.find(to_cp866("Результат сохранён")), std::string::npos);
    const std::string start = setup.sample && failed > 0
                                  ? "Нет файла с именем " + setup.data_file + " Файл будет создан"
                                  : "";
    EXPECT_TRUE(failing.sys.console.starts_with(console_text(std::string(testing::PROMPT) + start)))
        << failing.sys.console;
  }
}

run_setup data_file_present() {
  return {"data file present",
          {{"d.txt", with_crlf(testing::EXAMPLE_DATA_FILE)}},
          "d\n",
          "d.txt",
          "dallbin.txt"};
}

run_setup sample_written() {
  run_setup setup{"sample written", {}, "x\n", "x.txt", "xallbin.txt"};
  setup.sample = true;
  setup.search = search_first_five;
  return setup;
}

// The clean runs do every kind of operation on every file of a run, so failing each of their
// operations covers them all.
TEST(RunProgramFaults, CleanRunsTouchEveryFileInEveryWay) {
  for (const run_setup& setup : {data_file_present(), sample_written()}) {
    SCOPED_TRACE(setup.name);
    const finished_run clean = run(setup, 0);
    ASSERT_EQ(clean.exit_status, 0);
    const auto& log = clean.sys.log;
    for (const std::string& path :
         {setup.data_file, setup.final_report, std::string(WORKING_REPORT_NAME)}) {
      SCOPED_TRACE(path);
      for (const file_operation_kind kind :
           {file_operation_kind::open, file_operation_kind::close, file_operation_kind::read}) {
        if (path == setup.final_report && kind == file_operation_kind::read) continue;
        EXPECT_TRUE(touches(log, kind, path));
      }
      if (path != setup.data_file || setup.sample) {
        EXPECT_TRUE(touches(log, file_operation_kind::write, path));
      }
    }
    EXPECT_TRUE(touches(log, file_operation_kind::remove, WORKING_REPORT_NAME));
  }
}

TEST(RunProgramFaults, EveryFailingOperationOfARunWithItsDataFile) {
  check_every_failing_operation(data_file_present());
}

TEST(RunProgramFaults, EveryFailingOperationOfARunThatWritesTheSample) {
  check_every_failing_operation(sample_written());
}

}  // namespace
}  // namespace balance
