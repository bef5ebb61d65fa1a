/*
 * Builds the bytes that tests expect from a run and reads and writes the files they compare.
 * Expected text is held as UTF-8 in the source and passes through one decoder to become CP866 or
 * CP1251, with a per-page function choosing the byte for each code point. Files go through in
 * binary mode, so comparisons are byte for byte, line ends included. Two things differ between
 * runs or systems: elapsed times are masked on both sides of a comparison, and the system's reason
 * for a failure is looked up for the platform.
 */
#include "support/golden.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#if defined(_WIN32)
#include "platform/windows_api.h"
#endif

namespace balance::testing {

namespace {

// Decodes the UTF-8 text and maps each code point with to_byte.
template <typename Map>
std::string convert(std::string_view utf8, Map to_byte) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t code_point = lead;
    std::size_t length = 1;
    // The lead byte gives the sequence length and the top bits, and each continuation byte adds
    // six more. For "р" (D1 80), D1 & 1F is 0x11, and shifting by six and adding 0 gives U+0440.
    if (lead >= 0xE0) {
      code_point = lead & 0x0F;
      length = 3;
    } else if (lead >= 0xC0) {
      code_point = lead & 0x1F;
      length = 2;
    }
    for (std::size_t k = 1; k < length; ++k) {
      code_point = (code_point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += length;
    out.push_back(static_cast<char>(to_byte(code_point)));
  }
  return out;
}

}  // namespace

std::string to_cp866(std::string_view utf8) {
  return convert(utf8, [](char32_t c) -> unsigned {
    if (c < 0x80) return c;
    if (c == U'Ё') return 0xF0;
    if (c == U'ё') return 0xF1;
    if (c == U'№') return 0xFC;
    // CP866 splits the Cyrillic letters: А..п fill 0x80..0xAF, while р..я resume at 0xE0, so
    // U+0440 becomes 0xE0. One offset for both ranges would put р at 0xB0.
    if (c >= 0x0410 && c < 0x0440) return 0x80 + (c - 0x0410);  // А..п
    if (c >= 0x0440 && c < 0x0450) return 0xE0 + (c - 0x0440);  // р..я
    // Throwing makes a typo in an expected text fail the test loudly instead of comparing against
    // a substitute byte.
    throw std::invalid_argument("no CP866 byte for a character of the expected text");
  });
}

std::string to_cp1251(std::string_view utf8) {
  return convert(utf8, [](char32_t c) -> unsigned {
    if (c < 0x80) return c;
    if (c == U'Ё') return 0xA8;
    if (c == U'ё') return 0xB8;
    if (c == U'№') return 0xB9;
    if (c >= 0x0410 && c < 0x0450) return 0xC0 + (c - 0x0410);  // А..я
    throw std::invalid_argument("no CP1251 byte for a character of the expected text");
  });
}

// Expects bare "\n" line ends: a "\r\n" already in the text would come out as "\r\r\n".
std::string with_crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// A missing file, a directory or a link to nothing reads as "<missing>", which keeps it distinct
// from an empty file, read as "". The error_code overload keeps a failed lookup from throwing.
std::string read_disk_file(const std::string& path) {
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) return "<missing>";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_disk_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Replaces the number after each "Время выполнения (c) = " (in either code page) by '#'.
std::string mask_elapsed(const std::string& bytes) {
  const std::string labels[] = {to_cp866("Время выполнения (c) = "),
                                to_cp1251("Время выполнения (c) = ")};
  std::string masked;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t found = std::string::npos;
    std::size_t label_size = 0;
    // Takes whichever label comes first after pos. npos is the largest size_t, so a label that is
    // absent never wins the comparison.
    for (const std::string& label : labels) {
      const std::size_t at = bytes.find(label, pos);
      if (at < found) {
        found = at;
        label_size = label.size();
      }
    }
    if (found == std::string::npos) break;
    // The number runs up to the next '\r', which is kept, or to the end of the bytes if there is
    // none: the label followed by "0.12\r\n" becomes the label followed by "#\r\n".
    const std::size_t number_end = std::min(bytes.find('\r', found), bytes.size());
    masked.append(bytes, pos, found + label_size - pos).append("#");
    pos = number_end;
  }
  masked.append(bytes, std::min(pos, bytes.size()));
  return masked;
}

// Returns UTF-8 without a final full stop, since callers add their own. Windows looks up
// windows_error and falls back to posix_error if the system has no message; elsewhere only
// posix_error counts.
std::string system_reason(int posix_error, unsigned long windows_error) {
#if defined(_WIN32)
  wchar_t message[1024] = {};
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     windows_error, 0, message, static_cast<DWORD>(std::size(message)), nullptr);
  std::wstring text(message, length);
  // The line end has to go first, because the full stop is last only once it is removed.
  if (text.ends_with(L"\r\n")) text.resize(text.size() - 2);
  if (text.ends_with(L'.')) text.pop_back();
  if (!text.empty()) {
    // One UTF-16 unit needs at most three UTF-8 bytes, so the buffer always suffices; it is then
    // cut to the length written.
    std::string utf8(text.size() * 3, '\0');
    utf8.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                            static_cast<int>(utf8.size()), nullptr, nullptr)));
    return utf8;
  }
#else
  static_cast<void>(windows_error);
  // The program's own words for the failures a run meets.
  struct own_words {
    int posix_error;
    const char* words;
  };
  static constexpr own_words OWN[] = {
      {ENOENT, "нет такого файла или каталога"},
      {EACCES, "нет прав доступа"},
      {EPERM, "операция не разрешена"},
      {EROFS, "файловая система только для чтения"},
      {ENOSPC, "на диске нет места"},
      {EDQUOT, "превышена дисковая квота"},
      {EFBIG, "файл слишком велик"},
      {ENAMETOOLONG, "слишком длинное имя файла"},
      {EMFILE, "открыто слишком много файлов"},
      {ENFILE, "в системе открыто слишком много файлов"},
      {EIO, "ошибка ввода-вывода"},
      {EISDIR, "это каталог"},
      {ENOTDIR, "часть пути - не каталог"},
      {ELOOP, "слишком много уровней символьных ссылок"},
      {EEXIST, "файл уже существует"},
      {EBUSY, "устройство или ресурс занято"},
      {ETXTBSY, "файл занят"},
      {ENOMEM, "недостаточно памяти"},
      {ENXIO, "нет такого устройства или адреса"},
      {ENODEV, "нет такого устройства"},
  };
  // An error outside the table falls through to strerror.
  for (const own_words& own : OWN) {
    if (own.posix_error == posix_error) return own.words;
  }
#endif
  return std::strerror(posix_error);
}

}  // namespace balance::testing
