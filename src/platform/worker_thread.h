// Threads that take a share of a run's computation. Interrupts never reach them: they are left to
// the program's own thread, the one that changes what an interrupt handler cleans up, so the
// handler never finds its records half changed.
#pragma once

#include <functional>
#include <thread>

namespace balance {

// Starts a thread that runs body with every signal blocked. Throws std::system_error, as
// std::thread does, when the thread cannot be started.
std::thread start_worker_thread(std::function<void()> body);

}  // namespace balance
