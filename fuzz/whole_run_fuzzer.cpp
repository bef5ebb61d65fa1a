// A whole run on an arbitrary data file, typed name d, with the program's search and again with
// the straightforward enumeration: both runs must leave the same console text, exit status and
// files, byte for byte. Besides: the exit status is 0 or 1, the data file is never changed, a run
// that ends with 0 leaves exactly the data file and the final report, and one that ends with 1
// leaves the data file alone and never names a final report. Data files with more than MAX_ITEMS
// masses are passed over, so that one execution stays small (the enumeration doubles with every
// item).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/run_program.h"
#include "mass_data/mass_reader.h"
#include "oracle/straightforward_search.h"
#include "support/memory_platform.h"

namespace {

using namespace balance;

constexpr int MAX_ITEMS = 16;
constexpr char DATA_FILE[] = "d.txt";
constexpr char FINAL_REPORT[] = "dallbin.txt";

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

struct finished_run {
  int exit_status = -1;
  testing::memory_platform sys;
};

finished_run run(const std::string& data_file, search_function search) {
  finished_run result;
  result.sys.files[DATA_FILE] = data_file;
  result.sys.input = "d\n";
  result.sys.clock_readings[0] = 1000;
  result.sys.clock_readings[1] = 1250;
  result.exit_status = run_program(result.sys, search);
  return result;
}

// True when the data file holds more masses than one execution should search.
bool too_many_items(const std::string& data_file) {
  testing::memory_platform sys;
  sys.files[DATA_FILE] = data_file;
  mass_buffer masses{};
  const mass_read_result read = read_mass_file(sys, DATA_FILE, masses);
  return read.outcome == mass_read_outcome::masses_read && read.count > MAX_ITEMS;
}

void check_run(const finished_run& run, const std::string& data_file) {
  const auto& files = run.sys.files;
  if (run.exit_status != 0 && run.exit_status != 1) fail("exit status");
  if (files.at(DATA_FILE) != data_file) fail("the data file changed");
  if (run.sys.key_waits != 1) fail("key waits");
  if (!run.sys.owned.empty()) fail("a file of the run's own is left");
  const bool named = run.sys.console.ends_with(FINAL_REPORT);
  if (run.exit_status == 0) {
    if (files.size() != 2 || files.count(FINAL_REPORT) != 1) fail("files left by a good run");
    if (!named) fail("a good run does not name the final report");
  } else if (named) {
    fail("a failed run names the final report");
  } else if (files.size() != 1) {
    fail("files left by a failed run");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string data_file =
      size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), size);
  if (too_many_items(data_file)) return -1;  // not worth keeping in the corpus either

  const finished_run program = run(data_file, search_partitions);
  const finished_run oracle = run(data_file, straightforward_search_partitions);
  check_run(program, data_file);
  check_run(oracle, data_file);
  if (program.exit_status != oracle.exit_status) fail("exit status differs from the oracle's");
  if (program.sys.console != oracle.sys.console) fail("console differs from the oracle's");
  if (program.sys.files != oracle.sys.files) fail("files differ from the oracle's");
  return 0;
}
