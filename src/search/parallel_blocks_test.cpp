#include "search/parallel_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/text_file.h"
#include "support/memory_platform.h"

namespace balance {
namespace {

using testing::memory_platform;

constexpr int ITEMS = 62;
constexpr fixed_mass TOTAL_A = 123456780;
constexpr fixed_mass TOTAL_B = 123456790;

// Masses of every width, some negative; slot 0 unused.
fixed_masses some_masses() {
  fixed_masses masses{0};
  std::mt19937_64 random(62);
  for (int k = 1; k <= ITEMS; ++k) {
    const auto mass = static_cast<fixed_mass>(random() % 10'000'000'000'000ULL);
    masses.push_back(k % 7 == 0 ? -mass / 1000 : mass >> (k % 30));
  }
  return masses;
}

// A batch of count subsets of the low 40 items under prefix, in increasing counter order; with
// two totals, about half of them at the second.
struct batch_data {
  std::vector<std::uint64_t> entries;
  std::uint64_t prefix = 0;
  fixed_mass total_b = TOTAL_B;

  subset_batch batch() const { return {entries, prefix, {TOTAL_A, total_b}}; }
};

batch_data make_batch(std::uint64_t seed, std::size_t count, std::uint64_t prefix,
                      bool two_totals) {
  std::mt19937_64 random(seed);
  batch_data made;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t counter = (i << 20) | (random() & 0xFFFFF);
    const bool second = two_totals && (random() & 1U) != 0;
    made.entries.push_back(counter | (second ? subset_batch::SECOND_TOTAL : 0));
  }
  made.prefix = prefix;
  made.total_b = two_totals ? TOTAL_B : TOTAL_A;
  return made;
}

// Writes into a new file "outdos" on sys and flushes.
template <typename Write>
io_result write_file(memory_platform& sys, Write write) {
  const std::unique_ptr<raw_file> file = std::move(sys.create_file("outdos").file);
  text_writer writer(*file);
  write(writer);
  return writer.flush();
}

// The model: one numbered_blocks writing the first `limit` blocks of the batches in turn.
std::string one_writer(const solution_report& report, const std::vector<batch_data>& batches,
                       fixed_mass total_b, std::size_t limit = SIZE_MAX) {
  memory_platform sys;
  numbered_blocks blocks(report, TOTAL_A, total_b);
  write_file(sys, [&](text_writer& out) {
    std::size_t written = 0;
    for (const batch_data& data : batches) {
      for (std::size_t i = 0; i < data.batch().size() && written < limit; ++i, ++written) {
        blocks.write_next(out, data.batch().subset(i), data.batch().total(i));
      }
    }
  });
  return sys.files["outdos"];
}

// The room a block takes, so that slices can be given in blocks.
std::size_t block_room(const solution_report& report, fixed_mass total_b) {
  return numbered_blocks(report, TOTAL_A, total_b).largest_block();
}

struct layout {
  int threads;
  std::size_t slice_blocks;
};

// Threads and slices of every proportion: one thread, one block a slice, slices that a batch
// does not fill, and more threads than a batch has slices.
constexpr layout LAYOUTS[] = {{1, 1}, {2, 1}, {3, 7}, {4, 50}, {8, 13}, {16, 3}, {5, 1000}};

// Whatever the threads, the slices and the cuts of the calls, the bytes are those of one writer:
// two batches with different prefixes, written in runs cut at random places, with one total
// and with two.
TEST(ParallelBlocks, WriteTheBytesOfOneWriter) {
  const fixed_masses masses = some_masses();
  const solution_report report(masses, ITEMS);
  for (const bool two_totals : {false, true}) {
    const fixed_mass total_b = two_totals ? TOTAL_B : TOTAL_A;
    const std::vector<batch_data> batches = {
        make_batch(1, 700, 0, two_totals),
        make_batch(2, 333, std::uint64_t{0x2A5} << 50, two_totals)};
    const std::string expected = one_writer(report, batches, total_b);
    for (const layout& row : LAYOUTS) {
      SCOPED_TRACE(::testing::Message() << "threads " << row.threads << ", slice "
                                        << row.slice_blocks << ", two totals " << two_totals);
      memory_platform sys;
      parallel_blocks blocks(report, TOTAL_A, total_b, row.threads,
                             row.slice_blocks * block_room(report, total_b));
      std::mt19937_64 random(static_cast<std::uint64_t>(row.threads));
      ASSERT_TRUE(write_file(sys, [&](text_writer& out) {
                    for (const batch_data& data : batches) {
                      for (std::size_t first = 0; first < data.batch().size();) {
                        const std::size_t count =
                            std::min<std::size_t>(random() % 200, data.batch().size() - first);
                        blocks.write(out, data.batch(), first, count);
                        first += count;
                      }
                    }
                  }).ok);
      EXPECT_EQ(blocks.written(), 1033);
      EXPECT_TRUE(sys.files["outdos"] == expected);
    }
  }
}

// A limit stops the blocks exactly where one writer would, inside a slice, at its end, across
// rounds and batches, and progress hears of every multiple of the step, in order.
TEST(ParallelBlocks, BatchesStopAtTheLimitAndTellEveryStep) {
  const fixed_masses masses = some_masses();
  const solution_report report(masses, ITEMS);
  const std::vector<batch_data> batches = {make_batch(3, 400, 0, true),
                                           make_batch(4, 250, std::uint64_t{1} << 45, true)};
  constexpr std::int64_t STEP = 7;
  const std::int64_t limits[] = {0, 1, 5, 10, 11, 39, 40, 41, 399, 400, 401, 649, 650, 651, 5000};
  for (const layout& row : LAYOUTS) {
    for (const std::int64_t limit : limits) {
      SCOPED_TRACE(::testing::Message() << "threads " << row.threads << ", slice "
                                        << row.slice_blocks << ", limit " << limit);
      memory_platform sys;
      parallel_blocks blocks(report, TOTAL_A, TOTAL_B, row.threads,
                             row.slice_blocks * block_room(report, TOTAL_B));
      std::vector<std::int64_t> told;
      std::vector<bool> more;
      ASSERT_TRUE(write_file(sys, [&](text_writer& out) {
                    for (const batch_data& data : batches) {
                      more.push_back(
                          blocks.write_batch(out, data.batch(), limit, STEP,
                                             [&](std::int64_t m) { told.push_back(m); }));
                      if (!more.back()) break;
                    }
                  }).ok);
      const std::int64_t listed = std::min<std::int64_t>(limit, 650);
      EXPECT_EQ(blocks.written(), listed);
      EXPECT_TRUE(sys.files["outdos"] ==
                  one_writer(report, batches, TOTAL_B, static_cast<std::size_t>(listed)));
      std::vector<std::int64_t> steps;
      for (std::int64_t m = STEP; m <= listed; m += STEP) steps.push_back(m);
      EXPECT_EQ(told, steps);
      // The engine is stopped once the limit is reached, and only then.
      const std::vector<bool> expected_more =
          limit <= 400 ? std::vector<bool>{false} : std::vector<bool>{true, limit > 650};
      EXPECT_EQ(more, expected_more);
    }
  }
}

// A failed write stops the blocks: the file holds a whole prefix of one writer's bytes, the
// batch asks the engine to stop, and nothing reaches the file after the failure.
TEST(ParallelBlocks, NothingIsWrittenAfterAFailedWrite) {
  const fixed_masses masses = some_masses();
  const solution_report report(masses, ITEMS);
  const std::vector<batch_data> batches = {make_batch(5, 3000, 0, true)};
  const std::string all_blocks = one_writer(report, batches, TOTAL_B);
  // Operation 1 creates the file; the writes of the slices follow.
  for (const int fail_operation : {2, 3, 4}) {
    for (const layout& row : {layout{1, 1}, layout{4, 100}, layout{3, 1000}}) {
      SCOPED_TRACE(::testing::Message() << "failed operation " << fail_operation << ", threads "
                                        << row.threads << ", slice " << row.slice_blocks);
      memory_platform sys;
      sys.fail_operation = fail_operation;
      parallel_blocks blocks(report, TOTAL_A, TOTAL_B, row.threads,
                             row.slice_blocks * block_room(report, TOTAL_B));
      int operations_after_failure = 0;
      const io_result flushed = write_file(sys, [&](text_writer& out) {
        EXPECT_FALSE(blocks.write_batch(out, batches[0].batch(), 5000, 1024, {}));
        EXPECT_FALSE(out.ok());
        operations_after_failure = sys.operations;
        EXPECT_FALSE(blocks.write_batch(out, batches[0].batch(), 5000, 1024, {}));
      });
      EXPECT_FALSE(flushed.ok);
      EXPECT_EQ(flushed.reason, "injected failure");
      EXPECT_EQ(sys.operations, operations_after_failure);
      const std::string& on_disk = sys.files["outdos"];
      EXPECT_LT(on_disk.size(), all_blocks.size());
      EXPECT_TRUE(on_disk == all_blocks.substr(0, on_disk.size()));
    }
  }
}

}  // namespace
}  // namespace balance
