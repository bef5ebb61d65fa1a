#include "mass_data/mass_reader.h"

namespace balance {

mass_read_result read_mass_file(platform&, const std::string&, mass_buffer&) { return {}; }

}  // namespace balance
