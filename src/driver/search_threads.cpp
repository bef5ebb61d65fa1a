/*
 * Turns the BALANCE_THREADS text and the processor count into a thread count from 1 up.
 */
#include "driver/search_threads.h"

#include <algorithm>
#include <cstdlib>

#include "platform/processors.h"

namespace balance {

int search_thread_count(const char* setting, int processors) {
  const int fallback = std::max(processors, 1);
  if (setting == nullptr || *setting == '\0') return fallback;
  long value = 0;
  for (const char* c = setting; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return fallback;
    // Capping at every digit keeps long runs from overflowing: 99999 reaches 999, then stays at
    // 1025 until the return lowers it to 1024.
    value = std::min<long>(value * 10 + (*c - '0'), SEARCH_THREAD_LIMIT + 1L);
  }
  if (value < 1) return fallback;
  return static_cast<int>(std::min<long>(value, SEARCH_THREAD_LIMIT));
}

int search_thread_count() {
  return search_thread_count(std::getenv("BALANCE_THREADS"), processors_available());
}

}  // namespace balance
