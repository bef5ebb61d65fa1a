// The program's own operator new: the standard one, except that a failure records how many bytes
// were asked for (platform/allocation_failure.h) before it throws. Linked into the program only;
// the delete operators are the C++ library's, which free what malloc gave. Sanitizer builds keep
// the sanitizer's allocator, which checks every new against its delete.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BALANCE_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BALANCE_SANITIZER_ALLOCATOR 1
#endif

#if !defined(BALANCE_SANITIZER_ALLOCATOR)

#include <cstdlib>
#include <new>

#include "platform/allocation_failure.h"

void* operator new(std::size_t bytes) {
  const std::size_t asked = bytes == 0 ? 1 : bytes;
  for (;;) {
    if (void* memory = std::malloc(asked)) return memory;
    // As the standard operator new does: a handler may free memory and have the call tried again.
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      balance::note_failed_allocation(bytes);
      throw std::bad_alloc();
    }
    handler();
  }
}

void* operator new[](std::size_t bytes) { return ::operator new(bytes); }

#endif
