// The result of a stage that can fail. Lower layers return a status and never print; the driver
// turns a failure into the message the user sees and the exit status.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "common/types.h"
#include "platform/platform.h"

namespace balance {

enum class failure_kind {
  none,
  cannot_open,        // an existing file could not be opened for reading: path, reason
  not_regular_file,   // the data file is a directory, a pipe or a device: path
  cannot_read,        // a read failed: path, reason
  cannot_create,      // a file could not be created or opened for appending: path, reason
  cannot_write,       // a write failed: path, reason
  cannot_close,       // closing a written file failed: path, reason
  not_plain_text,     // the data file is UTF-16 or binary, not plain text: path
  no_masses,          // the data file yields no masses: path
  too_many_declared,  // the data file declares more masses than a mass_buffer holds: path
  span_too_wide,      // more items than the search takes for masses of so wide a span:
                      // number = the span, items
  mass_out_of_range,  // a mass too large in magnitude or not finite: number = its weight number
  not_enough_space,   // the reports would not fit the disk: solutions, bytes_needed,
                      // bytes_free, parts = the two parts' masses of the best division
  dangling_link,      // the data file's name is a link to a file that does not exist: path
  out_of_memory,      // an allocation failed: memory = what for, bytes_needed = its size (0 when
                      // unknown)
};

// What the memory was for when an allocation failed: the stage of the run.
enum class memory_use { run, reading, search, conversion };

struct status {
  failure_kind kind = failure_kind::none;
  std::string path;         // the file concerned, when there is one
  failure_reason reason;    // the system's reason, when there is one
  std::int64_t number = 0;  // a count or weight number, when there is one
  byte_count bytes_needed = 0;
  std::uint64_t bytes_free = 0;
  memory_use memory = memory_use::run;
  wide_number solutions = 0;     // a count of solutions, when there is one
  fixed_mass parts[2] = {0, 0};  // the masses of a division's two parts, when there is one
  int items = 0;                 // a number of items, when there is one

  bool ok() const { return kind == failure_kind::none; }

  static status success() { return {}; }
  static status file_failure(failure_kind kind, std::string path, failure_reason reason) {
    return {kind, std::move(path), std::move(reason)};
  }
  static status count_failure(failure_kind kind, std::int64_t number, std::string path = {}) {
    return {kind, std::move(path), {}, number};
  }
  static status space_failure(wide_number solutions, byte_count needed, std::uint64_t free,
                              fixed_mass first_part = 0, fixed_mass second_part = 0) {
    status failure{failure_kind::not_enough_space, {}, {}, 0, needed, free};
    failure.solutions = solutions;
    failure.parts[0] = first_part;
    failure.parts[1] = second_part;
    return failure;
  }
  static status span_failure(std::int64_t span, int items) {
    status failure{failure_kind::span_too_wide, {}, {}, span};
    failure.items = items;
    return failure;
  }
  static status memory_failure(memory_use use, std::uint64_t bytes) {
    return {failure_kind::out_of_memory, {}, {}, 0, bytes, 0, use};
  }
};

}  // namespace balance
