// Writes a sample data file of SAMPLE_COUNT pseudo-random masses from 1.000 to 900.000 kg, seeded
// with the calendar time, for a run whose data file does not exist.
#pragma once

#include <cstdint>
#include <string>

#include "common/status.h"
#include "platform/platform.h"

namespace balance {

inline constexpr int SAMPLE_COUNT = 30;
inline constexpr int RANDOM_MAX = 32767;

// The linear congruential generator of the sample masses. Holds 1 until seeded.
struct random_generator {
  std::uint32_t state = 1;
};

void seed_random(random_generator& generator, std::uint32_t seed);
// Advances the state and returns the next draw, from 0 to RANDOM_MAX.
int next_random(random_generator& generator);
// The sample mass in kilograms for draw r: 1.0 + r * 899.0 / 32767.0 in double precision.
double sample_mass(int r);

// The text of a sample data file for this seed, with '\n' line ends.
std::string sample_file_text(std::uint32_t seed);

// Seeds the generator with the calendar time (its low 32 bits) and writes the sample data file at
// path: complete under a temporary name beside it, then moved to path only if that name is still
// free. When another run has taken the name meanwhile, its file stays and is the one to read.
// Fails with cannot_create, cannot_write or cannot_close naming path; a failed sample leaves
// nothing behind, under path or any other name.
status write_sample_file(platform& sys, const std::string& path);

}  // namespace balance
