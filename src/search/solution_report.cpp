#include "search/solution_report.h"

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

// Room for any "%d" of a 64-bit integer and any "%7.3f" of a fixed mass in kilograms.
constexpr std::size_t NUMBER_ROOM = 32;

// Exact integer formatting of a mass line needs whole grams (thousandths) and a mass small enough
// that in_kilograms(mass) lies far closer to its thousandths than printf's rounding step: up to
// 1e11 kg the double is within 1e-5 of the decimal value, so "%7.3f" shows exactly those grams.
constexpr fixed_mass EXACT_MASS_LIMIT = 1'000'000'000'000'000;

std::string on_disk(std::string_view text) {
  std::string out;
  append_crlf(out, text);
  return out;
}

char* put(char* out, std::string_view bytes) {
  std::memcpy(out, bytes.data(), bytes.size());
  return out + bytes.size();
}

// The block number is written as "%d" prints it, and the parts' masses by put_exact_mass.
static_assert(texts::BLOCK_HEADER.conversion(0).width == 0);
static_assert(texts::FIRST_PART_MASS.conversion(0).width == 7);
static_assert(texts::FIRST_PART_MASS.conversion(0).precision == 3);
static_assert(texts::SECOND_PART_MASS.conversion(0).width == 7);
static_assert(texts::SECOND_PART_MASS.conversion(0).precision == 3);

// Writes in_kilograms(mass) as "%7.3f" prints it. REQUIRES: mass in whole grams and |mass|
// within EXACT_MASS_LIMIT.
char* put_exact_mass(char* out, fixed_mass mass) {
  char digits[NUMBER_ROOM];
  char* const end = digits + sizeof digits;
  char* first = end;
  std::uint64_t thousandths =
      static_cast<std::uint64_t>(mass < 0 ? -mass : mass) / FIXED_UNITS_PER_GRAM;
  for (int i = 0; i < 3; ++i) {
    *--first = static_cast<char>('0' + thousandths % 10);
    thousandths /= 10;
  }
  *--first = '.';
  do {
    *--first = static_cast<char>('0' + thousandths % 10);
    thousandths /= 10;
  } while (thousandths != 0);
  if (mass < 0) *--first = '-';
  for (std::ptrdiff_t width = end - first; width < 7; ++width) *out++ = ' ';
  const auto size = static_cast<std::size_t>(end - first);
  std::memcpy(out, first, size);
  return out + size;
}

// The digits of all the numbers 1..last written in decimal.
std::uint64_t decimal_digits_up_to(std::uint64_t last) {
  std::uint64_t digits = 0;
  std::uint64_t first_of_width = 1;
  for (std::uint64_t width = 1; first_of_width <= last; ++width) {
    const std::uint64_t last_of_width = first_of_width > last / 10 ? last : first_of_width * 10 - 1;
    digits += (last_of_width - first_of_width + 1) * width;
    first_of_width = last_of_width + 1;
    if (last_of_width == last) break;
  }
  return digits;
}

bool is_exact(fixed_mass mass) {
  return mass % FIXED_UNITS_PER_GRAM == 0 && mass <= EXACT_MASS_LIMIT && mass >= -EXACT_MASS_LIMIT;
}

}  // namespace

