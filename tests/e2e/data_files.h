// Data files, console texts and reports that the end-to-end tests share, as the bytes the program
// reads and writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "support/golden.h"
#include "support/worked_example.h"

namespace balance::testing {

// The console's bytes for UTF-8 text: CP866, each '\n' as CR LF.
inline std::string console_text(std::string_view utf8) { return with_crlf(to_cp866(utf8)); }

// The final report of the worked example, elapsed time masked.
inline std::string example_report() {
  return mask_elapsed(
      with_crlf(to_cp1251(std::string(EXAMPLE_BLOCKS) + std::string(EXAMPLE_TRAILER))));
}

// A data file of count masses of 1 kg: C(count, count / 2) solution blocks.
inline std::string equal_masses(int count) {
  std::string data = std::to_string(count) + "\r\n";
  for (int k = 0; k < count; ++k) data += "1.000\r\n";
  return data;
}

// A data file of count masses from 1 to 900 kg, the same for the same seed.
inline std::string random_masses(int count, std::uint32_t seed) {
  std::string data = std::to_string(count) + "\r\n";
  for (int k = 0; k < count; ++k) {
    seed = seed * 1103515245u + 12345u;
    char line[32];
    std::snprintf(line, sizeof line, "%u.%03u\r\n", 1 + (seed >> 8) % 900, (seed >> 4) % 1000);
    data += line;
  }
  return data;
}

// A data file of count masses spread from 1 g to 1,000,000 t, the same for the same seed: few
// solutions, and a count that takes its time past 50 masses.
inline std::string wide_masses(int count, std::uint64_t seed) {
  std::string data = std::to_string(count) + "\r\n";
  for (int k = 0; k < count; ++k) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::uint64_t grams = 1 + (seed >> 11) % 1'000'000'000'000ULL;
    char line[40];
    std::snprintf(line, sizeof line, "%llu.%03llu\r\n",
                  static_cast<unsigned long long>(grams / 1000),
                  static_cast<unsigned long long>(grams % 1000));
    data += line;
  }
  return data;
}

}  // namespace balance::testing
