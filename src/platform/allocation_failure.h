// The size of the last allocation that failed, on any thread, so that a run stopped by exhausted
// memory can say how much it asked for. The program's operator new and the large allocations
// record it before they throw std::bad_alloc.
#pragma once

#include <cstddef>

namespace balance {

// Records that an allocation of bytes failed.
void note_failed_allocation(std::size_t bytes) noexcept;
// The bytes of the last failed allocation recorded; 0 when none was.
std::size_t last_failed_allocation() noexcept;

}  // namespace balance
