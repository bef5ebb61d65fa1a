#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace balance {
namespace {

// What a line must come to: the action, the name, the two switches, the limit, and for a usage
// error its problem and the argument it names.
struct line_case {
  std::vector<std::string> arguments;
  command_action action;
  std::optional<std::string> base_name = std::nullopt;
  bool sample = false;
  bool wait = true;
  usage_problem problem = usage_problem::none;
  std::string argument = {};
  std::optional<std::int64_t> limit = std::nullopt;
};

std::string shown(const std::vector<std::string>& arguments) {
  std::string line = "balance";
  for (const std::string& argument : arguments) line += " [" + argument + "]";
  return line;
}

void check_line(const line_case& expected) {
  SCOPED_TRACE(shown(expected.arguments));
  // As on a system whose names care for case (POSIX).
  const command_line line = parse_command_line(expected.arguments, false);
  EXPECT_EQ(line.action, expected.action);
  EXPECT_EQ(line.problem, expected.problem);
  EXPECT_EQ(line.argument, expected.argument);
  if (expected.action != command_action::run) return;
  EXPECT_EQ(line.base_name, expected.base_name);
  EXPECT_EQ(line.sample, expected.sample);
  EXPECT_EQ(line.wait, expected.wait);
  EXPECT_EQ(line.limit, expected.limit);
}

TEST(CommandLine, EveryFormOfTheLine) {
  constexpr auto run = command_action::run;
  constexpr auto help = command_action::help;
  constexpr auto version = command_action::version;
  constexpr auto wrong = command_action::usage_error;
  const line_case cases[] = {
      // The dialogue, and its switches.
      {{}, run},
      {{"--no-wait"}, run, std::nullopt, false, false},
      {{"--sample"}, run, std::nullopt, true},
      // A name: the whole argument, spaces and all; ".txt" at its end names the data file itself.
      {{"data"}, run, "data"},
      {{"data.txt"}, run, "data"},
      {{"my data"}, run, "my data"},
      {{"dir/sub/data.txt"}, run, "dir/sub/data"},
      {{"data.txt.txt"}, run, "data.txt"},
      {{"data.TXT"}, run, "data.TXT"},
      {{"данные"}, run, "данные"},
      {{"-"}, run, "-"},
      // Options before or after the name; "--" ends them.
      {{"--sample", "data", "--no-wait"}, run, "data", true, false},
      {{"data", "--sample"}, run, "data", true},
      {{"--", "-data"}, run, "-data"},
      {{"--", "--help"}, run, "--help"},
      {{"--sample", "--", "--"}, run, "--", true},
      {{"data", "--"}, run, "data"},
      // Help and version win over anything else before "--", the first of them over the other.
      {{"-h"}, help},
      {{"--help"}, help},
      {{"--version"}, version},
      {{"data", "--bogus", "--help"}, help},
      {{"a", "b", "--version"}, version},
      {{"--version", "--help"}, version},
      {{"--help", "--version"}, help},
      {{"", "-h"}, help},
      // Usage errors.
      {{"--bogus"}, wrong, std::nullopt, false, true, usage_problem::unknown_option, "--bogus"},
      {{"-x", "data"}, wrong, std::nullopt, false, true, usage_problem::unknown_option, "-x"},
      {{"--Help"}, wrong, std::nullopt, false, true, usage_problem::unknown_option, "--Help"},
      {{"--sample=yes"},
       wrong,
       std::nullopt,
       false,
       true,
       usage_problem::unknown_option,
       "--sample=yes"},
      {{"--", "a", "--version"},
       wrong,
       std::nullopt,
       false,
       true,
       usage_problem::second_name,
       "--version"},
      {{""}, wrong, std::nullopt, false, true, usage_problem::empty_name, ""},
      {{".txt"}, wrong, std::nullopt, false, true, usage_problem::empty_name, ".txt"},
      {{"a", "b"}, wrong, std::nullopt, false, true, usage_problem::second_name, "b"},
      {{"a", "--", "b"}, wrong, std::nullopt, false, true, usage_problem::second_name, "b"},
  };
  for (const line_case& expected : cases) check_line(expected);
}

// --limit N and --limit=N, N from 0 to the largest 64-bit count; the number is the next argument
// whatever it looks like, and anything but a whole number in range is a usage error.
TEST(CommandLine, TheLimit) {
  constexpr auto run = command_action::run;
  constexpr auto help = command_action::help;
  constexpr auto wrong = command_action::usage_error;
  constexpr auto none = usage_problem::none;
  constexpr auto missing = usage_problem::missing_limit;
  constexpr auto bad = usage_problem::bad_limit;
  constexpr std::int64_t largest = 9223372036854775807;
  const line_case cases[] = {
      // The dialogue asks for the name as without it.
      {{"--limit", "5"}, run, std::nullopt, false, true, none, "", 5},
      {{"--limit=5"}, run, std::nullopt, false, true, none, "", 5},
      {{"data", "--limit", "0"}, run, "data", false, true, none, "", 0},
      {{"--limit=0", "data", "--sample"}, run, "data", true, true, none, "", 0},
      {{"--limit", "9223372036854775807"}, run, std::nullopt, false, true, none, "", largest},
      {{"--limit", "007"}, run, std::nullopt, false, true, none, "", 7},
      {{"--limit", "3", "--limit=4"}, run, std::nullopt, false, true, none, "", 4},
      {{"--limit", "data"}, wrong, std::nullopt, false, true, bad, "data"},
      {{"--", "--limit"}, run, "--limit"},
      {{"data", "--", "--limit=3"},
       wrong,
       std::nullopt,
       false,
       true,
       usage_problem::second_name,
       "--limit=3"},
      {{"--limit", "--help"}, help},
      {{"--limit", "x", "-h"}, help},
      // Missing, negative, fractional, out of range, not a number.
      {{"--limit"}, wrong, std::nullopt, false, true, missing},
      {{"data", "--limit"}, wrong, std::nullopt, false, true, missing},
      {{"--limit="}, wrong, std::nullopt, false, true, missing},
      {{"--limit", ""}, wrong, std::nullopt, false, true, bad, ""},
      {{"--limit", "-1"}, wrong, std::nullopt, false, true, bad, "-1"},
      {{"--limit=-3"}, wrong, std::nullopt, false, true, bad, "-3"},
      {{"--limit", "+5"}, wrong, std::nullopt, false, true, bad, "+5"},
      {{"--limit", "1.5"}, wrong, std::nullopt, false, true, bad, "1.5"},
      {{"--limit", "1e3"}, wrong, std::nullopt, false, true, bad, "1e3"},
      {{"--limit", " 5"}, wrong, std::nullopt, false, true, bad, " 5"},
      {{"--limit", "5 "}, wrong, std::nullopt, false, true, bad, "5 "},
      {{"--limit", "9223372036854775808"},
       wrong,
       std::nullopt,
       false,
       true,
       bad,
       "9223372036854775808"},
      {{"--limit", "99999999999999999999999"},
       wrong,
       std::nullopt,
       false,
       true,
       bad,
       "99999999999999999999999"},
      {{"--limit", "five"}, wrong, std::nullopt, false, true, bad, "five"},
      {{"--limit", "--"}, wrong, std::nullopt, false, true, bad, "--"},
      {{"--limits"}, wrong, std::nullopt, false, true, usage_problem::unknown_option, "--limits"},
      {{"--Limit", "5"},
       wrong,
       std::nullopt,
       false,
       true,
       usage_problem::unknown_option,
       "--Limit"},
  };
  for (const line_case& expected : cases) check_line(expected);
}

// Where names ignore case (Windows), ".txt" is the data file's extension in any case; elsewhere
// only as written. The habit of the system built for is the one the plain call uses.
TEST(CommandLine, ExtensionInAnyCaseWhereNamesIgnoreCase) {
  struct row {
    std::string argument;
    std::string ignoring_case;
    std::string minding_case;
  };
  for (const row& r :
       {row{"DATA.TXT", "DATA", "DATA.TXT"}, row{"data.Txt", "data", "data.Txt"},
        row{"data.txt", "data", "data"}, row{"DATA.TXT.TXT", "DATA.TXT", "DATA.TXT.TXT"},
        row{"C:\\Data\\Masses.TXT", "C:\\Data\\Masses", "C:\\Data\\Masses.TXT"},
        row{"data.tx", "data.tx", "data.tx"}, row{"ДАННЫЕ.TXT", "ДАННЫЕ", "ДАННЫЕ.TXT"}}) {
    SCOPED_TRACE(r.argument);
    const std::vector<std::string> arguments{r.argument};
    EXPECT_EQ(parse_command_line(arguments, true).base_name, r.ignoring_case);
    EXPECT_EQ(parse_command_line(arguments, false).base_name, r.minding_case);
    EXPECT_EQ(parse_command_line(arguments).base_name,
              this_system().names_ignore_case ? r.ignoring_case : r.minding_case);
  }
  const std::vector<std::string> only_extension{".TXT"};
  EXPECT_EQ(parse_command_line(only_extension, true).problem, usage_problem::empty_name);
  EXPECT_EQ(parse_command_line(only_extension, false).base_name, ".TXT");
}

}  // namespace
}  // namespace balance
