/*
 * Checks the two-argument overload, so the results depend on neither the machine's processors nor
 * its environment.
 */
#include "driver/search_threads.h"

#include <gtest/gtest.h>

namespace balance {
namespace {

TEST(SearchThreads, TakesAWholeNumberFromOneElseTheProcessors) {
  // The row with 16 on 2 processors shows that a setting may exceed them; the 20-digit one
  // overflows a 64-bit long unless capped while read.
  const struct {
    const char* setting;
    int processors;
    int threads;
  } rows[] = {
      {nullptr, 8, 8}, {"", 8, 8},
      {"1", 8, 1},     {"3", 8, 3},
      {"16", 2, 16},   {"007", 4, 7},
      {"0", 4, 4},     {"-2", 4, 4},
      {"2.5", 4, 4},   {" 2", 4, 4},
      {"2 ", 4, 4},    {"two", 4, 4},
      {"+2", 4, 4},    {"99999999999999999999", 4, SEARCH_THREAD_LIMIT},
      {nullptr, 0, 1}, {"x", -1, 1},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(search_thread_count(row.setting, row.processors), row.threads)
        << (row.setting == nullptr ? "(unset)" : row.setting) << ", " << row.processors;
  }
}

}  // namespace
}  // namespace balance
