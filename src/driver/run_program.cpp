#include "driver/run_program.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "common/fixed_mass.h"
#include "common/format.h"
#include "common/run_file.h"
#include "common/text_file.h"
#include "common/texts.h"
#include "driver/left_files.h"
#include "driver/progress_line.h"
#include "driver/search_threads.h"
#include "mass_data/mass_reader.h"
#include "mass_data/sample_generator.h"
#include "platform/allocation_failure.h"
#include "report/transcoder.h"
#include "search/subset_table.h"

namespace balance {

namespace {

// "balance 1.0.0": the project's version, given by the build.
constexpr std::string_view VERSION_LINE = "balance " BALANCE_VERSION "\n";

// The two file names of a run, built from the typed base name. Strings, so names of any length
// work; names of up to 21 bytes are exactly the fixed-size names of the original dialogue.
struct run_names {
  std::string data_file;
  std::string final_report;
};

run_names make_names(const std::string& base_name) {
  return {base_name + ".txt", base_name + "allbin.txt"};
}

// The console as the dialogue uses it: standard output, and for a run on a name given (a script's)
// standard error for its warnings and for the messages of a run that failed, so that a script
// tells them from its results. Remembers whether the last text on each ended its line, so that a
// message never runs on from an unfinished line.
class dialogue {
 public:
  dialogue(platform& sys, bool messages_to_error)
      : sys_(sys), messages_to_error_(messages_to_error) {}

  // The program's own text.
  void write(std::string_view text) { put(text, text_origin::own); }
  // Bytes from outside: a name, a path, the system's reason.
  void write_outside(std::string_view bytes) { put(bytes, text_origin::outside); }
  // A name from outside between two pieces of own text.
  void write_named(std::string_view lead, std::string_view name, std::string_view end) {
    write(lead);
    write_outside(name);
    write(end);
  }
  // The system's reason of a failure, in the program's own words where it has them.
  void write_reason(const failure_reason& reason) {
    const std::string_view own = texts::own_reason_words(reason.error_number);
    if (own.empty()) {
      write_outside(reason.words);
    } else {
      write(own);
    }
  }
  void start_line() {
    if (!at_line_start_[current_]) write("\n");
  }
  // What follows is a warning or a failure's message: on standard error for a script's run,
  // starting a line of its own on both streams.
  void begin_message() {
    start_line();
    if (messages_to_error_) {
      current_ = TO_ERROR;
      start_line();
    }
  }
  // What follows is the run's output again.
  void end_message() { current_ = TO_OUTPUT; }

 private:
  static constexpr int TO_OUTPUT = 0;
  static constexpr int TO_ERROR = 1;

  void put(std::string_view bytes, text_origin origin) {
    if (bytes.empty()) return;
    if (current_ == TO_OUTPUT) {
      sys_.write_console(bytes, origin);
    } else {
      sys_.write_error(bytes, origin);
    }
    at_line_start_[current_] = bytes.back() == '\n';
  }

