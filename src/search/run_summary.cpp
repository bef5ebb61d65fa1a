#include "search/run_summary.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "common/fixed_mass.h"
#include "common/format.h"
#include "common/texts.h"

namespace balance {

namespace {

// The line that says how many of the solutions the report lists, when it lists fewer than all.
void append_listed(std::string& text, const search_tally& tally) {
  if (tally.listed >= 0 && tally.listed < tally.solutions) {
    format_text(text, texts::LISTED_SOLUTIONS, tally.listed);
  }
}

// The trailer: the problem statement, then the figures of this run.
std::string trailer_text(const fixed_masses& masses, int n, const search_tally& tally,
                         double elapsed) {
  std::string text;
  for (const std::string_view line :
       {std::string_view(texts::STATEMENT_1), std::string_view(texts::STATEMENT_2),
        std::string_view(texts::STATEMENT_3), std::string_view(texts::STATEMENT_4),
        std::string_view(texts::STATEMENT_5), std::string_view(texts::STATEMENT_6),
        std::string_view(texts::STATEMENT_7), std::string_view(texts::STATEMENT_8)}) {
    text.append(line);
  }
  format_text(text, texts::TRAILER_ITEM_COUNT, n);
  for (int i = 1; i <= n; ++i) {
    format_text(text, texts::ITEM_LINE, i, in_kilograms(masses[static_cast<std::size_t>(i)]));
  }
  format_text(text, texts::TRAILER_SOLUTIONS, tally.solutions);
  append_listed(text, tally);
  format_text(text, texts::TRAILER_VISITED, tally.visited, tally.combinations);
  format_text(text, texts::TRAILER_ELAPSED, elapsed);
  return text;
}

// The console summary; integers without padding, the seconds in the general number format.
void append_console_summary(std::string& console, const search_tally& tally, double elapsed) {
  console.append(texts::SUMMARY_HEADING);
  console.append(texts::SUMMARY_FOUND);
  append_wide_integer(console, tally.solutions);
  console.append(texts::SUMMARY_SOLUTIONS);
  append_listed(console, tally);
  console.append(texts::SUMMARY_VISITED);
  append_wide_integer(console, tally.visited);
  console.append(texts::SUMMARY_OF);
  append_wide_integer(console, tally.combinations);
  console.push_back('\n');
  console.append(texts::SUMMARY_ELAPSED);
  append_general(console, elapsed);
  console.push_back('\n');
}

}  // namespace

double elapsed_seconds(const search_timing& timing) {
  // Readings are in milliseconds: 1000 and 2500 give 1.5.
  return (timing.finished_ms - timing.started_ms) / 1000.0;
}

void write_run_summary(text_writer& report, const fixed_masses& masses, int n,
                       const search_tally& tally, const search_timing& timing,
                       std::string& console) {
  // The console text is appended even if the report's write fails, so the caller has to look at
  // report.ok().
  const double elapsed = elapsed_seconds(timing);
  report.write(trailer_text(masses, n, tally, elapsed));
  append_console_summary(console, tally, elapsed);
}

std::uint64_t trailer_bytes_at_most(const fixed_masses& masses, int n, const search_tally& tally) {
  // Only the running time varies; over 30 million years it would print longer than this.
  constexpr double LONGEST_ELAPSED_SECONDS = 1e15;
  const std::string text = trailer_text(masses, n, tally, LONGEST_ELAPSED_SECONDS);
  // The text has bare LF, but on disk each line ends in CR LF, so every newline costs one byte
  // more.
  return text.size() + static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace balance
