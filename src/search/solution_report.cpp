#include "search/solution_report.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cstring>
#include <string_view>

#include "common/fixed_mass.h"
#include "common/format.h"
#include "common/texts.h"
#include "platform/text_bytes.h"

namespace balance {

namespace {

// Blocks are put together by copies of sixteen bytes at a time (32 for item groups where the
// processor has AVX2), which may read and write up to this many bytes past the end of what they
// copy: every source text has that many bytes after it, and every block that much room after it.
constexpr std::size_t COPY_SLACK = 32;
static_assert(solution_report::GROUP_ITEMS == 8);  // put_items_avx2 takes a byte per group

// Copies size bytes of from to out, sixteen at a time, and returns the end of the copy.
// REQUIRES: COPY_SLACK bytes after both.
char* copy_padded(char* out, const char* from, std::size_t size) {
  for (std::size_t i = 0; i < size; i += 16) std::memcpy(out + i, from + i, 16);
  return out + size;
}

std::string on_disk(std::string_view text) {
  std::string out;
  append_crlf(out, text);
  return out;
}

// A line of one conversion of a fixed mass in kilograms, as on disk.
std::string mass_line(format_string<conversion_kind::real> text, fixed_mass total) {
  std::string line;
  format_text(line, text, in_kilograms(total));
  return on_disk(line);
}

// The text of a block header around its number, as on disk.
std::string header_before_number() {
  return on_disk(texts::BLOCK_HEADER.view().substr(0, texts::BLOCK_HEADER.conversion(0).begin));
}
std::string header_after_number() {
  return on_disk(texts::BLOCK_HEADER.view().substr(texts::BLOCK_HEADER.conversion(0).end));
}
static_assert(texts::BLOCK_HEADER.conversion(0).width == 0);  // written as "%d" prints it

// The digits of all the numbers 1..last written in decimal.
byte_count decimal_digits_up_to(byte_count last) {
  byte_count digits = 0;
  byte_count first_of_width = 1;
  for (byte_count width = 1; first_of_width <= last; ++width) {
    const byte_count last_of_width = first_of_width > last / 10 ? last : first_of_width * 10 - 1;
    digits += (last_of_width - first_of_width + 1) * width;
    first_of_width = last_of_width + 1;
    if (last_of_width == last) break;
  }
  return digits;
}

// Appends text to pieces and returns where it lies there.
solution_report::piece append_piece(std::string& pieces, std::string_view text) {
  const solution_report::piece where{static_cast<std::uint32_t>(pieces.size()),
                                     static_cast<std::uint32_t>(text.size())};
  pieces.append(text);
  return where;
}

// The subset of every item of n, as Bits holds it. REQUIRES: n no more than Bits has bits.
template <typename Bits>
Bits all_items(int n) {
  return n == static_cast<int>(8 * sizeof(Bits)) ? ~Bits{0} : (Bits{1} << n) - 1;
}

}  // namespace

solution_report::solution_report(const fixed_masses& masses, int n, bool wide_copies)
    : n_(n), wide_copies_(wide_copies) {
  assert(n >= 0 && n <= MASS_CAPACITY && masses.size() > static_cast<std::size_t>(n));
  // Each item line is formatted once; then each group's subsets join the lines of their items.
  std::vector<std::string> item_lines(static_cast<std::size_t>(n) + 1);
  for (int k = 1; k <= n; ++k) {
    std::string line;
    format_text(line, texts::ITEM_LINE, k, in_kilograms(masses[static_cast<std::size_t>(k)]));
    item_lines[static_cast<std::size_t>(k)] = on_disk(line);
    item_bytes_ += item_lines[static_cast<std::size_t>(k)].size();
  }
  for (int first = 1; first <= n; first += GROUP_ITEMS) {
    auto& group = groups_.emplace_back();
    for (unsigned subset = 0; subset < group.size(); ++subset) {
      std::string lines;
      for (int bit = 0; bit < GROUP_ITEMS && first + bit <= n; ++bit) {
        if ((subset >> bit) & 1U) lines += item_lines[static_cast<std::size_t>(first + bit)];
      }
      group[subset] = append_piece(pieces_, lines);
      group_copy_ =
          std::max(group_copy_, (lines.size() + COPY_SLACK - 1) / COPY_SLACK * COPY_SLACK);
    }
  }
  pieces_.append(std::max(group_copy_, COPY_SLACK), '\0');
}

#if defined(BALANCE_AVX2)
// put_items with copies of 32 bytes at a time: half the stores.
template <typename Bits>
__attribute__((target("avx2"))) char* put_items_avx2(
    char* out, Bits subset, const char* pieces,
    const std::vector<std::array<solution_report::piece, 256>>& groups, std::size_t copy) {
  for (const auto& group : groups) {
    const solution_report::piece lines = group[static_cast<unsigned>(subset & 0xFF)];
    subset >>= 8;
    for (std::size_t i = 0; i < copy; i += 32) {
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(out + i),
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pieces + lines.begin + i)));
    }
    out += lines.size;
  }
  return out;
}
#endif