  platform& sys_;
  bool messages_to_error_;
  int current_ = TO_OUTPUT;
  bool at_line_start_[2] = {true, true};  // the user ended the typed base name with Enter
};

void report_missing_data_file(dialogue& console, const std::string& path) {
  console.write_named(texts::NO_DATA_FILE, path, texts::FILE_WILL_BE_CREATED);
}

// Runs stage, whose result is a status or begins with one; memory that runs out in it makes that
// result the failure of a stage that needed memory for use, with the size that was asked.
template <typename Stage>
auto within_memory(memory_use use, Stage&& stage) -> decltype(stage()) {
  try {
    return stage();
  } catch (const std::bad_alloc&) {
    return {status::memory_failure(use, last_failed_allocation())};
  }
}

// The bytes of a data file as a message shows them: printable ASCII as it is, '?' for any other
// byte, so that no byte of the file can act on the terminal or be misread in another encoding.
std::string printable_ascii(std::string_view bytes) {
  std::string shown(bytes);
  for (char& c : shown) {
    if (c < ' ' || c > '~') c = '?';
  }
  return shown;
}

// Tells, in one line, that fewer masses are used than the data file declares, and why; a data
// file read whole gets no line.
void report_short_list(dialogue& console, const mass_read_result& read) {
  if (read.stop.end == list_end::complete) return;
  std::string text;
  format_text(text, texts::SHORT_LIST_USED, read.count, read.declared);
  switch (read.stop.end) {
    case list_end::complete:
      break;
    case list_end::zero_mass:
      text += texts::SHORT_LIST_ZERO_MASS;
      break;
    case list_end::end_of_text:
      text += texts::SHORT_LIST_FILE_ENDED;
      break;
    case list_end::unreadable:
      format_text(text, texts::SHORT_LIST_STOPPED_AT, read.stop.line);
      text += printable_ascii(read.stop.text);
      text += texts::SHORT_LIST_STOPPED_AT_END;
      break;
  }
  console.begin_message();
  console.write(text);
  console.end_message();
}

// Reads the masses; when the data file does not exist, writes a sample data file under its name
// and reads that, where the sample is allowed (else the missing file is the failure to open it).
// A sample that is gone again before it is read (removed by someone else) is a failure to open it:
// a run never goes on without masses. A data file of the user's whose list ends early is
// reported; the sample's never is.
status obtain_masses(platform& sys, dialogue& console, const std::string& path, bool sample_allowed,
                     mass_buffer& masses, int& n) {
  n = 0;
  mass_read_result read = read_mass_file(sys, path, masses);
  const bool sample = read.outcome == mass_read_outcome::file_missing;
  if (sample && !sample_allowed) return read.error;
  if (sample) {
    report_missing_data_file(console, path);
    if (status written = write_sample_file(sys, path); !written.ok()) return written;
    read = read_mass_file(sys, path, masses);
  }
  if (read.outcome != mass_read_outcome::masses_read) return read.error;
  if (!sample) report_short_list(console, read);
  n = read.count;
  return status::success();
}

// The two reports of a run: files of its own, made before the search so that a directory that
// cannot hold them, or a final report name that the file system cannot hold, is refused before
// any work. Whatever the run does not keep goes with them on every way out.
struct run_reports {
  run_file final_report;  // under a temporary name beside the final report's name
  run_file working;       // the working report, in the current directory or beside the final one
};

// How a run that stopped left its results.
enum class results_left {
  none,  // there were none yet
  lost,  // the search failed: its unfinished working report is removed
  kept,  // finished, but the final report failed: kept in kept_in
  // finished, but the final report failed, and the working report's directory was renamed or
  // removed meanwhile: the results are out of reach and removed with the run's files
  out_of_reach,
};

struct run_outcome {
  status result;
  results_left results = results_left::none;
  std::string kept_in = {};
};

// The working report goes in the current directory, or, when that refuses it (no permission, a
// read-only medium: a program started in a folder the user may not write) or is gone (removed
// while the shell stayed in it), beside the final report, where the run has just made a file.
io_result create_working_report(platform& sys, const run_names& names, run_file& working) {
  io_result created = working.create(sys, "", WORKING_REPORT_PREFIX, WORKING_REPORT_RANDOM_LETTERS);
  const std::string beside = directory_part(names.final_report);
  // A new name is missing only when its directory is.
  const bool elsewhere = created.cause == io_cause::denied || created.cause == io_cause::missing;
  if (created.ok || !elsewhere || beside.empty()) return created;
  return working.create(sys, beside, WORKING_REPORT_PREFIX, WORKING_REPORT_RANDOM_LETTERS);
}

status create_reports(platform& sys, const run_names& names, run_reports& reports) {
  if (io_result checked = sys.check_new_name(names.final_report); !checked.ok) {
    return status::file_failure(failure_kind::cannot_create, names.final_report, checked.reason);
  }
  if (io_result created = reports.final_report.create(
          sys, directory_part(names.final_report), TEMPORARY_PREFIX, FINAL_REPORT_RANDOM_LETTERS);
      !created.ok) {
    return status::file_failure(failure_kind::cannot_create, names.final_report, created.reason);
  }
  if (io_result created = create_working_report(sys, names, reports.working); !created.ok) {
    return status::file_failure(failure_kind::cannot_create, reports.working.path(),
                                created.reason);
  }
  return status::success();
}

// Lets the search write only when the disk holds both reports at once: the final report has as
// many bytes as the working report, since the program's texts convert byte for byte. Where the
// free space cannot be learnt the writes will tell.
status check_space(platform& sys, const run_reports& reports, const report_size& size) {
  const byte_count bytes = size.working_bytes;
  const space_result working = sys.free_space(reports.working.path());
  const space_result final_report = sys.free_space(reports.final_report.path());
  if (!working.error.ok || !final_report.error.ok) return status::success();
  const auto refusal = [&](byte_count needed, std::uint64_t free) {
    return status::space_failure(size.solutions, needed, free, size.parts.below, size.parts.above);
  };
  if (working.volume == final_report.volume) {
    if (2 * bytes > working.free_bytes) return refusal(2 * bytes, working.free_bytes);
    return status::success();
  }
  for (const space_result* space : {&working, &final_report}) {
    if (bytes > space->free_bytes) return refusal(bytes, space->free_bytes);
  }
  return status::success();
}

// The solution blocks a search of this size writes, for its progress; a count past what the
// progress can show never fits a disk anyway.
std::int64_t blocks_to_write(const report_size& size) {
  const wide_number blocks = size.listed < 0 ? size.solutions : size.listed;
  return blocks > REPORT_LIMIT_MAX ? REPORT_LIMIT_MAX : static_cast<std::int64_t>(blocks);
}

// The bytes that writing a working report of working_bytes and converting it take together; held
// at the largest figure for a report that no disk could hold anyway.
std::uint64_t run_bytes(byte_count working_bytes) {
  constexpr auto LARGEST = static_cast<byte_count>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::uint64_t>(std::min(2 * working_bytes, LARGEST));
}

// Runs the search into the working report, with at most limit solution blocks when there is one,
// giving its console summary and the report's size; a failure after the size was approved has
// left the report unfinished.
run_outcome run_search(platform& sys, search_function search, const fixed_masses& fixed, int n,
                       std::optional<std::int64_t> limit, run_reports& reports,
                       converting_file& working, const run_tuning& tuning,
                       std::string& console_summary, std::uint64_t& working_bytes) {
  text_writer report(working);
  bool approved = false;
  // The count's progress (from the search's first word of it) until the search asks for
  // approval, then the writing's; erased when it goes, before any console output.
  constexpr std::int64_t THOUSANDTHS = 1000;
  std::optional<progress_meter> progress;
  bool counting = true;
  search_output out{report,
                    reports.working.path(),
                    [&](const report_size& size) {
                      counting = false;
                      progress.reset();
                      status checked = check_space(sys, reports, size);
                      approved = checked.ok();
                      if (approved && size.working_bytes >= RESERVE_ROOM_BYTES) {
                        reports.working.file().reserve(size.working_bytes);
                        reports.final_report.file().reserve(size.working_bytes);
                      }
                      if (approved && size.working_bytes >= tuning.convert_alongside_bytes) {
                        working.start(reports.final_report.file());
                      }
                      // The bytes of the rest of the run: the working report's, written, and
                      // as many again, converted.
                      if (approved) {
                        progress.emplace(sys, progress_stage::writing, blocks_to_write(size),
                                         run_bytes(size.working_bytes));
                      }
                      return checked;
                    },
                    {},
                    [&](std::int64_t written) {
                      // Converted alongside, the final report's bytes go with the working one's.
                      const std::uint64_t bytes = report.bytes_taken();
                      if (progress)
                        progress->update(written, working.started() ? 2 * bytes : bytes);
                    },
                    {search_thread_count(), COLLECT_LIMIT,
                     [&](double share) {
                       if (!counting) return;
                       if (!progress) progress.emplace(sys, progress_stage::searching, THOUSANDTHS);
                       progress->update(static_cast<std::int64_t>(share * THOUSANDTHS), 0);
                     }},
                    limit};
  status searched = within_memory(memory_use::search, [&] { return search(sys, fixed, n, out); });
  progress.reset();
  if (!searched.ok()) {
    return {std::move(searched), approved ? results_left::lost : results_left::none, {}};
  }
  console_summary = std::move(out.console);
  working_bytes = report.bytes_taken();
  return {};
}

// Converts the finished working report into the final report's temporary file and closes it.
status convert_working_report(platform& sys, run_reports& reports, const run_names& names,
                              std::uint64_t working_bytes) {
  raw_file& working = reports.working.file();
  if (io_result rewound = working.rewind(); !rewound.ok) {
    return status::file_failure(failure_kind::cannot_read, reports.working.path(), rewound.reason);
  }
  progress_meter progress(sys, progress_stage::converting, static_cast<std::int64_t>(working_bytes),
                          working_bytes);
  metered_file final_report(reports.final_report.file(), progress);
  text_writer writer(final_report);
  if (status copied = transcode_report(working, reports.working.path(), writer); !copied.ok()) {
    return copied;
  }
  return finish_written_file(writer, reports.final_report, names.final_report);
}

// Waits for the conversion that went alongside the writing and closes the final report's file.
status finish_converted_report(run_reports& reports, const run_names& names,
                               converting_file& converted) {
  if (io_result written = converted.finish(); !written.ok) {
    return status::file_failure(failure_kind::cannot_write, names.final_report, written.reason);
  }
  if (io_result closed = reports.final_report.close(); !closed.ok) {
    return status::file_failure(failure_kind::cannot_close, names.final_report, closed.reason);
  }
  return status::success();
}

// Makes the final report from the finished working report, unless it was converted alongside
// the writing, into its temporary file, which replaces whatever has the final report's name only
// once it is complete and closed.
status make_final_report(platform& sys, run_reports& reports, const run_names& names,
                         std::uint64_t working_bytes, converting_file& working) {
  if (status made = working.started() ? finish_converted_report(reports, names, working)
                                      : convert_working_report(sys, reports, names, working_bytes);
      !made.ok()) {
    return made;
  }
  // The name was checked before any work; since then the report may have become read-only or
  // been replaced by a directory, which the replace must not take. The results are kept then.
  if (io_result checked = sys.check_new_name(names.final_report); !checked.ok) {
    return status::file_failure(failure_kind::cannot_create, names.final_report, checked.reason);
  }
  if (io_result moved = reports.final_report.move_to(names.final_report, true); !moved.ok) {
    return status::file_failure(failure_kind::cannot_create, names.final_report, moved.reason);
  }
  return status::success();
}

// Keeps finished results that the final report could not take: under KEPT_RESULTS_NAME beside
// the working report when that name is free, else under the working report's own name. Returns
// the name, or nothing when the working report's directory was renamed or removed meanwhile, so
// that no name leads to the results: they are removed with the run's other files.
std::optional<std::string> keep_results(run_file& working) {
  const std::string kept = directory_part(working.path()) + KEPT_RESULTS_NAME;
  if (working.move_to(kept, false).ok) return kept;
  if (!working.keep().ok) return std::nullopt;
  return working.path();
}

// Everything between the typed name and the final message: reports, masses, search, summary.
run_outcome run_stages(platform& sys, search_function search, const run_tuning& tuning,
                       dialogue& console, const run_names& names, bool sample_allowed,
                       std::optional<std::int64_t> limit) {
  run_reports reports;
  if (status created = create_reports(sys, names, reports); !created.ok()) return {created};
  report_left_files(
      sys, {directory_part(reports.working.path()), directory_part(reports.final_report.path())});
  mass_buffer masses{};
  int n = 0;
  if (status obtained = within_memory(
          memory_use::reading,
          [&] { return obtain_masses(sys, console, names.data_file, sample_allowed, masses, n); });
      !obtained.ok()) {
    return {obtained};
  }
  fixed_masses fixed;
  if (status converted = convert_masses(masses, n, fixed); !converted.ok()) return {converted};
  std::string summary;
  std::uint64_t working_bytes = 0;
  converting_file working(reports.working.file());
  if (run_outcome searched = run_search(sys, search, fixed, n, limit, reports, working, tuning,
                                        summary, working_bytes);
      !searched.result.ok()) {
    return searched;
  }
  console.write(summary);
  if (status made = within_memory(
          memory_use::conversion,
          [&] { return make_final_report(sys, reports, names, working_bytes, working); });
      !made.ok()) {
    std::optional<std::string> kept = keep_results(reports.working);
    if (!kept) return {made, results_left::out_of_reach};
    return {made, results_left::kept, std::move(*kept)};
  }
  return {};  // the working report goes with reports
}

// "Недостаточно памяти для <what>: не удалось выделить <bytes> байт."
void report_memory_failure(dialogue& console, const status& failure) {
  std::string text(texts::ERROR_NO_MEMORY);
  switch (failure.memory) {
    case memory_use::run:
      text += texts::MEMORY_FOR_RUN;
      break;
    case memory_use::reading:
      text += texts::MEMORY_FOR_READING;
      break;
    case memory_use::search:
      text += texts::MEMORY_FOR_SEARCH;
      break;
    case memory_use::conversion:
      text += texts::MEMORY_FOR_CONVERSION;
      break;
  }
  if (failure.bytes_needed == 0) {
    text += texts::ERROR_END;
  } else {
    text += texts::ERROR_NO_MEMORY_BYTES;
    append_byte_count(text, failure.bytes_needed);
    text += texts::ERROR_NO_MEMORY_END;
  }
  console.write(text);
}

// The message of a run that stopped on failure.
void report_failure(dialogue& console, const status& failure) {
  const auto file_failure = [&](std::string_view lead) {
    console.write_named(lead, failure.path, texts::ERROR_REASON);
    console.write_reason(failure.reason);
    console.write(texts::ERROR_END);
  };
  const auto with_number = [&](std::string_view lead, std::int64_t number) {
    std::string text(lead);
    append_integer(text, number);
    console.write(text);
  };
  const auto with_bytes = [&](std::string_view lead, byte_count bytes) {
    std::string text(lead);
    append_byte_count(text, bytes);
    console.write(text);
  };
  switch (failure.kind) {
    case failure_kind::none:
      break;
    case failure_kind::cannot_open:
      file_failure(texts::ERROR_CANNOT_OPEN);
      break;
    case failure_kind::not_regular_file:
      console.write_named(texts::ERROR_NOT_REGULAR, failure.path, texts::ERROR_NOT_REGULAR_END);
      break;
    case failure_kind::dangling_link:
      console.write_named(texts::ERROR_NOT_REGULAR, failure.path, texts::ERROR_DANGLING_LINK_END);
      break;
    case failure_kind::out_of_memory:
      report_memory_failure(console, failure);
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
    case failure_kind::not_plain_text:
      console.write_named(texts::ERROR_NOT_PLAIN_TEXT, failure.path,
                          texts::ERROR_NOT_PLAIN_TEXT_END);
      break;
    case failure_kind::no_masses:
      console.write_named(texts::ERROR_NO_MASSES, failure.path, "\n");
      break;
    case failure_kind::too_many_declared:
      console.write_named(texts::ERROR_TOO_MANY_DECLARED, failure.path, "\n");
      break;
    case failure_kind::span_too_wide: {
      std::string text;
      format_text(text, texts::ERROR_SPAN_TOO_WIDE, failure.items,
                  static_cast<std::int64_t>(TABLE_SPAN_LIMIT), failure.number);
      console.write(text);
      break;
    }
    case failure_kind::mass_out_of_range:
      with_number(texts::ERROR_MASS_OUT_OF_RANGE, failure.number);
      console.write(texts::ERROR_END);
      break;
    case failure_kind::not_enough_space: {
      std::string text(texts::ERROR_SPACE_SOLUTIONS);
      append_wide_integer(text, failure.solutions);
      console.write(text);
      with_bytes(texts::ERROR_SPACE_NEEDED, failure.bytes_needed);
      with_bytes(texts::ERROR_SPACE_FREE, failure.bytes_free);
      console.write(texts::ERROR_SPACE_END);
      text.clear();
      format_text(text, texts::ERROR_SPACE_BEST, in_kilograms(failure.parts[0]),
                  in_kilograms(failure.parts[1]));
      console.write(text);
      break;
    }
  }
}

// What became of the results of a run that stopped.
void report_results(dialogue& console, const run_outcome& outcome) {
  switch (outcome.results) {
    case results_left::none:
      break;
    case results_left::lost:
      console.write(texts::RESULTS_LOST);
      break;
    case results_left::kept:
      console.write_named(texts::RESULTS_KEPT, outcome.kept_in, texts::RESULTS_KEPT_END);
      break;
    case results_left::out_of_reach:
      console.write(texts::RESULTS_OUT_OF_REACH);
      break;
  }
}

// Runs every stage on the name given, or the one typed at the prompt; memory that runs out outside
// the stages that say what it was for (the name, the console) is memory for the run. A missing data
// file gets the sample in the dialogue, and with a name only where the line asks for it.
run_outcome run_on_name(platform& sys, search_function search, const run_tuning& tuning,
                        dialogue& console, const command_line& line, run_names& names) {
  return within_memory(memory_use::run, [&] {
    if (line.base_name) {
      names = make_names(*line.base_name);
    } else {
      const typed_name typed = sys.read_name();
      if (typed.rest_ignored) console.write(texts::NAME_IS_ONE_WORD);
      names = make_names(typed.word);
    }
    return run_stages(sys, search, tuning, console, names, !line.base_name || line.sample,
                      line.limit);
  });
}

// The one line on standard error for a command line that is wrong.
void report_usage_error(platform& sys, const command_line& line) {
  const auto with_argument = [&](std::string_view lead, std::string_view end) {
    sys.write_error(lead, text_origin::own);
    sys.write_error(line.argument, text_origin::outside);
    sys.write_error(end, text_origin::own);
  };
  switch (line.problem) {
    case usage_problem::none:
      break;
    case usage_problem::unknown_option:
      with_argument(texts::USAGE_UNKNOWN_OPTION, texts::USAGE_UNKNOWN_OPTION_END);
      break;
    case usage_problem::empty_name:
      sys.write_error(texts::USAGE_EMPTY_NAME, text_origin::own);
      break;
    case usage_problem::second_name:
      with_argument(texts::USAGE_SECOND_NAME, texts::USAGE_SECOND_NAME_END);
      break;
    case usage_problem::missing_limit:
      sys.write_error(texts::USAGE_MISSING_LIMIT, text_origin::own);
      break;
    case usage_problem::bad_limit:
      with_argument(texts::USAGE_BAD_LIMIT, texts::USAGE_BAD_LIMIT_END);
      break;
  }
  sys.write_error(texts::USAGE_SEE_HELP, text_origin::own);
}

// A run of the search. The dialogue asks for the name and waits for a key at the end; a run on a
// name given asks nothing and never waits, for scripts, and ends its last line.
int run_search_program(platform& sys, const command_line& line, search_function search,
                       const run_tuning& tuning) {
  const bool dialogue_run = !line.base_name;
  if (dialogue_run) sys.write_console(texts::PROMPT, text_origin::own);
  dialogue console(sys, !dialogue_run);
  run_names names;
  const run_outcome outcome = run_on_name(sys, search, tuning, console, line, names);
  if (!outcome.result.ok()) {
    console.begin_message();
    report_failure(console, outcome.result);
    report_results(console, outcome);
    console.end_message();
  } else {
    console.write_named(texts::FINAL_MESSAGE, names.final_report, {});
  }
  if (!dialogue_run) {
    console.start_line();
  } else if (line.wait) {
    sys.wait_for_key();
  }
  return outcome.result.ok() ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace

int run_program(platform& sys, const command_line& line, search_function search,
                const run_tuning& tuning) {
  switch (line.action) {
    case command_action::help:
      sys.write_console(texts::USAGE, text_origin::own);
      sys.write_console(this_system().manual_page
                            ? std::string_view(texts::USAGE_IN_ENGLISH_MANUAL)
                            : std::string_view(texts::USAGE_IN_ENGLISH_README),
                        text_origin::own);
      return EXIT_DONE;
    case command_action::version:
      sys.write_console(VERSION_LINE, text_origin::own);
      return EXIT_DONE;
    case command_action::usage_error:
      report_usage_error(sys, line);
      return EXIT_USAGE;
    case command_action::run:
      break;
  }
  return run_search_program(sys, line, search, tuning);
}

int run_program(platform& sys, search_function search) {
  return run_program(sys, command_line{}, search);
}

int run_program(std::span<const std::string> arguments, search_function search) {
  if (!open_standard_streams()) return EXIT_FAILED;
  return run_program(system_platform(), parse_command_line(arguments), search);
}

}  // namespace balance
