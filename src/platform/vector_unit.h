// Whether the processor has the 32-byte vector instructions (AVX2) that the program's byte
// shuffling can use. Code that uses them is compiled for them function by function, under
// BALANCE_AVX2, and runs only when avx2_available() says so; elsewhere the portable code runs.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define BALANCE_AVX2 1
#include <immintrin.h>
#endif

namespace balance {

// Checked once, when first asked.
inline bool avx2_available() {
#if defined(BALANCE_AVX2)
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

}  // namespace balance
