// Expected bytes for tests, written as readable UTF-8 in the test source and converted here to
// the code pages the program writes. This conversion is the tests' own, kept apart from the
// program's, so that a fault in either shows.
#pragma once

#include <string>
#include <string_view>

namespace balance::testing {

// UTF-8 text to CP866 bytes (Russian letters, Ё ё and № only beyond ASCII).
std::string to_cp866(std::string_view utf8);
// UTF-8 text to CP1251 bytes (Russian letters, Ё ё and № only beyond ASCII).
std::string to_cp1251(std::string_view utf8);
// Each '\n' as CR LF, as text files and the console store it.
std::string with_crlf(std::string_view text);

// The bytes with the number after each "Время выполнения (c) = " (in CP866 or CP1251), up to the
// line end, replaced by '#': the elapsed time is the one figure of a run that varies.
std::string mask_elapsed(const std::string& bytes);

// The reason a failed file operation gives, in UTF-8, as the run shows it after the file's name:
// on POSIX the program's own Russian words for posix_error where it has them, else the C
// library's words; on Windows the system's message for
// windows_error without its full stop and line end, or, where the system has none, the C
// library's words for posix_error.
std::string system_reason(int posix_error, unsigned long windows_error);

// The whole content of a regular file on disk, or "<missing>" when there is none to read.
std::string read_disk_file(const std::string& path);
void write_disk_file(const std::string& path, std::string_view bytes);

}  // namespace balance::testing
