// Work cut into chunks and shared out among threads: the calling thread takes chunks too and, after
// each of its own, tells how many are done, so that a long computation can show its progress from
// the thread that owns the console.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/worker_thread.h"

namespace balance {

// Runs work(worker, chunk) once for each chunk in 0..chunks - 1, on up to `threads` threads; worker
// tells the threads apart, from 0 (the calling thread) to threads - 1. A thread that cannot be
// started leaves its share to the others. progress(done) is called on the calling thread after
// each chunk it finishes. The first exception a chunk throws stops the taking of chunks and is
// thrown again here once every thread has stopped.
template <typename Work, typename Progress>
void run_chunks(int threads, std::size_t chunks, Work&& work, Progress&& progress) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  const auto take_chunks = [&](int worker, bool reports) {
    for (std::size_t chunk = next++; chunk < chunks; chunk = next++) {
      try {
        work(worker, chunk);
        const std::size_t finished = ++done;
        if (reports) progress(finished);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failure_lock);
        if (!failure) failure = std::current_exception();
        next = chunks;
        return;
      }
    }
  };
  std::vector<worker_thread> helpers;
  const auto wanted = static_cast<std::size_t>(std::max(threads, 1) - 1);
  for (std::size_t h = 0; h < wanted && h + 1 < chunks; ++h) {
    try {
      const int worker = static_cast<int>(h) + 1;
      helpers.push_back(
          start_worker_thread([&take_chunks, worker] { take_chunks(worker, false); }));
    } catch (const std::system_error&) {
      break;  // fewer threads
    }
  }
  take_chunks(0, true);
  for (worker_thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace balance
