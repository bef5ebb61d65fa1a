/*
 * Converts text between UTF-16 and byte encodings, and builds on that to prepare paths for wide
 * file calls and to fetch system error messages. A UTF-8 name is widened, made absolute to measure
 * it, and given a prefix only when it is long. Failures come back as empty strings.
 */
#include "platform/windows_text.h"

namespace balance {

namespace {

constexpr std::wstring_view LONG_PATH_PREFIX = L"\\\\?\\";
constexpr std::wstring_view LONG_UNC_PREFIX = L"\\\\?\\UNC\\";
constexpr std::wstring_view DEVICE_PREFIX = L"\\\\.\\";
constexpr std::wstring_view UNC_START = L"\\\\";

// Whether a message ends with c, after which it is cut.
bool ends_with(const std::wstring& text, wchar_t c) { return !text.empty() && text.back() == c; }

}  // namespace

std::wstring widen(std::string_view text, UINT code_page) {
  // The API takes lengths as int, so longer text is refused before the cast.
  if (text.empty() || text.size() > 0x7FFFFFFF) return {};
  const int bytes = static_cast<int>(text.size());
  // With no output buffer the call only measures; the second call fills a string of that size.
  const int length = MultiByteToWideChar(code_page, 0, text.data(), bytes, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), bytes, wide.data(), length);
  return wide;
}

std::string utf8(std::wstring_view wide) {
  if (wide.empty() || wide.size() > 0x7FFFFFFF) return {};
  const int characters = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), characters, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), characters, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

std::wstring full_path(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    // On success the length leaves out the terminating zero. A 300-character path first returns
    // 301, the size needed; the second pass returns 300, which is below 301, and ends the loop.
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);  // the size needed, its terminating zero included
  }
}

std::wstring long_path_form(const std::wstring& path) {
  const std::wstring full = full_path(path);
  // An empty result from full_path also passes here, so the path goes on unchanged.
  if (full.size() < MAX_PATH) return path;
  // Prefixed already, or a device's name, which the prefix would turn into a file's.
  if (full.starts_with(LONG_PATH_PREFIX) || full.starts_with(DEVICE_PREFIX)) return full;
  // Tested after the prefixes above, which also start with two backslashes. Those two are dropped
  // as the UNC prefix replaces them.
  if (full.starts_with(UNC_START)) {
    return std::wstring(LONG_UNC_PREFIX) + full.substr(UNC_START.size());
  }
  return std::wstring(LONG_PATH_PREFIX) + full;
}

std::wstring system_path(std::string_view name) { return long_path_form(widen(name, CP_UTF8)); }

std::string system_message(DWORD error) {
  wchar_t* buffer = nullptr;
  // Without line breaks of its own: a message that the system wraps comes on one line.
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                      FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
  const DWORD length =
      FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return {};
  std::wstring text(buffer, length);
  LocalFree(buffer);
  // Trailing blanks go first, since they would hide the full stop: "Denied. " becomes "Denied."
  // and then "Denied".
  while (ends_with(text, L' ') || ends_with(text, L'\r') || ends_with(text, L'\n')) {
    text.pop_back();
  }
  if (ends_with(text, L'.')) text.pop_back();
  return utf8(text);
}

}  // namespace balance
