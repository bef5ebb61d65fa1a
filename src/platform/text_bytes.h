// The byte rules of the program's text that the console and the files share: a line break is
// written as CR LF, and tokens are separated by the C locale's white space. Plain functions on
// bytes, with no other part of the program beneath them, so every layer can use the one
// definition.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace balance {

// Whether byte separates tokens: space, \t, \n, \v, \f or \r. Any other value, -1 (the end of
// a text) included, does not.
constexpr bool is_white_space(int byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
         byte == '\r';
}

// Copies text to out with each '\n' as CR LF; returns the end of what it wrote.
// REQUIRES: out has room for 2 * text.size() bytes.
inline char* copy_with_crlf(std::string_view text, char* out) {
  for (const char c : text) {
    if (c == '\n') *out++ = '\r';
    *out++ = c;
  }
  return out;
}

// Appends text to out with each '\n' as CR LF.
inline void append_crlf(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t newline = text.find('\n', pos);
    if (newline == std::string_view::npos) {
      out.append(text.substr(pos));
      return;
    }
    out.append(text.substr(pos, newline - pos));
    out.append("\r\n");
    pos = newline + 1;
  }
}

}  // namespace balance
