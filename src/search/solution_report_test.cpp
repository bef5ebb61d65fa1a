#include "search/solution_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/fixed_mass.h"
#include "common/format.h"
#include "common/text_file.h"
#include "common/texts.h"
#include "platform/text_bytes.h"
#include "support/golden.h"
#include "support/memory_platform.h"

namespace balance {
namespace {

using testing::memory_platform;
using testing::to_cp866;
using testing::with_crlf;

// The block as printf-style formatting renders it line by line, with each '\n' as CR LF: the
// bytes the buffered report must reproduce.
std::string plain_block(const fixed_masses& masses, int n, std::int64_t number, wide_subset subset,
                        fixed_mass first_total, fixed_mass second_total) {
  std::string text;
  format_text(text, texts::BLOCK_HEADER, number);
  text.append(texts::FIRST_PART_HEADER);
  for (int part = 1; part >= 0; --part) {
    if (part == 0) text.append(texts::SECOND_PART_HEADER);
    for (int k = 1; k <= n; ++k) {
      if (((subset >> (k - 1)) & 1U) == static_cast<unsigned>(part)) {
        format_text(text, texts::ITEM_LINE, k, in_kilograms(masses[static_cast<std::size_t>(k)]));
      }
    }
    format_text(text, part == 1 ? texts::FIRST_PART_MASS : texts::SECOND_PART_MASS,
                in_kilograms(part == 1 ? first_total : second_total));
  }
  std::string bytes;
  append_crlf(bytes, text);
  return bytes;
}

// Items 1..n with masses that print in every width and sign; slot 0 unused.
fixed_masses tricky_masses(int n) {
  const fixed_mass pattern[] = {10000, 0, -10, 12345000, 5, -123456785, 9000000, 1};
  fixed_masses masses{0};
  for (int k = 1; k <= n; ++k) masses.push_back(pattern[(k - 1) % 8] + 10 * k);
  return masses;
}

// Writes blocks through a report into a new file "outdos" on sys and flushes.
template <typename WriteBlocks>
io_result write_report(memory_platform& sys, WriteBlocks write_blocks) {
  const std::unique_ptr<raw_file> file = std::move(sys.create_file("outdos").file);
  text_writer writer(*file);
  write_blocks(writer);
  return writer.flush();
}

TEST(SolutionReport, BlocksMatchPlainFormatting) {
  constexpr fixed_mass most = std::numeric_limits<fixed_mass>::max();
  constexpr fixed_mass least = std::numeric_limits<fixed_mass>::min();
  struct row {
    int n;
    std::int64_t number;
    subset_bits subset;
    fixed_mass first_total;
    fixed_mass second_total;
  };
  const row rows[] = {
      {3, 1, 0b011, 30000, 30000},  // the worked example
      {1, 1, 0b1, 55000, 0},        // empty second part: 0.000
      {4, 7, 0b0000, 0, 0},         // empty first part
      {8, 12, 0b10110101, -10, -120},
      {8, 2, 0b01001010, 12345000, 999999990},  // 1234.500, 99999.999
      {8, 3, 0b1111, 5, -5},                    // odd: printf's rounding of 0.0005
      {8, 4, 0b1, 15, 25},                      // 0.0015 and 0.0025 round differently
      {8, 5, 0b10, 123456789, -123456789},      // odd and wide
      {8, 6, 0b100, -4, 4},                     // -0.000 and 0.000
      {8, 99, 0b1000, 1'000'000'000'000'000, -1'000'000'000'000'000},   // widest exact values
      {8, 100, 0b1000, 1'000'000'000'000'010, -1'000'000'000'000'010},  // just beyond them
      {8, 1000, 0b1000, most, least},
      {16, 1099511627776, 0xA5A5, 9000000, 1},
      {64, std::numeric_limits<std::int64_t>::max(), 0x8000000000000001, 640000, -640000},
      {64, 0, 0x7FFFFFFFFFFFFFFE, 10, 20},
  };
  // Item lines are copied 16 or 32 bytes at a time, whichever the processor allows.
  std::vector<bool> copy_widths = {false};
  if (avx2_available()) copy_widths.push_back(true);
  for (const bool wide_copies : copy_widths)
    for (const row& r : rows) {
      SCOPED_TRACE(::testing::Message()
                   << "n " << r.n << " number " << r.number << " totals " << r.first_total << " "
                   << r.second_total << " wide copies " << wide_copies);
      memory_platform sys;
      const fixed_masses masses = tricky_masses(r.n);
      const solution_report report(masses, r.n, wide_copies);
      numbered_blocks blocks(report, r.first_total, r.second_total, r.number);
      ASSERT_TRUE(write_report(sys, [&](text_writer& out) {
                    blocks.write_next(out, r.subset, r.first_total);
                  }).ok);

      const std::string expected =
          plain_block(masses, r.n, r.number, r.subset, r.first_total, r.second_total);
      EXPECT_EQ(sys.files["outdos"], expected);
      // A report of this one block, renumbered 1, is as long as blocks_bytes says.
      const std::size_t number_digits = std::to_string(r.number).size();
      EXPECT_EQ(report.blocks_bytes(1, r.first_total, r.second_total) - 1,
                expected.size() - number_digits);
    }
}

TEST(SolutionReport, WorkedExampleBlockGolden) {
  memory_platform sys;
  const fixed_masses masses{0, 10000, 20000, 30000};
  const solution_report report(masses, 3);
  numbered_blocks blocks(report, 30000, 30000, 2);
  ASSERT_TRUE(
      write_report(sys, [&](text_writer& out) { blocks.write_next(out, 0b100, 30000); }).ok);

  EXPECT_EQ(sys.files["outdos"], with_crlf(to_cp866("Решение 2 : \n"
                                                    "Первая часть : \n"
                                                    "p[ 3] =   3.000\n"
                                                    "Масса первой части  m1 =   3.000\n"
                                                    "Вторая часть : \n"
                                                    "p[ 1] =   1.000\n"
                                                    "p[ 2] =   2.000\n"
                                                    "Масса второй части  m1 =   3.000\n"
                                                    "\n")));
}

// Enough blocks of 40 items (over 3 MiB) to fill the buffer several times; the blocks vary in
// length, so the buffer's end falls at different places in them.
constexpr int MANY_ITEMS = 40;
constexpr int MANY_BLOCKS = 4000;
constexpr fixed_mass MANY_TOTAL_A = 12345670;
constexpr fixed_mass MANY_TOTAL_B = -5;
subset_bits many_subset(int i) { return 0x9E3779B97F4A7C15ULL * static_cast<subset_bits>(i + 1); }
bool many_a_first(int i) { return i % 3 != 0; }

std::string many_blocks_text(const fixed_masses& masses, int blocks) {
  std::string text;
  for (int i = 0; i < blocks; ++i) {
    const bool a_first = many_a_first(i);
    text +=
        plain_block(masses, MANY_ITEMS, i + 1, many_subset(i),
                    a_first ? MANY_TOTAL_A : MANY_TOTAL_B, a_first ? MANY_TOTAL_B : MANY_TOTAL_A);
  }
  return text;
}

// Writes up to MANY_BLOCKS blocks; sets written to the number written before a write failed.
void write_many_blocks(numbered_blocks& blocks, text_writer& out, int& written) {
  for (written = 0; written < MANY_BLOCKS && out.ok(); ++written) {
    const int i = written;
    blocks.write_next(out, many_subset(i), many_a_first(i) ? MANY_TOTAL_A : MANY_TOTAL_B);
  }
}

TEST(SolutionReport, ManyBlocksCrossBufferBoundariesInFewWrites) {
  memory_platform sys;
  const fixed_masses masses = tricky_masses(MANY_ITEMS);
  const solution_report report(masses, MANY_ITEMS);
  numbered_blocks blocks(report, MANY_TOTAL_A, MANY_TOTAL_B);
  int written = 0;
  ASSERT_TRUE(
      write_report(sys, [&](text_writer& out) { write_many_blocks(blocks, out, written); }).ok);

  const std::string expected = many_blocks_text(masses, MANY_BLOCKS);
  ASSERT_GT(expected.size(), 3u * 1024 * 1024);
  EXPECT_EQ(sys.files["outdos"], expected);
  // One create, and writes of a full piece but for the last.
  int writes = 0;
  for (std::uint64_t written = 0; written < expected.size();
       written += text_writer_piece(written)) {
    ++writes;
  }
  EXPECT_LE(sys.operations, 1 + writes);
}

TEST(SolutionReport, NothingIsWrittenAfterAFailedWrite) {
  // Operation 1 creates the file, 2 is the first write of a full buffer, 3 the second one.
  const fixed_masses masses = tricky_masses(MANY_ITEMS);
  const std::string all_blocks = many_blocks_text(masses, MANY_BLOCKS);
  for (const int fail_operation : {2, 3}) {
    SCOPED_TRACE(fail_operation);
    memory_platform sys;
    sys.fail_operation = fail_operation;
    const solution_report report(masses, MANY_ITEMS);
    numbered_blocks blocks(report, MANY_TOTAL_A, MANY_TOTAL_B);
    int written = 0;
    int operations_after_failure = 0;
    const io_result flushed = write_report(sys, [&](text_writer& out) {
      write_many_blocks(blocks, out, written);
      EXPECT_FALSE(out.ok());
      operations_after_failure = sys.operations;
      blocks.write_next(out, 1, MANY_TOTAL_A);
    });
    EXPECT_FALSE(flushed.ok);
    EXPECT_EQ(flushed.reason, "injected failure");
    EXPECT_LT(written, MANY_BLOCKS);
    EXPECT_EQ(sys.operations, operations_after_failure);

    // What reached the file before the failure is a whole prefix of the blocks.
    const std::string& on_disk = sys.files["outdos"];
    EXPECT_EQ(on_disk, all_blocks.substr(0, on_disk.size()));
    if (fail_operation == 2) {
      EXPECT_EQ(on_disk, "");
    } else {
      EXPECT_GE(on_disk.size(), TEXT_FILE_FIRST_PIECE);
    }
  }
}

// Blocks are numbered 1, 2, ... as they are written, and the size of a run of them is known before
// they are: numbers of every width up to five digits, parts in either order, masses of every width
// and sign, printf's rounding of odd units.
TEST(SolutionReport, NumberedBlocksMatchPlainFormattingAndTheirPlannedSize) {
  const fixed_masses masses = tricky_masses(9);
  const solution_report report(masses, 9);
  const struct {
    fixed_mass total_a;
    fixed_mass total_b;
  } totals[] = {{30000, 30000}, {10, 123456780}, {-123456785, 5}, {0, 999999999990}};
  for (const auto& pair : totals) {
    SCOPED_TRACE(::testing::Message() << pair.total_a << " " << pair.total_b);
    memory_platform sys;
    numbered_blocks blocks(report, pair.total_a, pair.total_b);
    std::string expected;
    ASSERT_TRUE(
        write_report(sys, [&](text_writer& out) {
          for (int number = 1; number <= 12345; ++number) {
            const bool a_first = number % 3 != 0;
            const fixed_mass first = a_first ? pair.total_a : pair.total_b;
            const fixed_mass second = a_first ? pair.total_b : pair.total_a;
            const subset_bits subset = many_subset(number) & 0x1FF;
            blocks.write_next(out, subset, first);
            expected += plain_block(masses, 9, number, subset, first, second);
            EXPECT_EQ(report.blocks_bytes(number, pair.total_a, pair.total_b), expected.size())
                << number;
          }
        }).ok);
    EXPECT_TRUE(sys.files["outdos"] == expected);
    EXPECT_EQ(report.blocks_bytes(0, pair.total_a, pair.total_b), 0u);
  }
}

// Subsets of more than 64 items take the 128-bit way, which for fewer items writes what the
// 64-bit way does; every item of up to 100 lands in its part.
TEST(SolutionReport, WideSubsetsMatchPlainFormatting) {
  const wide_subset high_bit = wide_subset{1} << 99;
  const struct {
    int n;
    wide_subset subset;
  } rows[] = {
      {3, 0b011},
      {64, wide_subset{0x8000000000000001}},
      {65, wide_subset{1} << 64},
      {65, (wide_subset{1} << 65) - 1},
      {99, (wide_subset{0x5555555555555555} << 35) | 0xF0F},
      {100, high_bit | 1},
      {100, 0},
      {100, (high_bit << 1) - 1},
  };
  std::vector<bool> copy_widths = {false};
  if (avx2_available()) copy_widths.push_back(true);
  for (const bool wide_copies : copy_widths)
    for (const auto& r : rows) {
      SCOPED_TRACE(::testing::Message() << "n " << r.n << " wide copies " << wide_copies);
      memory_platform sys;
      const fixed_masses masses = tricky_masses(r.n);
      const solution_report report(masses, r.n, wide_copies);
      numbered_blocks blocks(report, 30000, 40000, 7);
      ASSERT_TRUE(write_report(sys, [&](text_writer& out) {
                    blocks.write_next_wide(out, r.subset, 40000);
                  }).ok);
      const std::string expected = plain_block(masses, r.n, 7, r.subset, 40000, 30000);
      EXPECT_EQ(sys.files["outdos"], expected);
      if (r.n > 64) continue;
      memory_platform narrow_sys;
      numbered_blocks narrow(report, 30000, 40000, 7);
      ASSERT_TRUE(write_report(narrow_sys, [&](text_writer& out) {
                    narrow.write_next(out, static_cast<subset_bits>(r.subset), 40000);
                  }).ok);
      EXPECT_EQ(narrow_sys.files["outdos"], expected);
    }
}

// The size of blocks 1..count for counts past 64 bits: each block adds the bytes of one block
// without its number, and its number's digits.
TEST(SolutionReport, BlocksBytesOfCountsPast64Bits) {
  const fixed_masses masses = tricky_masses(100);
  const solution_report report(masses, 100);
  const byte_count one = report.blocks_bytes(1, 10, 20);
  const wide_number ten_to_the_20 = wide_number{10'000'000'000} * 10'000'000'000;
  const struct {
    wide_number count;
    int digits;
  } rows[] = {
      {9, 1},
      {10, 2},
      {9223372036854775807, 19},
      {wide_number{9223372036854775807} + 1, 19},
      {ten_to_the_20 - 1, 20},
      {ten_to_the_20, 21},
      {wide_number{1} << 100, 31},  // 1267650600228229401496703205376
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.digits);
    EXPECT_EQ(report.blocks_bytes(r.count, 10, 20) - report.blocks_bytes(r.count - 1, 10, 20),
              one - 1 + static_cast<byte_count>(r.digits));
  }
  // The digits of 1..10^20: 9 of one digit, 90 of two, ..., then 21 for 10^20 itself.
  byte_count digits = 21;
  byte_count of_width = 9;
  for (int width = 1; width <= 20; ++width, of_width *= 10) {
    digits += of_width * static_cast<byte_count>(width);
  }
  EXPECT_EQ(report.blocks_bytes(ten_to_the_20, 10, 20),
            static_cast<byte_count>(ten_to_the_20) * (one - 1) + digits);
}

}  // namespace
}  // namespace balance
