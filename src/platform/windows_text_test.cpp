#include "platform/windows_text.h"

#include <gtest/gtest.h>

#include <string>

namespace balance {
namespace {

// The word "данные" as the console's input code page, the ANSI code page and UTF-8 give it.
TEST(WindowsText, NamesFromEachCodePageBecomeTheSameCharacters) {
  const std::wstring characters = L"\x0434\x0430\x043D\x043D\x044B\x0435";
  EXPECT_EQ(widen("\xA4\xA0\xAD\xAD\xEB\xA5", 866), characters);
  EXPECT_EQ(widen("\xE4\xE0\xED\xED\xFB\xE5", 1251), characters);
  EXPECT_EQ(widen("данные", CP_UTF8), characters);
  EXPECT_EQ(utf8(characters), "данные");
  EXPECT_EQ(utf8(L"\x2116 \x0451 \xD83D\xDE00"), "№ ё 😀");
  EXPECT_EQ(widen("", CP_UTF8), L"");
  EXPECT_EQ(utf8(L""), "");
}

std::wstring current_directory() {
  std::wstring directory(GetCurrentDirectoryW(0, nullptr), L'\0');
  directory.resize(GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data()));
  if (!directory.ends_with(L'\\')) directory.push_back(L'\\');
  return directory;
}

// Short names stay as typed, so they mean what they always did; a name whose absolute form has
// MAX_PATH characters or more gets that form with the long-path prefix.
TEST(WindowsText, OnlyLongPathsGetTheLongPathPrefix) {
  const std::wstring long_part(MAX_PATH, L'n');
  const std::wstring at_limit(MAX_PATH - 1 - current_directory().size(), L'n');
  const struct {
    std::wstring path;
    std::wstring form;
  } rows[] = {
      {L"data.txt", L"data.txt"},
      {L"sub\\data.txt", L"sub\\data.txt"},
      {L"Y:drel", L"Y:drel"},
      {L"con", L"con"},
      {L"C:\\dir\\data.txt", L"C:\\dir\\data.txt"},
      {at_limit, at_limit},
      {at_limit + L"x", L"\\\\?\\" + current_directory() + at_limit + L"x"},
      {L"C:\\dir\\" + long_part, L"\\\\?\\C:\\dir\\" + long_part},
      {L"C:/dir/../" + long_part, L"\\\\?\\C:\\" + long_part},
      {L"\\\\server\\share\\" + long_part, L"\\\\?\\UNC\\server\\share\\" + long_part},
      {L"\\\\?\\C:\\" + long_part, L"\\\\?\\C:\\" + long_part},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(long_path_form(row.path), row.form) << utf8(row.path);
  }
  EXPECT_EQ(system_path("данные.txt"), L"\x0434\x0430\x043D\x043D\x044B\x0435.txt");
}

// The system's words for its error codes, as they follow a file name in a message: one line, no
// full stop of their own; nothing for a code the system has no text for.
TEST(WindowsText, SystemMessagesAreOneLineWithoutTheFullStop) {
  for (const DWORD error :
       {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
        ERROR_FILE_EXISTS, ERROR_DISK_FULL, ERROR_FILENAME_EXCED_RANGE, ERROR_NOT_SAME_DEVICE}) {
    SCOPED_TRACE(error);
    const std::string message = system_message(error);
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
    EXPECT_NE(message.back(), '.') << message;
    EXPECT_NE(message.back(), ' ') << message;
    wchar_t raw[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   raw, 512, nullptr);
    EXPECT_TRUE(utf8(raw).starts_with(message)) << message;
  }
  EXPECT_EQ(system_message(0x20000001), "");  // a customer code, which the system has no text for
}

}  // namespace
}  // namespace balance
