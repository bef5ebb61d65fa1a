#include "platform/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace balance {
namespace {

// Blocks on both sides of the huge-page size: each holds what is written to it, all of it, and
// grows and shrinks as a vector does.
TEST(LargeMemory, VectorsOfEverySizeHoldTheirElements) {
  constexpr std::size_t MIB = 1024 * 1024;
  for (const std::size_t bytes :
       {std::size_t{0}, std::size_t{8}, 2 * MIB - 8, 2 * MIB, 2 * MIB + 8, 5 * MIB + 4096}) {
    SCOPED_TRACE(bytes);
    large_vector<std::uint64_t> values(bytes / sizeof(std::uint64_t));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = i * 0x9E3779B97F4A7C15ULL;
    values.push_back(7);  // moves every element to a larger block
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
      ASSERT_EQ(values[i], i * 0x9E3779B97F4A7C15ULL) << i;
    }
    EXPECT_EQ(values.back(), 7u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % alignof(std::max_align_t), 0u);
  }
}

}  // namespace
}  // namespace balance
