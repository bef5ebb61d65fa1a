#include "common/thread_memory.h"

#include <gtest/gtest.h>

namespace balance {
namespace {

constexpr std::size_t MIB = std::size_t{1} << 20;

// The threads asked for, unless their memory would pass the budget; never fewer than one.
TEST(ThreadMemory, ThreadsFollowFromTheMemoryEachNeeds) {
  struct row {
    int wanted;
    std::size_t bytes_each;
    std::size_t budget;
    int expected;
  };
  const row rows[] = {
      {8, MIB, THREAD_MEMORY_BUDGET, 8},
      {1000, MIB - THREAD_BASE_BYTES, 256 * MIB, 256},
      {1000, 0, 256 * MIB, 1000},
      {1024, 4 * MIB - THREAD_BASE_BYTES, 256 * MIB, 64},
      {3, 512 * MIB, 256 * MIB, 1},  // one, even past the budget
      {0, MIB, 256 * MIB, 1},
      {-5, MIB, 256 * MIB, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.wanted << " threads of " << r.bytes_each << " bytes");
    EXPECT_EQ(threads_within_memory(r.wanted, r.bytes_each, r.budget), r.expected);
  }
}

}  // namespace
}  // namespace balance
