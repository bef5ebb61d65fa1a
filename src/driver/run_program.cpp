#include "driver/run_program.h"

namespace balance {

int run_program(platform&) { return 0; }
int run_program() { return run_program(system_platform()); }
fixed_mass to_fixed_mass(double) { return 0; }
status convert_masses(const mass_buffer&, int, fixed_masses&) { return status::success(); }

}  // namespace balance
