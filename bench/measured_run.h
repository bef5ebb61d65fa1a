// One whole run of a program, measured from outside: started with posix_spawn in a directory of
// its own, in a new session (no controlling terminal, so a final key wait returns at once), with
// a line typed on its standard input and its standard output kept in a file, under the C locale.
// What the benchmarks of whole runs share.
#pragma once

#include <string>
#include <vector>

namespace balance::bench {

struct measurement {
  double wall_s = 0;
  double cpu_s = 0;    // user + system
  double peak_mb = 0;  // max resident set size, 10^6 bytes
};

struct run_result {
  bool exited_ok = false;  // started, ended by itself with status 0
  measurement measured;
  std::string console;  // its standard output
};

// Runs executable with arguments in directory, typed on its standard input and standard output
// in console_path; standard error goes to /dev/null. Everything but the run itself happens before
// the clock starts.
run_result run_measured(const std::string& executable, const std::vector<std::string>& arguments,
                        const std::string& directory, const std::string& typed,
                        const std::string& console_path);

// The median of each figure over the runs. REQUIRES: runs not empty.
measurement median_of(const std::vector<measurement>& runs);

// The number of solutions that a console summary in CP866 names, "?" when it names none.
std::string solutions_found(const std::string& console);

}  // namespace balance::bench
