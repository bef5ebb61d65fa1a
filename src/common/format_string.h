// Format texts whose conversions the compiler knows. A format_string<Kinds...> is a text with
// exactly the conversions Kinds, in order; it can only be made while compiling, from a text that
// is checked then, so format_text (common/format.h) can refuse to compile a call whose arguments
// do not match. The program's texts are made with checked_format<cp866(u8"...")>, which reads the
// kinds off the text itself and does not compile for a malformed text.
//
// A conversion is '%', an optional width (one or two digits, not starting with 0), an optional
// '.' with a precision (one or two digits), then 'd' for an integer (no precision) or 'f' for a
// real number (precision 6 when none is given); "%%" is a percent sign. Any other '%' is an error.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "common/cp866.h"
#include "common/types.h"

namespace balance {

enum class conversion_kind { integer, real };

// Whether a conversion of Kind takes an argument of type T: "%d" an int, a std::int64_t or a
// 128-bit signed integer (the run's wide figures), "%f" a double; nothing else, not even by an
// implicit conversion.
template <typename T, conversion_kind Kind>
concept format_argument_for = (Kind == conversion_kind::integer &&
                               (std::same_as<T, int> || std::same_as<T, std::int64_t> ||
                                std::same_as<T, wide_number>)) ||
                              (Kind == conversion_kind::real && std::same_as<T, double>);

// One piece of a format text: bytes copied as they are, a percent sign, a conversion, or a '%'
// that starts none of these.
struct format_piece {
  enum class type { literal, percent_sign, conversion, malformed };

  type what = type::literal;
  std::size_t begin = 0;  // offset of the piece in the text
  std::size_t end = 0;    // offset just past it
  int width = 0;          // of a conversion: the minimum width
  int precision = 6;      // of a real conversion: the decimals
  conversion_kind kind = conversion_kind::integer;
};

namespace detail {

// Reads the decimal digits at text[pos] into value, advancing pos; returns how many it read,
// stopping at three (more than the two a width or precision may have).
constexpr int read_digits(std::string_view text, std::size_t& pos, int& value) {
  int digits = 0;
  value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits <= 2; ++pos) {
    value = value * 10 + (text[pos] - '0');
    ++digits;
  }
  return digits;
}

}  // namespace detail

// The piece of text that starts at begin. REQUIRES: begin < text.size().
constexpr format_piece format_piece_at(std::string_view text, std::size_t begin) {
  using type = format_piece::type;
  // A loop, not text.find: some compilers cannot evaluate find on a constant's bytes while
  // compiling when the sanitizers instrument it.
  std::size_t percent = begin;
  while (percent < text.size() && text[percent] != '%') ++percent;
  if (percent != begin) return {type::literal, begin, percent};
  std::size_t pos = begin + 1;
  if (pos < text.size() && text[pos] == '%') return {type::percent_sign, begin, pos + 1};
  format_piece piece{type::malformed, begin, pos};
  // A leading 0 would be printf's zero-padding flag, which the formatting does not do.
  if (pos < text.size() && text[pos] == '0') return piece;
  if (detail::read_digits(text, pos, piece.width) > 2) return piece;
  bool has_precision = false;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const int digits = detail::read_digits(text, pos, piece.precision);
    if (digits == 0 || digits > 2) return piece;
    has_precision = true;
  }
  if (pos >= text.size()) return piece;
  if (text[pos] == 'd' && !has_precision) {
    piece.kind = conversion_kind::integer;
  } else if (text[pos] == 'f') {
    piece.kind = conversion_kind::real;
  } else {
    return piece;
  }
  piece.what = type::conversion;
  piece.end = pos + 1;
  return piece;
}

namespace detail {

// Whether every '%' of text starts a conversion or "%%".
constexpr bool is_well_formed(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const format_piece piece = format_piece_at(text, pos);
    if (piece.what == format_piece::type::malformed) return false;
    pos = piece.end;
  }
  return true;
}

// How many conversions text holds. REQUIRES: is_well_formed(text).
constexpr std::size_t conversion_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const format_piece piece = format_piece_at(text, pos);
    if (piece.what == format_piece::type::conversion) ++count;
    pos = piece.end;
  }
  return count;
}

// The index-th conversion of text; a malformed piece when there is none.
constexpr format_piece conversion_at(std::string_view text, std::size_t index) {
  for (std::size_t pos = 0; pos < text.size();) {
    const format_piece piece = format_piece_at(text, pos);
    if (piece.what == format_piece::type::malformed) return piece;
    if (piece.what == format_piece::type::conversion && index-- == 0) return piece;
    pos = piece.end;
  }
  return {format_piece::type::malformed, text.size(), text.size()};
}

template <conversion_kind... Kinds>
constexpr bool has_conversions(std::string_view text) {
  if (!is_well_formed(text) || conversion_count(text) != sizeof...(Kinds)) return false;
  const std::array<conversion_kind, sizeof...(Kinds)> kinds{Kinds...};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (conversion_at(text, i).kind != kinds[i]) return false;
  }
  return true;
}

}  // namespace detail

// A text with exactly the conversions Kinds, in order.
template <conversion_kind... Kinds>
class format_string {
 public:
  // REQUIRES, checked while compiling: text has the conversions Kinds, in order, and outlives
  // the program (a literal or a constant).
  consteval explicit format_string(std::string_view text) : text_(text) {
    if (!detail::has_conversions<Kinds...>(text)) throw "the text's conversions do not match";
  }

  static constexpr std::size_t conversion_count = sizeof...(Kinds);
  // Whether arguments of types Args fit the conversions. REQUIRES: conversion_count of them.
  template <typename... Args>
  static constexpr bool fits = (format_argument_for<Args, Kinds> && ...);

  constexpr std::string_view view() const { return text_; }
  constexpr std::size_t size() const { return text_.size(); }

  // The index-th conversion, for code that writes a number in its place itself.
  // REQUIRES: index < sizeof...(Kinds).
  constexpr format_piece conversion(std::size_t index) const {
    return detail::conversion_at(text_, index);
  }

 private:
  std::string_view text_;
};

// Whether arguments of types Args fit the conversions of Text, a format_string, in number and kind.
template <typename Text, typename... Args>
concept format_arguments_for =
    (sizeof...(Args) == Text::conversion_count) && Text::template fits<Args...>;

// Whether every '%' of Text starts a conversion or "%%".
template <cp866_text Text>
concept well_formed_format = detail::is_well_formed(Text.view());

namespace detail {

template <cp866_text Text,
          typename Indices = std::make_index_sequence<conversion_count(Text.view())>>
struct checked_format_of;

template <cp866_text Text, std::size_t... I>
struct checked_format_of<Text, std::index_sequence<I...>> {
  static constexpr format_string<conversion_at(Text.view(), I).kind...> value{Text.view()};
};

}  // namespace detail

// The format_string of a CP866 text, with the conversions it holds; names nothing (so does not
// compile) for a malformed text. Its bytes are the template argument's, which lives as long as
// the program.
template <cp866_text Text>
requires well_formed_format<Text>
inline constexpr auto checked_format = detail::checked_format_of<Text>::value;

}  // namespace balance
