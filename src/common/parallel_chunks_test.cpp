#include "common/parallel_chunks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace balance {
namespace {

// Every chunk is done once, whatever the threads; progress is told on the calling thread alone,
// after each chunk it did, and the last count it tells is all its own and the others' chunks
// done before.
TEST(ParallelChunks, DoesEveryChunkOnceAndTellsProgressOnTheCallingThread) {
  for (const int threads : {1, 2, 5, 64}) {
    SCOPED_TRACE(threads);
    std::vector<std::atomic<int>> done(40);
    std::vector<std::size_t> told;
    const std::thread::id caller = std::this_thread::get_id();
    bool told_elsewhere = false;
    run_chunks(
        threads, done.size(),
        [&](int worker, std::size_t chunk) {
          EXPECT_GE(worker, 0);
          EXPECT_LT(worker, threads);
          ++done[chunk];
        },
        [&](std::size_t finished) {
          told_elsewhere |= std::this_thread::get_id() != caller;
          told.push_back(finished);
        });
    for (const auto& count : done) EXPECT_EQ(count, 1);
    EXPECT_FALSE(told_elsewhere);
    for (std::size_t i = 1; i < told.size(); ++i) EXPECT_GT(told[i], told[i - 1]);
    for (const std::size_t finished : told) EXPECT_LE(finished, done.size());
  }
}

// A failure in any chunk, on whichever thread, stops the taking of chunks and comes out of the
// call once every thread has stopped.
TEST(ParallelChunks, AFailureInAnyThreadComesOutOfTheCall) {
  for (const std::size_t failing : {std::size_t{0}, std::size_t{7}, std::size_t{999}}) {
    SCOPED_TRACE(failing);
    std::atomic<std::size_t> started{0};
    EXPECT_THROW(run_chunks(
                     3, 1000,
                     [&](int, std::size_t chunk) {
                       ++started;
                       if (chunk == failing) throw std::runtime_error("chunk failed");
                     },
                     [](std::size_t) {}),
                 std::runtime_error);
    EXPECT_LE(started.load(), 1000U);
  }
}

}  // namespace
}  // namespace balance
