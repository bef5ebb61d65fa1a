// One whole run of the program: the console dialogue from the prompt to the final key press.
#pragma once

#include <string>

#include "common/status.h"
#include "common/types.h"
#include "platform/platform.h"
#include "search/partition_search.h"

namespace balance {

// Runs the program on sys with the given search. Returns the exit status: 0 when the run reaches
// its end, 1 when it stops on an error (after its message and the wait for a key).
int run_program(platform& sys, search_function search = search_partitions);
// Runs the program on the system it was built for.
int run_program(search_function search = search_partitions);

}  // namespace balance
