#include "mass_data/sample_generator.h"

namespace balance {

void seed_random(random_generator&, std::uint32_t) {}
int next_random(random_generator&) { return 0; }
double sample_mass(int) { return 0.0; }
std::string sample_file_text(std::uint32_t) { return {}; }
status write_sample_file(platform&, const std::string&) { return status::success(); }

}  // namespace balance
