#include "platform/allocation_failure.h"

#include <atomic>

namespace balance {

namespace {
// Written by whichever thread's allocation fails; read once that thread's work has ended.
std::atomic<std::size_t> failed_bytes{0};
}  // namespace

void note_failed_allocation(std::size_t bytes) noexcept {
  failed_bytes.store(bytes, std::memory_order_relaxed);
}

std::size_t last_failed_allocation() noexcept {
  return failed_bytes.load(std::memory_order_relaxed);
}

}  // namespace balance
