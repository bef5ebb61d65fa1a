// Files that runs of the program left behind when they were stopped before their end (killed, a
// power cut): working reports, and temporary files of final reports and samples, which only a
// run's own end removes. A run names those it finds where it makes its own files, in one message,
// so that the user learns of them; it deletes none, since one may be what the user wants to keep
// (the only copy of a long search's results). A live run's files are never named: the platform
// passes over the files a run holds (platform::unheld_files).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace balance {

// Whether name is one a run gives its temporary files: WORKING_REPORT_PREFIX and
// WORKING_REPORT_RANDOM_LETTERS lower-case letters or digits, or TEMPORARY_PREFIX and as many as
// the final report's or the sample's temporary file has (common/types.h). Nothing else: a
// name that merely begins so is another program's, or the user's.
bool is_run_file_name(std::string_view name);

// Whether file, whose last part of its path is_run_file_name, is as a run leaves it: empty, or
// beginning as that file begins: the working report with a solution block or its trailer in
// CP866, the final report's temporary file with them in CP1251, the sample's with its count
// line. A start shorter than what it is compared with is compared as far as it goes; a file with
// bytes of which none could be read is not taken for a run's.
bool is_left_by_a_run(const unheld_file& file);

// Names the files that runs left in directories (where this run makes its own), on standard error
// in one message with their total size, each by the directory as given and its name, in the order
// of their names. Writes nothing when there are none.
void report_left_files(platform& sys, const std::vector<std::string>& directories);

}  // namespace balance
