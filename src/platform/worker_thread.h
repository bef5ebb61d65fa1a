// Threads of the program's own: the one that runs the whole run, and those that take a share of
// its computation. Each is made with a stack of THREAD_STACK_BYTES, whatever the system gives the
// process's first thread (the stack limit, ulimit -s, on POSIX; the executable's header on
// Windows) or its threads by default (on POSIX the same limit), so that a small stack limit
// changes nothing. Interrupts never reach the helpers: they are left to the thread that runs the
// run, the one that changes what an interrupt handler cleans up, so the handler never finds its
// records half changed.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace balance {

// The stack of every thread the program makes. The deepest run needs less than 16 KiB; the rest
// is room for the sanitizers' builds and for whatever the C library asks. The memory is only
// reserved, and taken page by page as it is used.
inline constexpr std::size_t THREAD_STACK_BYTES = std::size_t{1} << 20;

// A thread that has been started; join() waits until it ends. One that goes away unjoined is
// waited for then. Moves, never copies.
class worker_thread {
 public:
  struct native;  // what each system keeps of a thread, with the body it runs

  explicit worker_thread(std::unique_ptr<native> thread);
  worker_thread(worker_thread&& other) noexcept;
  worker_thread& operator=(worker_thread&& other) noexcept;
  worker_thread(const worker_thread&) = delete;
  worker_thread& operator=(const worker_thread&) = delete;
  ~worker_thread();

  void join();

 private:
  std::unique_ptr<native> thread_;
};

// Starts a thread that runs body with every signal blocked, on a stack of THREAD_STACK_BYTES.
// Throws std::system_error, as std::thread does, when the thread cannot be started. body must not
// throw.
worker_thread start_worker_thread(std::function<void()> body);

// Runs body on a new thread with a stack of THREAD_STACK_BYTES and the calling thread's signal
// mask, while the calling thread waits with every signal blocked, so that interrupts reach body's
// thread alone. Where no thread can be started (no memory for its stack, too many threads), body
// runs on the calling thread. Returns body's result; what body throws comes out here.
int run_on_program_thread(const std::function<int()>& body);

}  // namespace balance
