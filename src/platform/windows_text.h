// Text where the program meets the Windows API. The program holds names, paths and the system's
// reasons in UTF-8; Windows takes and gives UTF-16. Here: the conversions both ways, the form of
// a path that the wide file calls take (with the long-path prefix where the ordinary form is too
// long), and the system's own words for an error code. Windows only.
#pragma once

#include <string>
#include <string_view>

#include "platform/windows_api.h"

namespace balance {

// Bytes in a code page (CP_UTF8 for the program's own names) as UTF-16; bytes the code page
// cannot decode become U+FFFD. Empty for empty text.
std::wstring widen(std::string_view text, UINT code_page);

// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8(std::wstring_view wide);

// The absolute form of path, with backslashes, of any length; empty when the system cannot make
// one.
std::wstring full_path(const std::wstring& path);

// path as the wide file calls take it: path itself while its absolute form is shorter than
// MAX_PATH, so that a name means to the system what it always has (relative to the current
// directory or drive, a device name such as con); beyond, the absolute form with the long-path
// prefix ("\\?\C:\...", "\\?\UNC\server\share\..."), which those calls take at any length.
std::wstring long_path_form(const std::wstring& path);

// A name of the program's own (UTF-8) as the wide file calls take it: long_path_form of its
// characters.
std::wstring system_path(std::string_view name);

// The system's text for an error code, in the user's language, in UTF-8, on one line and without
// its final full stop; empty when the system has none.
std::string system_message(DWORD error);

}  // namespace balance
