#include "driver/run_program.h"

#include <cmath>
#include <string_view>

#include "common/format.h"
#include "common/texts.h"
#include "mass_data/mass_reader.h"
#include "mass_data/sample_generator.h"
#include "report/transcoder.h"

namespace balance {

namespace {

// The two file names of a run, built from the typed base name. Strings, so names of any length
// work; names of up to 21 bytes are exactly the fixed-size names of the original dialogue.
struct run_names {
  std::string data_file;
  std::string final_report;
};

run_names make_names(const std::string& base_name) {
  return {base_name + ".txt", base_name + "allbin.txt"};
}

// The console as the dialogue uses it: remembers whether the last text ended its line, so that an
// error message never runs on from an unfinished line.
class dialogue {
 public:
  explicit dialogue(platform& sys) : sys_(sys) {}

  void write(std::string_view text) {
    if (text.empty()) return;
    sys_.write_console(text);
    at_line_start_ = text.back() == '\n';
  }
  void start_line() {
    if (!at_line_start_) write("\n");
  }

 private:
  platform& sys_;
  bool at_line_start_ = true;  // the user ended the typed base name with Enter
};

void report_missing_data_file(dialogue& console, const std::string& path) {
  console.write(texts::NO_DATA_FILE);
  console.write(path);
  console.write(texts::FILE_WILL_BE_CREATED);
}

// Reads the masses; when the data file does not exist, writes a sample data file under its name
// and reads that. A data file that is missing even then leaves n at 0, and the run goes on.
status obtain_masses(platform& sys, dialogue& console, const std::string& path, mass_buffer& masses,
                     int& n) {
  n = 0;
  mass_read_result read = read_mass_file(sys, path, masses);
  if (read.outcome == mass_read_outcome::file_missing) {
    report_missing_data_file(console, path);
    if (status written = write_sample_file(sys, path); !written.ok()) return written;
    read = read_mass_file(sys, path, masses);
    if (read.outcome == mass_read_outcome::file_missing) {
      report_missing_data_file(console, path);
      return status::success();
    }
  }
  if (read.outcome == mass_read_outcome::failed) return read.error;
  n = read.count;
  return status::success();
}

// Everything between the typed name and the final message: masses, search, summary, report.
status run_stages(platform& sys, search_function search, dialogue& console,
                  const run_names& names) {
  mass_buffer masses{};
  int n = 0;
  if (status obtained = obtain_masses(sys, console, names.data_file, masses, n); !obtained.ok()) {
    return obtained;
  }
  if (n > SEARCH_ITEM_LIMIT) return status::count_failure(failure_kind::too_many_items, n);
  fixed_masses fixed;
  if (status converted = convert_masses(masses, n, fixed); !converted.ok()) return converted;
  std::string summary;
  if (status searched = search(sys, fixed, n, summary); !searched.ok()) return searched;
  console.write(summary);
  return transcode_report(sys, names.final_report);
}

std::string failure_message(const status& failure) {
  std::string text;
  const auto file_failure = [&](std::string_view lead) {
    text.append(lead).append(failure.path).append(texts::ERROR_REASON).append(failure.reason);
    text.append(texts::ERROR_END);
  };
  switch (failure.kind) {
    case failure_kind::none:
      break;
    case failure_kind::cannot_open:
      file_failure(texts::ERROR_CANNOT_OPEN);
      break;
    case failure_kind::cannot_read:
      file_failure(texts::ERROR_CANNOT_READ);
      break;
    case failure_kind::cannot_create:
      file_failure(texts::ERROR_CANNOT_CREATE);
      break;
    case failure_kind::cannot_write:
      file_failure(texts::ERROR_CANNOT_WRITE);
      break;
    case failure_kind::cannot_close:
      file_failure(texts::ERROR_CANNOT_CLOSE);
      break;
    case failure_kind::no_masses:
      text.append(texts::ERROR_NO_MASSES).append(failure.path).append("\n");
      break;
    case failure_kind::too_many_declared:
      text.append(texts::ERROR_TOO_MANY_DECLARED).append(failure.path).append("\n");
      break;
    case failure_kind::too_many_items:
      text.append(texts::ERROR_TOO_MANY_ITEMS);
      append_integer(text, failure.number);
      text.append(texts::ERROR_END);
      break;
    case failure_kind::mass_out_of_range:
      text.append(texts::ERROR_MASS_OUT_OF_RANGE);
      append_integer(text, failure.number);
      text.append(texts::ERROR_END);
      break;
  }
  return text;
}

// True when a failure leaves the finished results in the working report: the report was
// complete, but the final report could not be made from it. Only the transcoder opens the working
// report for reading, after the summary has completed it.
bool results_left_in_working_report(const status& failure, const run_names& names) {
  return failure.path == names.final_report ||
         (failure.path == WORKING_REPORT_NAME &&
          (failure.kind == failure_kind::cannot_open || failure.kind == failure_kind::cannot_read));
}

}  // namespace

fixed_mass to_fixed_mass(double mass) {
  // The product is rounded once to double and cut toward zero; the build forbids fused or
  // extended-precision arithmetic, which would change the cut for masses like 1.001.
  const double thousandths = mass * 1000.0;
  return static_cast<fixed_mass>(std::trunc(thousandths)) * 10;
}

status convert_masses(const mass_buffer& masses, int n, fixed_masses& fixed) {
  fixed.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int k = 1; k <= n; ++k) {
    const double mass = masses[static_cast<std::size_t>(k)];
    if (!std::isfinite(mass) || std::fabs(mass) >= MASS_MAGNITUDE_LIMIT) {
      return status::count_failure(failure_kind::mass_out_of_range, k);
    }
    fixed[static_cast<std::size_t>(k)] = to_fixed_mass(mass);
  }
  return status::success();
}

int run_program(platform& sys, search_function search) {
  sys.write_console(texts::PROMPT);
  const run_names names = make_names(sys.read_token());
  dialogue console(sys);
  const status result = run_stages(sys, search, console, names);
  if (!result.ok()) {
    console.start_line();
    console.write(failure_message(result));
    if (results_left_in_working_report(result, names)) console.write(texts::ERROR_RESULTS_KEPT);
    sys.wait_for_key();
    return 1;
  }
  console.write(texts::FINAL_MESSAGE);
  console.write(names.final_report);
  sys.wait_for_key();
  return 0;
}

int run_program(search_function search) { return run_program(system_platform(), search); }

}  // namespace balance