template <typename Bits>
char* solution_report::put_items(char* out, Bits subset) const {
  const char* const pieces = pieces_.data();
  const std::size_t copy = group_copy_;
#if defined(BALANCE_AVX2)
  if (wide_copies_) return put_items_avx2(out, subset, pieces, groups_, copy);
#endif
  for (const auto& group : groups_) {
    const piece lines = group[static_cast<unsigned>(subset & ((1U << GROUP_ITEMS) - 1))];
    subset >>= GROUP_ITEMS;
    for (std::size_t i = 0; i < copy; i += 16) std::memcpy(out + i, pieces + lines.begin + i, 16);
    out += lines.size;
  }
  return out;
}

byte_count solution_report::blocks_bytes(wide_number count, fixed_mass total_a,
                                         fixed_mass total_b) const {
  if (count <= 0) return 0;
  // Every block lists each item once, in one part or the other; only the number's digits and
  // the two mass lines differ, and the mass lines add up alike whichever part is first.
  const std::uint64_t block_without_number =
      header_before_number().size() + header_after_number().size() +
      on_disk(texts::FIRST_PART_HEADER).size() + item_bytes_ +
      on_disk(texts::SECOND_PART_HEADER).size() +
      mass_line(texts::FIRST_PART_MASS, total_a).size() +
      mass_line(texts::SECOND_PART_MASS, total_b).size();
  const auto blocks = static_cast<byte_count>(count);
  return blocks * block_without_number + decimal_digits_up_to(blocks);
}

numbered_blocks::decimal_counter::decimal_counter(std::int64_t first) {
  char text[DIGITS];
  const auto [end, error] = std::to_chars(text, text + DIGITS, first);
  assert(error == std::errc{} && first >= 0);
  const auto size = static_cast<std::size_t>(end - text);
  first_ = DIGITS - size;
  std::memcpy(digits_.data() + first_, text, size);
}

void numbered_blocks::decimal_counter::increment() {
  std::size_t at = DIGITS;
  while (at > first_ && digits_[at - 1] == '9') digits_[--at] = '0';
  if (at > first_) {
    ++digits_[at - 1];
  } else {
    assert(first_ > 0);
    digits_[--first_] = '1';
  }
}

numbered_blocks::numbered_blocks(const solution_report& report, fixed_mass total_a,
                                 fixed_mass total_b, std::int64_t first_number)
    : report_(report), total_a_(total_a), number_(first_number) {
  const std::string first_header = on_disk(texts::FIRST_PART_HEADER);
  const std::string second_header = on_disk(texts::SECOND_PART_HEADER);
  before_number_ = append_piece(pieces_, header_before_number());
  after_number_ = append_piece(pieces_, header_after_number() + first_header);
  const fixed_mass first_totals[2] = {total_a, total_b};
  std::size_t longest_masses = 0;
  for (int which = 0; which < 2; ++which) {
    const fixed_mass first = first_totals[which];
    const fixed_mass second = first_totals[1 - which];
    middle_[which] =
        append_piece(pieces_, mass_line(texts::FIRST_PART_MASS, first) + second_header);
    tail_[which] = append_piece(pieces_, mass_line(texts::SECOND_PART_MASS, second));
    longest_masses = std::max<std::size_t>(longest_masses, middle_[which].size + tail_[which].size);
  }
  pieces_.append(COPY_SLACK, '\0');
  largest_block_ = before_number_.size + decimal_counter::DIGITS + after_number_.size +
                   report.item_bytes_ + longest_masses + std::max(report.group_copy_, COPY_SLACK);
}

void numbered_blocks::write_next(text_writer& out, subset_bits subset, fixed_mass first_total) {
  write_block(out, subset, first_total);
}

void numbered_blocks::write_next_wide(text_writer& out, wide_subset subset,
                                      fixed_mass first_total) {
  write_block(out, subset, first_total);
}

char* numbered_blocks::put_next(char* at, subset_bits subset, fixed_mass first_total) {
  return put_block(at, subset, first_total);
}

template <typename Bits>
void numbered_blocks::write_block(text_writer& out, Bits subset, fixed_mass first_total) {
  if (!out.ok()) return;
  char* const begin = out.room(largest_block_);
  out.commit(static_cast<std::size_t>(put_block(begin, subset, first_total) - begin));
}

template <typename Bits>
char* numbered_blocks::put_block(char* begin, Bits subset, fixed_mass first_total) {
  const Bits all = all_items<Bits>(report_.n_);
  const int which = first_total == total_a_ ? 0 : 1;
  const char* const pieces = pieces_.data();
  const auto put = [pieces](char* at, piece text) {
    return copy_padded(at, pieces + text.begin, text.size);
  };

  char* end = put(begin, before_number_);
  end = copy_padded(end, number_.digits(), number_.size());
  end = put(end, after_number_);
  end = report_.put_items(end, subset & all);
  end = put(end, middle_[which]);
  end = report_.put_items(end, ~subset & all);
  end = put(end, tail_[which]);
  number_.increment();
  return end;
}

}  // namespace balance