solution_report::solution_report(const fixed_masses& masses, int n) : n_(n) {
  assert(n >= 0 && n <= 64 && masses.size() > static_cast<std::size_t>(n));
  // Each item line is formatted once; a block then copies the lines of its items.
  item_starts_.assign(static_cast<std::size_t>(n) + 2, 0);
  std::string line;
  for (int k = 1; k <= n; ++k) {
    line.clear();
    format_text(line, texts::ITEM_LINE, k, in_kilograms(masses[static_cast<std::size_t>(k)]));
    item_starts_[static_cast<std::size_t>(k)] = item_lines_.size();
    append_crlf(item_lines_, line);
  }
  item_starts_[static_cast<std::size_t>(n) + 1] = item_lines_.size();

  // A line of one conversion, split around it.
  const auto split = []<conversion_kind Kind>(format_string<Kind> text) {
    const format_piece conversion = text.conversion(0);
    return line_pieces{on_disk(text.view().substr(0, conversion.begin)),
                       on_disk(text.view().substr(conversion.end))};
  };
  header_ = split(texts::BLOCK_HEADER);
  first_mass_ = split(texts::FIRST_PART_MASS);
  second_mass_ = split(texts::SECOND_PART_MASS);
  first_part_header_ = on_disk(texts::FIRST_PART_HEADER);
  second_part_header_ = on_disk(texts::SECOND_PART_HEADER);

  // A fallback mass line is the whole line formatted, no longer than pieces plus NUMBER_ROOM.
  largest_block_ = header_.before.size() + NUMBER_ROOM + header_.after.size() +
                   first_part_header_.size() + item_lines_.size() + first_mass_.before.size() +
                   NUMBER_ROOM + first_mass_.after.size() + second_part_header_.size() +
                   second_mass_.before.size() + NUMBER_ROOM + second_mass_.after.size();
}

// Writes a mass line: by integer arithmetic when that is exact, else formatted whole as before.
char* solution_report::put_mass_line(char* out, const line_pieces& pieces, mass_line_text line_text,
                                     fixed_mass total) const {
  if (!is_exact(total)) {
    std::string line;
    format_text(line, line_text, in_kilograms(total));
    std::string bytes = on_disk(line);
    assert(bytes.size() <= pieces.before.size() + NUMBER_ROOM + pieces.after.size());
    return put(out, bytes);
  }
  out = put(out, pieces.before);
  out = put_exact_mass(out, total);
  return put(out, pieces.after);
}

void solution_report::write_block(text_writer& writer, std::int64_t number, subset_bits subset,
                                  fixed_mass first_total, fixed_mass second_total) const {
  if (!writer.ok()) return;

  const subset_bits all_items = n_ == 64 ? ~subset_bits{0} : (subset_bits{1} << n_) - 1;
  const auto put_items = [this](char* out, subset_bits items) {
    for (; items != 0; items &= items - 1) {
      const auto k = static_cast<std::size_t>(std::countr_zero(items)) + 1;
      const std::size_t start = item_starts_[k];
      out = put(out, {item_lines_.data() + start, item_starts_[k + 1] - start});
    }
    return out;
  };

  char* const begin = writer.room(largest_block_);
  char* out = put(begin, header_.before);
  out = std::to_chars(out, out + NUMBER_ROOM, number).ptr;
  out = put(out, header_.after);
  out = put(out, first_part_header_);
  out = put_items(out, subset & all_items);
  out = put_mass_line(out, first_mass_, texts::FIRST_PART_MASS, first_total);
  out = put(out, second_part_header_);
  out = put_items(out, ~subset & all_items);
  out = put_mass_line(out, second_mass_, texts::SECOND_PART_MASS, second_total);
  writer.commit(static_cast<std::size_t>(out - begin));
}

std::size_t solution_report::mass_line_bytes(const line_pieces& pieces, mass_line_text line_text,
                                             fixed_mass total) const {
  std::string line(pieces.before.size() + NUMBER_ROOM + pieces.after.size(), '\0');
  char* const begin = line.data();
  return static_cast<std::size_t>(put_mass_line(begin, pieces, line_text, total) - begin);
}

std::uint64_t solution_report::blocks_bytes(std::int64_t count, fixed_mass total_a,
                                            fixed_mass total_b) const {
  if (count <= 0) return 0;
  // Every block lists each item once, in one part or the other; only the number's digits and
  // the two mass lines differ, and the mass lines add up alike whichever part is first.
  const std::uint64_t block_without_number =
      header_.before.size() + header_.after.size() + first_part_header_.size() +
      item_lines_.size() + second_part_header_.size() +
      mass_line_bytes(first_mass_, texts::FIRST_PART_MASS, total_a) +
      mass_line_bytes(second_mass_, texts::SECOND_PART_MASS, total_b);
  const auto blocks = static_cast<std::uint64_t>(count);
  return blocks * block_without_number + decimal_digits_up_to(blocks);
}

}  // namespace balance
