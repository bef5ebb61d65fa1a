/*
 * Turns the arguments into one command_line in two passes. The first looks only for a request for
 * help or the version, and the second reads options and the name from left to right, stopping at
 * the first usage error. Both passes stop treating arguments as options at "--", and the helpers
 * hold no state between calls.
 */
#include "driver/command_line.h"

#include <charconv>
#include <string_view>

#include "platform/platform.h"

namespace balance {

namespace {

constexpr std::string_view END_OF_OPTIONS = "--";
constexpr std::string_view LIMIT_OPTION = "--limit";
constexpr std::string_view LIMIT_OPTION_WITH_VALUE = "--limit=";
constexpr std::string_view DATA_EXTENSION = ".txt";

// A lone "-" and an empty argument are not options, so both are read as names; the empty one then
// ends as empty_name.
bool is_option(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

// --help and --version are looked for first: either, wherever it stands before "--", is all
// that is done, even on a line that is wrong otherwise.
std::optional<command_action> information_asked(std::span<const std::string> arguments) {
  for (const std::string& argument : arguments) {
    if (argument == END_OF_OPTIONS) break;
    if (argument == "-h" || argument == "--help") return command_action::help;
    if (argument == "--version") return command_action::version;
  }
  return std::nullopt;
}

// Starts from a fresh command_line, so a name or switches read before the error are not passed on.
command_line usage_error(usage_problem problem, std::string argument) {
  command_line line;
  line.action = command_action::usage_error;
  line.problem = problem;
  line.argument = std::move(argument);
  return line;
}

// The limit that text gives: decimal digits only (no sign, no point, no spaces), at most
// REPORT_LIMIT_MAX; none for anything else.
std::optional<std::int64_t> limit_of(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // std::from_chars would accept a leading minus sign, so "-1" has to be turned away here.
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // With digits alone, what can still fail is the range: 9223372036854775808 is one too large and
  // gives none, while "007" gives 7.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Only text is folded, so suffix must be in lower case. Only A to Z are folded; other bytes, such
// as those of UTF-8 letters, must match exactly.
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text.remove_prefix(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const char c =
        text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != suffix[i]) return false;
  }
  return true;
}

// The base name an argument names: "data" and "data.txt" both name data.txt.
std::string base_name_of(std::string_view argument, bool names_ignore_case) {
  const bool extension = names_ignore_case ? ends_with_ignoring_case(argument, DATA_EXTENSION)
                                           : argument.ends_with(DATA_EXTENSION);
  // Taken off once: "data.txt.txt" becomes "data.txt", and ".txt" becomes empty, which the caller
  // refuses.
  if (extension) argument.remove_suffix(DATA_EXTENSION.size());
  return std::string(argument);
}

}  // namespace

command_line parse_command_line(std::span<const std::string> arguments, bool names_ignore_case) {
  if (const std::optional<command_action> asked = information_asked(arguments)) {
    command_line line;
    line.action = *asked;
    return line;
  }
  command_line line;
  bool options_ended = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    // Only the first "--" is a marker; after it, another "--" is a name.
    if (!options_ended && argument == END_OF_OPTIONS) {
      options_ended = true;
    } else if (!options_ended && is_option(argument)) {
      if (argument == "--sample") {
        line.sample = true;
      } else if (argument == "--no-wait") {
        line.wait = false;
      } else if (argument == LIMIT_OPTION || argument.starts_with(LIMIT_OPTION_WITH_VALUE)) {
        // The number stands after "=", or is the next argument, whatever it is.
        std::optional<std::string> value;
        if (argument != LIMIT_OPTION) {
          value = argument.substr(LIMIT_OPTION_WITH_VALUE.size());
        } else if (at + 1 < arguments.size()) {
          // Moving at past the number keeps the loop from reading it again as a name or an option.
          value = arguments[++at];
        }
        // "--limit=" counts as missing, but an empty next argument goes on to limit_of and is a
        // bad limit.
        if (!value || (argument != LIMIT_OPTION && value->empty())) {
          return usage_error(usage_problem::missing_limit, {});
        }
        line.limit = limit_of(*value);
        if (!line.limit) return usage_error(usage_problem::bad_limit, *value);
      } else {
        return usage_error(usage_problem::unknown_option, argument);
      }
    } else if (line.base_name) {
      // Refused even when it repeats the first name.
      return usage_error(usage_problem::second_name, argument);
    } else if (std::string base = base_name_of(argument, names_ignore_case); base.empty()) {
      return usage_error(usage_problem::empty_name, argument);
    } else {
      line.base_name = std::move(base);
    }
  }
  return line;
}

command_line parse_command_line(std::span<const std::string> arguments) {
  return parse_command_line(arguments, this_system().names_ignore_case);
}

}  // namespace balance
