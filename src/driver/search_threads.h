// How many threads a run's search takes: every processor the process may run on, unless the
// environment variable BALANCE_THREADS names another number.
#pragma once

#include <string_view>

namespace balance {

// The threads for a setting of BALANCE_THREADS (null when unset): a whole number from 1, in
// decimal digits alone, is taken as it is, up to SEARCH_THREAD_LIMIT; anything else is ignored,
// and then the threads are the processors (at least 1).
int search_thread_count(const char* setting, int processors);

// The threads for this process: BALANCE_THREADS from its environment and its processors.
int search_thread_count();

// More threads than this are never started.
inline constexpr int SEARCH_THREAD_LIMIT = 1024;

}  // namespace balance
