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

// The mass in units of 0.0001 kg: trunc(mass * 1000.0) computed in double precision, times 10.
// REQUIRES: |mass| < MASS_MAGNITUDE_LIMIT.
fixed_mass to_fixed_mass(double mass);

// Converts masses 1..n into fixed (resized to n + 1; slot 0 is 0). Fails with mass_out_of_range,
// naming the first weight whose mass is not finite or not below MASS_MAGNITUDE_LIMIT in magnitude.
status convert_masses(const mass_buffer& masses, int n, fixed_masses& fixed);

}  // namespace balance
