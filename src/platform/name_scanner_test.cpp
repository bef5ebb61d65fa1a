#include "platform/name_scanner.h"

#include <gtest/gtest.h>

#include <string>

namespace balance {
namespace {

struct scanned_line {
  std::string input;
  std::string word;
  bool rest_ignored;
  bool complete;  // the word's line ended within the input
};

const scanned_line LINES[] = {
    {"data\n", "data", false, true},
    {"  data   \r\n", "data", false, true},
    {"\n\n \t data\n", "data", false, true},
    {"  data   extra\n", "data", true, true},
    {"my data\r\n", "my", true, true},
    {"data", "data", false, false},
    {"data  ", "data", false, false},
    {"data extra", "data", true, false},
    {"", "", false, false},
    {" \n \r\n", "", false, false},
    {std::string("d\0junk\n", 7), "d", true, true},
    {std::string("d\0\n", 3), "d", true, true},
    {std::string("\0d\n", 3), "", true, true},
    {"\xA4\xA0\xAD\xAD\xEB\xA5\n", "\xA4\xA0\xAD\xAD\xEB\xA5", false, true},
    {"data\x0B\x0C\n", "data", false, true},
};

// Every row gives the same result however the input is cut into two pieces, as a terminal, a
// pipe or a file may deliver it.
TEST(NameScanner, FirstWordAndWhetherItsLineHeldMore) {
  for (const scanned_line& row : LINES) {
    for (std::size_t cut = 0; cut <= row.input.size(); ++cut) {
      SCOPED_TRACE(::testing::Message() << '"' << row.input << "\" cut at " << cut);
      const std::string_view input = row.input;
      name_scanner<char> scanner;
      const bool first_complete = scanner.take(input.substr(0, cut));
      const bool complete = first_complete || scanner.take(input.substr(cut));
      EXPECT_EQ(scanner.word(), row.word);
      EXPECT_EQ(scanner.rest_ignored(), row.rest_ignored);
      EXPECT_EQ(complete, row.complete);
    }
  }
}

// Once the line is complete, nothing after it counts: not the rest of the piece, not a later one.
TEST(NameScanner, NothingAfterTheWordsLineCounts) {
  name_scanner<char> scanner;
  EXPECT_TRUE(scanner.take("d\nmore words\n"));
  EXPECT_TRUE(scanner.take("and more"));
  EXPECT_EQ(scanner.word(), "d");
  EXPECT_FALSE(scanner.rest_ignored());
}

// A Windows console delivers characters, not bytes: the same rules, and the letters kept as typed.
TEST(NameScanner, ConsoleCharacters) {
  name_scanner<wchar_t> scanner;
  EXPECT_TRUE(
      scanner.take(L" \x0434\x0430\x043D\x043D\x044B\x0435 \x2116"
                   L"1\r\n"));
  EXPECT_EQ(scanner.word(), L"\x0434\x0430\x043D\x043D\x044B\x0435");
  EXPECT_TRUE(scanner.rest_ignored());
}

// A byte-order mark at the start of piped input goes, however the input is cut into pieces; the
// same bytes anywhere else, or a mark cut short, stay as they are.
TEST(NameScanner, ByteOrderMarkAtTheStartIsSkipped) {
  struct row {
    std::string input;
    std::string word;
    bool marked;
  };
  for (const row& r : {row{"\xEF\xBB\xBF"
                           "data\r\n",
                           "data", true},
                       row{"\xEF\xBB\xBF"
                           "\xD0\xB4\n",
                           "\xD0\xB4", true},
                       row{"\xEF\xBB\xBF", "", true}, row{"data\n", "data", false},
                       row{"", "", false}, row{"\xEF\xBB", "\xEF\xBB", false},  // cut short
                       row{"\xEF\xBBx\n", "\xEF\xBBx", false},
                       row{" \xEF\xBB\xBF"
                           "d\n",
                           "\xEF\xBB\xBF"
                           "d",
                           false},
                       row{"\xEF\xBB\xBF\xEF\xBB\xBF"
                           "d\n",
                           "\xEF\xBB\xBF"
                           "d",
                           true}}) {
    for (std::size_t cut = 0; cut <= r.input.size(); ++cut) {
      SCOPED_TRACE(::testing::PrintToString(r.input) + " cut at " + std::to_string(cut));
      name_scanner<char> scanner;
      byte_order_mark_filter mark;
      const std::string_view input(r.input);
      if (!scanner.take(mark.pass(input.substr(0, cut))) &&
          !scanner.take(mark.pass(input.substr(cut)))) {
        scanner.take(mark.rest());
      }
      EXPECT_EQ(scanner.word(), r.word);
      EXPECT_EQ(mark.marked(), r.marked);
    }
  }
}

}  // namespace
}  // namespace balance
