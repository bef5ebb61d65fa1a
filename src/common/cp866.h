// Compile-time conversion of UTF-8 string literals to CP866 byte strings, so that the program's
// Russian texts stay readable in the source while the bytes written are the console's code page.
// Only ASCII, the Russian alphabet (Ё and ё included) and the sign № are accepted; anything else
// is a compile error.
#pragma once

#include <cstddef>
#include <string_view>

namespace balance {

template <std::size_t N>
struct cp866_text {
  char bytes[N] = {};
  std::size_t length = 0;

  constexpr std::string_view view() const { return {bytes, length}; }
  constexpr std::size_t size() const { return length; }
  constexpr operator std::string_view() const { return view(); }
};

namespace detail {

constexpr char cp866_byte(char32_t code_point) {
  if (code_point < 0x80) return static_cast<char>(code_point);
  if (code_point >= U'А' && code_point <= U'п')
    return static_cast<char>(0x80 + (code_point - U'А'));
  if (code_point >= U'р' && code_point <= U'я')
    return static_cast<char>(0xE0 + (code_point - U'р'));
  if (code_point == U'Ё') return static_cast<char>(0xF0);
  if (code_point == U'ё') return static_cast<char>(0xF1);
  if (code_point == U'№') return static_cast<char>(0xFC);
  throw "character has no CP866 byte in this program's alphabet";
}

}  // namespace detail

// cp866(u8"...") yields the CP866 bytes of a UTF-8 literal (without its terminating zero).
template <std::size_t N>
consteval cp866_text<N> cp866(const char8_t (&utf8)[N]) {
  cp866_text<N> out{};
  std::size_t i = 0;
  while (i + 1 < N) {
    const unsigned lead = utf8[i];
    char32_t code_point = 0;
    std::size_t extra = 0;
    if (lead < 0x80) {
      code_point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      code_point = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      code_point = lead & 0x0F;
      extra = 2;
    } else {
      throw "unsupported UTF-8 sequence";
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      code_point = (code_point << 6) | (utf8[i + k] & 0x3F);
    }
    i += extra + 1;
    out.bytes[out.length++] = detail::cp866_byte(code_point);
  }
  return out;
}

}  // namespace balance
