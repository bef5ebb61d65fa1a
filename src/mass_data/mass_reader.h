// Reads a data file: the declared count of weights, then the mass of each in kilograms, as
// numbers separated by white space, in the classic locale whatever the process locale is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/status.h"
#include "common/types.h"
#include "platform/platform.h"

namespace balance {

enum class mass_read_outcome {
  masses_read,   // count masses are in the buffer (count >= 1)
  file_missing,  // the data file does not exist; count is 0, error is the cannot_open failure to
                 // report where the file must exist
  failed,        // error says why: cannot_open, not_regular_file, dangling_link, cannot_read,
                 // not_plain_text, no_masses or too_many_declared (error.number: the
                 // declared count, INT64_MAX for any count past that)
};

// Why the effective count falls short of the declared count.
enum class list_end {
  complete,     // it does not: every declared mass is used
  zero_mass,    // mass count + 1 is zero
  end_of_text,  // the text ended where mass count + 1 should stand
  unreadable,   // mass count + 1 is no number; line and text say where it stands
};

// The text of an unreadable mass keeps at most this many bytes.
inline constexpr std::size_t STOP_TEXT_LIMIT = 20;

struct list_stop {
  list_end end = list_end::complete;
  std::int64_t line = 0;  // unreadable: the line, from 1, where the mass starts
  std::string text = {};  // unreadable: its bytes from there to the end of that line, as stored (no
                          // line end), at most STOP_TEXT_LIMIT of them
};

struct mass_read_result {
  mass_read_outcome outcome = mass_read_outcome::failed;
  int count = 0;  // the effective count
  status error;
  int declared = 0;     // masses_read: the declared count
  list_stop stop = {};  // masses_read: why count < declared
};

// Reads the data file at path into masses. Slots 0 to the declared count are set to 0.0 first;
// slot k then gets mass k when it can be read; a number too large for a double reads as an
// infinity of its sign, which the range check of the masses refuses. The effective count is the
// number of slots from 1 on before the first zero slot, at most the declared count; stop says why
// it is less. Slots above the declared count are never touched; a declared count above
// MASS_CAPACITY is refused before anything is stored.
// A declared count is read whatever its length: any count above MASS_CAPACITY is refused as such,
// and one below 1 (or with a minus sign) yields no masses. Lines are counted in 64 bits.
// A UTF-8 byte-order mark before the count is skipped. A file that begins with a UTF-16
// byte-order mark, or whose count or first mass ends at a NUL byte (or meets one where it should
// start), is not plain text: not_plain_text.
mass_read_result read_mass_file(platform& sys, const std::string& path, mass_buffer& masses);

// Where the reader's counters start. Tests start them near their limits instead of writing files
// of billions of lines.
struct reader_start {
  std::int64_t line = 1;  // the number of the file's first line
};

// read_mass_file with its counters starting at start.
mass_read_result read_mass_file(platform& sys, const std::string& path, mass_buffer& masses,
                                const reader_start& start);

}  // namespace balance
