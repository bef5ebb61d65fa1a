#include "platform/text_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace balance {
namespace {

// Both ways of writing line breaks give the same bytes.
TEST(TextBytes, EveryNewlineBecomesCrLf) {
  struct translation {
    std::string text;  // as the program holds it
    std::string out;   // as written
  };
  const translation rows[] = {
      {"", ""},
      {"abc", "abc"},
      {"\n", "\r\n"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"\r\n", "\r\r\n"},
      {std::string("\0\x1A\x80\xFF", 4), std::string("\0\x1A\x80\xFF", 4)},
  };
  for (const translation& row : rows) {
    SCOPED_TRACE(row.out);
    std::string appended = "x";
    append_crlf(appended, row.text);
    EXPECT_EQ(appended, "x" + row.out);

    std::string copied(2 * row.text.size(), '?');
    char* const end = copy_with_crlf(row.text, copied.data());
    copied.resize(static_cast<std::size_t>(end - copied.data()));
    EXPECT_EQ(copied, row.out);
  }
}

TEST(TextBytes, WhiteSpaceIsTheCLocalesSix) {
  const std::string white_space = " \t\n\v\f\r";
  for (int byte = 0; byte < 256; ++byte) {
    const bool expected = white_space.find(static_cast<char>(byte)) != std::string::npos;
    EXPECT_EQ(is_white_space(byte), expected) << "byte " << byte;
  }
  EXPECT_FALSE(is_white_space(-1));  // the end of a text
}

}  // namespace
}  // namespace balance
