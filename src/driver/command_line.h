// The program's command line. Without arguments the run is the dialogue: it asks for the base name
// and waits for a key at the end. With a name it runs on that name alone, for scripts: no prompt,
// no key wait, and a missing data file is an error unless --sample asks for the sample.
// --limit N (or --limit=N) lists only the first N solutions in the report, N a whole number from
// 0 to REPORT_LIMIT_MAX; the last one given counts.
// -h/--help and --version win over anything else on the line; an unknown option, an empty name, a
// second name or a --limit without a whole number in range is a usage error. Options may stand
// before or after the name; "--" ends them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace balance {

enum class command_action {
  run,          // the dialogue, or the run on the name given
  help,         // print the usage text
  version,      // print the name and version
  usage_error,  // print what is wrong with the line
};

enum class usage_problem {
  none,
  unknown_option,  // argument: the option
  empty_name,      // the name is empty, or just ".txt"
  second_name,     // argument: the second name
  missing_limit,   // --limit without a number, at the end of the line or as "--limit="
  bad_limit,       // argument: what stands for the number
};

struct command_line {
  command_action action = command_action::run;
  // The base name given (a trailing ".txt" taken off); none: the dialogue asks for it.
  std::optional<std::string> base_name;
  bool sample = false;  // with a name: a missing data file gets the sample, as in the dialogue
  bool wait = true;     // the dialogue waits for a key at the end
  // The most solution blocks the report lists; none: all of them.
  std::optional<std::int64_t> limit;
  usage_problem problem = usage_problem::none;
  std::string argument;  // the argument a usage problem is about
};

// Reads the arguments after the program's name, in the system's form of names. Where names ignore
// case (Windows), a trailing ".txt" is taken off in any case: DATA.TXT names the base name DATA.
command_line parse_command_line(std::span<const std::string> arguments, bool names_ignore_case);
// The same with the habit of the system the program was built for.
command_line parse_command_line(std::span<const std::string> arguments);

}  // namespace balance
