// How the program's own texts, CP866 bytes, are shown where another encoding is read: the Unicode
// form of each CP866 byte, and whether the user's locale and the stream make console text UTF-8;
// and how text in UTF-8 (names) is written where CP866 bytes go.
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

// Whether the user's locale is UTF-8: from its code set (empty when that locale is not installed)
// or else from the name of the locale the environment asks for: LC_ALL, else LC_CTYPE, else LANG,
// the first one set and not empty (null when unset).
bool locale_speaks_utf8(std::string_view codeset, const char* lc_all, const char* lc_ctype,
                        const char* lang);

// Whether the environment asks for the classic locale: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty is C or POSIX, or none is.
bool names_classic_locale(const char* lc_all, const char* lc_ctype, const char* lang);

// Whether console text on one stream goes out as UTF-8 (with LF line ends) rather than as CP866
// (with CR LF): under a UTF-8 locale always, a pipe or a file too, so that scripts read it; and on
// a terminal under the classic locale, which terminals show as UTF-8 today (a fresh machine, a
// login without a locale).
bool console_speaks_utf8(bool locale_utf8, bool classic_locale, bool terminal);

// Text from outside (a name) as it stands among CP866 text: as CP866 when it is well-formed UTF-8
// whose every character CP866 holds; else its bytes unchanged, since they are then in some other
// encoding that only the user knows.
std::string outside_text_as_cp866(std::string_view text);

}  // namespace balance
