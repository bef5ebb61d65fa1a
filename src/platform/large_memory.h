// Memory for the few large arrays of a run (the search's subset lists, the file writers'
// buffers), which it fills once and uses a few times. Touching fresh memory costs a page fault per
// page, and on virtual machines each fault costs microseconds: where the system offers huge pages
// (Linux), such memory is asked for in them, which takes hundreds of times fewer faults. Elements
// are built uninitialised.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace balance {

// At least bytes of memory, aligned for any type; throws std::bad_alloc when there is none.
void* allocate_large(std::size_t bytes);
// Gives back memory from allocate_large(bytes).
void free_large(void* memory, std::size_t bytes) noexcept;

// An allocator for std::vector over allocate_large. Elements made without a value are left
// uninitialised (default-initialised), since they are written before they are read.
template <typename T>
struct large_allocator {
  using value_type = T;

  large_allocator() = default;
  template <typename U>
  explicit large_allocator(const large_allocator<U>&) noexcept {}

  T* allocate(std::size_t count) { return static_cast<T*>(allocate_large(count * sizeof(T))); }
  void deallocate(T* memory, std::size_t count) noexcept { free_large(memory, count * sizeof(T)); }

  template <typename U>
  void construct(U* at) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }

  bool operator==(const large_allocator&) const = default;
};

template <typename T>
using large_vector = std::vector<T, large_allocator<T>>;

}  // namespace balance
