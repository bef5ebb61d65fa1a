#include "platform/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#endif

namespace balance {
namespace {

#if defined(__GLIBC__)
// The stack of the calling thread as the C library set it up.
std::size_t own_stack_bytes() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}
#endif

// Takes depth pages of stack, each still in use when the next is taken; returns depth. Half a
// program thread's stack is more than the system's default under a small limit holds.
int deep_pages(int depth) {
  volatile char page[4096];
  page[static_cast<std::size_t>(depth) % sizeof page] = 1;
  if (depth == 0) return 0;
  const int below = deep_pages(depth - 1);
  return below + page[static_cast<std::size_t>(depth) % sizeof page];
}

constexpr int HALF_A_STACK = static_cast<int>(THREAD_STACK_BYTES / 4096 / 2);

TEST(WorkerThread, TheRunGoesOnAThreadOfItsOwnWithTheStackAsked) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ran_on;
  std::size_t stack = 0;
  const int result = run_on_program_thread([&] {
    ran_on = std::this_thread::get_id();
#if defined(__GLIBC__)
    stack = own_stack_bytes();
#endif
    return deep_pages(HALF_A_STACK);
  });
  EXPECT_EQ(result, HALF_A_STACK);
  EXPECT_NE(ran_on, caller);
#if defined(__GLIBC__)
  EXPECT_EQ(stack, THREAD_STACK_BYTES);
#endif
  static_cast<void>(stack);
}

TEST(WorkerThread, WhatTheRunThrowsComesOutOfTheCall) {
  EXPECT_THROW(run_on_program_thread([]() -> int { throw std::runtime_error("run failed"); }),
               std::runtime_error);
}

TEST(WorkerThread, HelpersRunTheirBodyWithTheStackAsked) {
  std::atomic<int> done{0};
  std::vector<std::size_t> stacks(3);
  std::vector<worker_thread> helpers;
  for (std::size_t k = 0; k < stacks.size(); ++k) {
    helpers.push_back(start_worker_thread([&, k] {
#if defined(__GLIBC__)
      stacks[k] = own_stack_bytes();
#endif
      done += deep_pages(HALF_A_STACK);
    }));
  }
  worker_thread moved = std::move(helpers.back());
  helpers.pop_back();
  for (worker_thread& helper : helpers) helper.join();
  moved.join();
  EXPECT_EQ(done, 3 * HALF_A_STACK);
#if defined(__GLIBC__)
  for (const std::size_t stack : stacks) EXPECT_EQ(stack, THREAD_STACK_BYTES);
#endif
}

#if !defined(_WIN32)
// Interrupts are the run's: its thread has the caller's signal mask, and helpers block every
// signal, so a handler never runs on them.
TEST(WorkerThread, SignalMasks) {
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &usr1, &before);
  sigset_t in_run;
  run_on_program_thread([&] { return pthread_sigmask(SIG_BLOCK, nullptr, &in_run); });
  sigset_t in_helper;
  start_worker_thread([&] { pthread_sigmask(SIG_BLOCK, nullptr, &in_helper); }).join();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);

  EXPECT_EQ(sigismember(&in_run, SIGUSR1), 1);
  EXPECT_EQ(sigismember(&in_run, SIGUSR2), sigismember(&before, SIGUSR2));
  for (const int signal_number : {SIGINT, SIGTERM, SIGUSR2, SIGHUP}) {
    EXPECT_EQ(sigismember(&in_helper, signal_number), 1) << signal_number;
  }
}
#endif

}  // namespace
}  // namespace balance
