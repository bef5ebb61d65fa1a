#include "driver/left_files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "common/format.h"
#include "common/run_file.h"
#include "common/texts.h"
#include "common/types.h"
#include "mass_data/sample_generator.h"
#include "report/transcoder.h"

namespace balance {

namespace {

// The first bytes of a file that are read to tell its kind: more than the longest start compared.
constexpr std::size_t START_BYTES = 128;

// Whether text is exactly prefix and letters lower-case letters or digits.
bool is_random_name(std::string_view text, std::string_view prefix, int letters) {
  if (!text.starts_with(prefix) ||
      text.size() != prefix.size() + static_cast<std::size_t>(letters)) {
    return false;
  }
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(prefix.size()), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

// A report's possible starts in CP866: a solution block's header up to its number, and the
// trailer's first line (a report without solution blocks).
std::array<std::string, 2> report_starts() {
  const std::string_view header = texts::BLOCK_HEADER.view();
  return {std::string(header.substr(0, header.find('%'))), std::string(texts::STATEMENT_1)};
}

// text in CP1251, as the final report holds the program's texts.
std::string in_cp1251(std::string_view text) {
  std::string converted;
  for (const char c : text) {
    const short byte = CP866_TO_CP1251[static_cast<unsigned char>(c)];
    if (byte >= 0) converted.push_back(static_cast<char>(byte));
  }
  return converted;
}

// Whether start begins as expected does, as far as the shorter of them goes.
bool begins_as(std::string_view start, std::string_view expected) {
  const std::size_t compared = std::min(start.size(), expected.size());
  return start.substr(0, compared) == expected.substr(0, compared);
}

bool is_working_report_name(std::string_view name) {
  return is_random_name(name, WORKING_REPORT_PREFIX, WORKING_REPORT_RANDOM_LETTERS);
}

bool is_final_report_temporary(std::string_view name) {
  return is_random_name(name, TEMPORARY_PREFIX, FINAL_REPORT_RANDOM_LETTERS);
}

// The last part of path.
std::string_view file_name(const std::string& path) {
  const std::size_t separator = directory_part(path).size();
  return std::string_view(path).substr(separator);
}

}  // namespace

bool is_run_file_name(std::string_view name) {
  return is_working_report_name(name) || is_final_report_temporary(name) ||
         is_random_name(name, TEMPORARY_PREFIX, SAMPLE_FILE_RANDOM_LETTERS);
}

bool is_left_by_a_run(const unheld_file& file) {
  if (file.size == 0) return true;
  if (file.start.empty()) return false;
  const std::string_view name = file_name(file.path);
  if (is_working_report_name(name) || is_final_report_temporary(name)) {
    const bool final_report = is_final_report_temporary(name);
    for (const std::string& start : report_starts()) {
      if (begins_as(file.start, final_report ? in_cp1251(start) : start)) return true;
    }
    return false;
  }
  // The sample's count line, its line end as the file holds it.
  return begins_as(file.start, std::to_string(SAMPLE_COUNT) + "\r\n");
}

void report_left_files(platform& sys, const std::vector<std::string>& directories) {
  std::vector<unheld_file> found = sys.unheld_files(directories, is_run_file_name, START_BYTES);
  std::erase_if(found, [](const unheld_file& file) { return !is_left_by_a_run(file); });
  if (found.empty()) return;
  std::sort(found.begin(), found.end(),
            [](const unheld_file& a, const unheld_file& b) { return a.path < b.path; });
  sys.write_error(texts::LEFT_FILES, text_origin::own);
  byte_count total = 0;
  for (std::size_t k = 0; k < found.size(); ++k) {
    if (k > 0) sys.write_error(texts::LEFT_FILES_SEPARATOR, text_origin::own);
    sys.write_error(found[k].path, text_origin::outside);
    total += found[k].size;
  }
  std::string end(texts::LEFT_FILES_TOTAL);
  append_byte_count(end, total);
  end += texts::LEFT_FILES_END;
  sys.write_error(end, text_origin::own);
}

}  // namespace balance
