// How the program's own texts, CP866 bytes, are shown on a terminal that reads another encoding:
// the Unicode form of each CP866 byte, and whether the user's locale makes the terminal UTF-8; and
// how text in UTF-8 (names on Windows) is written where CP866 bytes go.
// Pure functions, so the same rules hold and are tested on every system.
#pragma once

#include <string>
#include <string_view>

namespace balance {

// The Unicode character of a CP866 byte (ASCII below 0x80).
char16_t cp866_character(unsigned char byte);

// Appends the UTF-8 form of CP866 text to out.
void append_cp866_as_utf8(std::string& out, std::string_view cp866);

// Appends UTF-8 text to out as CP866 bytes, each character that CP866 cannot hold, and each byte
// that is no part of a well-formed UTF-8 sequence, as '?'.
void append_utf8_as_cp866(std::string& out, std::string_view utf8);

// Whether a code set or a locale name says UTF-8: it ends in "UTF-8" or "utf8", in any case,
// before an optional "@modifier".
bool names_utf8(std::string_view name);

// Whether text for the terminal is UTF-8, from the code set of the user's locale (empty when that
// locale is not installed) or else from the name of the locale the environment asks for: LC_ALL,
// else LC_CTYPE, else LANG, the first one set and not empty (null when unset).
bool terminal_speaks_utf8(std::string_view codeset, const char* lc_all, const char* lc_ctype,
                          const char* lang);

}  // namespace balance
