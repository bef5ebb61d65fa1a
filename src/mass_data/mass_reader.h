// Reads a data file: the declared count of weights, then the mass of each in kilograms, as
// numbers separated by white space, in the classic locale whatever the process locale is.
#pragma once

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
                 // no_masses or too_many_declared
};

struct mass_read_result {
  mass_read_outcome outcome = mass_read_outcome::failed;
  int count = 0;  // the effective count
  status error;
};

// Reads the data file at path into masses. Slots 0 to the declared count are set to 0.0 first;
// slot k then gets mass k when it can be read. The effective count is the number of slots from 1
// on before the first zero slot, at most the declared count. Slots above the declared count are
// never touched; a declared count above MASS_CAPACITY is refused before anything is stored.
mass_read_result read_mass_file(platform& sys, const std::string& path, mass_buffer& masses);

}  // namespace balance
