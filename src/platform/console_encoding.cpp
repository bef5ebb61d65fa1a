#include "platform/console_encoding.h"

#include <array>
#include <cctype>
#include <utility>

namespace balance {

namespace {

// The characters of CP866 bytes 0x80 to 0xFF: the Russian alphabet, box drawing, Ё and ё, and a
// few signs.
constexpr std::array<char16_t, 128> UPPER_HALF = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// The suffix must be given in lower case, since only text is lowered. The cast matters because
// std::tolower is undefined for negative values other than EOF.
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text.remove_prefix(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != suffix[i]) return false;
  }
  return true;
}

bool set_and_not_empty(const char* variable) { return variable != nullptr && *variable != '\0'; }

}  // namespace

char16_t cp866_character(unsigned char byte) {
  // Bytes 0x80 to 0xFF map to indexes 0 to 127; 0xFC, for example, reads entry 124, U+2116.
  return byte < 0x80 ? char16_t{byte} : UPPER_HALF[byte - 0x80];
}

void append_cp866_as_utf8(std::string& out, std::string_view cp866) {
  for (const char byte : cp866) {
    const char16_t c = cp866_character(static_cast<unsigned char>(byte));
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // U+0410 becomes 0xD0 0x90: its upper bits give 0x10 and its low six bits give 0x10.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      // U+2116 splits into 0x2, 0x04 and 0x16, giving 0xE2 0x84 0x96.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

namespace {

// The code point of the UTF-8 sequence at the start of text and its length in bytes; a byte that
// does not begin a well-formed sequence (a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate or a value above U+10FFFF) is one character of its own, -1.
std::pair<char32_t, std::size_t> next_code_point(std::string_view text) {
  constexpr char32_t MALFORMED = static_cast<char32_t>(-1);
  // Reads the first byte unchecked, so text must not be empty.
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t smallest = 0;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    smallest = 0x10000;
  } else {
    return {MALFORMED, 1};
  }
  // Checked before the loop so that text[k] stays in range. Reporting length 1 lets the bytes
  // after a bad lead be decoded afresh: 0xD0 followed by 'z' yields '?' and then 'z'.
  if (text.size() < length) return {MALFORMED, 1};
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0) != 0x80) return {MALFORMED, 1};
    code_point = (code_point << 6) | (next & 0x3F);
  }
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  // The lead byte alone does not rule these out: 0xE0 0x80 0xAF decodes to 0x2F, below 0x800, and
  // lead 0xF4 can reach past 0x10FFFF.
  if (code_point < smallest || surrogate || code_point > 0x10FFFF) return {MALFORMED, 1};
  return {code_point, length};
}

// The CP866 byte of a character, '?' when CP866 has none.
char cp866_byte(char32_t code_point) {
  if (code_point < 0x80) return static_cast<char>(code_point);
  // The malformed marker equals no 16-bit entry, so it falls through to '?'.
  for (std::size_t i = 0; i < UPPER_HALF.size(); ++i) {
    if (UPPER_HALF[i] == code_point) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

void append_utf8_as_cp866(std::string& out, std::string_view utf8) {
  while (!utf8.empty()) {
    const auto [code_point, length] = next_code_point(utf8);
    out.push_back(cp866_byte(code_point));
    // The length is at least 1, so the loop ends.
    utf8.remove_prefix(length);
  }
}

bool names_utf8(std::string_view name) {
  // Without an '@', find returns npos and substr keeps the whole name.
  name = name.substr(0, name.find('@'));
  return ends_with_ignoring_case(name, "utf-8") || ends_with_ignoring_case(name, "utf8");
}

bool locale_speaks_utf8(std::string_view codeset, const char* lc_all, const char* lc_ctype,
                        const char* lang) {
  if (!codeset.empty()) return names_utf8(codeset);
  for (const char* name : {lc_all, lc_ctype, lang}) {
    if (set_and_not_empty(name)) return names_utf8(name);
  }
  return false;
}

bool names_classic_locale(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* name : {lc_all, lc_ctype, lang}) {
    if (set_and_not_empty(name)) {
      const std::string_view asked(name);
      return asked == "C" || asked == "POSIX";
    }
  }
  return true;
}

bool console_speaks_utf8(bool locale_utf8, bool classic_locale, bool terminal) {
  return locale_utf8 || (classic_locale && terminal);
}

std::string outside_text_as_cp866(std::string_view text) {
  std::string converted;
  for (std::string_view rest = text; !rest.empty();) {
    const auto [code_point, length] = next_code_point(rest);
    const char byte = cp866_byte(code_point);
    if (byte == '?' && code_point != U'?') return std::string(text);
    converted.push_back(byte);
    rest.remove_prefix(length);
  }
  return converted;
}

}  // namespace balance
