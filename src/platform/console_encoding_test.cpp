#include "platform/console_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "support/golden.h"

#if !defined(_WIN32)
#include <iconv.h>
#endif

namespace balance {
namespace {

std::string as_utf8(std::string_view cp866) {
  std::string out;
  append_cp866_as_utf8(out, cp866);
  return out;
}

// Texts in CP866 come back as the UTF-8 they were written in.
TEST(ConsoleEncodingTest, OwnTextsComeBackAsWritten) {
  for (const char* utf8 : {"Введите имя файла без расширения .txt:  ", "Ёлка ёж № 5\r\n",
                           "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя"}) {
    EXPECT_EQ(as_utf8(testing::to_cp866(utf8)), utf8);
  }
}

#if !defined(_WIN32)
// Every byte against the C library's own CP866 converter.
TEST(ConsoleEncodingTest, EveryByteAsTheSystemConverts) {
  iconv_t converter = iconv_open("UTF-8", "CP866");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "no CP866 converter installed";
  for (int byte = 0; byte < 256; ++byte) {
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* in_at = in;
    char* out_at = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    ASSERT_NE(iconv(converter, &in_at, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1));
    EXPECT_EQ(as_utf8(std::string(1, static_cast<char>(byte))),
              std::string(out, sizeof out - out_left))
        << "byte " << byte;
  }
  iconv_close(converter);
}
#endif

std::string as_cp866(std::string_view utf8) {
  std::string out;
  append_utf8_as_cp866(out, utf8);
  return out;
}

// Every CP866 byte survives the way to UTF-8 and back.
TEST(ConsoleEncodingTest, EveryByteComesBackFromUtf8) {
  std::string all_bytes;
  for (int byte = 0; byte < 256; ++byte) all_bytes.push_back(static_cast<char>(byte));
  EXPECT_EQ(as_cp866(as_utf8(all_bytes)), all_bytes);
}

// Names in UTF-8 where CP866 bytes are written: what CP866 cannot hold is one '?' a character,
// and so is each byte of malformed UTF-8.
TEST(ConsoleEncodingTest, Utf8NamesAsCp866) {
  const struct {
    std::string utf8;
    std::string cp866;
  } rows[] = {
      {"data", "data"},
      {"данные", "\xA4\xA0\xAD\xAD\xEB\xA5"},
      {"Ёё №", "\xF0\xF1 \xFC"},
      {"café", "caf?"},
      {"日本", "??"},
      {"a😀!", "a?!"},                // four bytes
      {"\xFF\xFE", "??"},            // no UTF-8 at all
      {"\xD0", "?"},                 // cut short at the end
      {"\xD0z", "?z"},               // cut short before a character
      {"\xC0\xAF", "??"},            // an overlong '/'
      {"\xED\xA0\x80", "???"},       // a surrogate
      {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
      {"\x80z", "?z"},               // a stray continuation byte
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(as_cp866(row.utf8), row.cp866) << row.utf8;
  }
}

TEST(ConsoleEncodingTest, UnicodeCharactersOfBytes) {
  EXPECT_EQ(cp866_character('A'), u'A');
  EXPECT_EQ(cp866_character(0x80), u'А');
  EXPECT_EQ(cp866_character(0xAF), u'п');
  EXPECT_EQ(cp866_character(0xE0), u'р');
  EXPECT_EQ(cp866_character(0xF0), u'Ё');
  EXPECT_EQ(cp866_character(0xFC), u'№');
}

TEST(ConsoleEncodingTest, WhichNamesSayUtf8) {
  struct row {
    const char* name;
    bool utf8;
  };
  for (const row& r :
       {row{"UTF-8", true}, row{"utf8", true}, row{"ru_RU.UTF-8", true}, row{"C.utf8", true},
        row{"en_US.Utf-8@euro", true}, row{"ru_RU.KOI8-R", false}, row{"ANSI_X3.4-1968", false},
        row{"C", false}, row{"", false}, row{"UTF-8x", false}, row{"ru_RU.CP866", false}}) {
    EXPECT_EQ(names_utf8(r.name), r.utf8) << r.name;
  }
}

// How console text goes out on one stream: the installed locale's code set decides whether the
// locale is UTF-8, without one the environment's names in POSIX order (read case-blind); under the
// classic locale (C, POSIX, nothing set) a terminal gets UTF-8 and a pipe CP866.
TEST(ConsoleEncodingTest, ConsoleEncodingFromLocaleAndStream) {
  struct row {
    const char* codeset;  // "" when the locale is not installed
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8_on_terminal;
    bool utf8_in_pipe;
  };
  for (const row& r : {
           row{"UTF-8", nullptr, nullptr, "ru_RU.UTF-8", true, true},
           row{"ANSI_X3.4-1968", nullptr, nullptr, "C", true, false},  // installed classic
           row{"KOI8-R", nullptr, nullptr, "ru_RU.KOI8-R", false, false},
           row{"ANSI_X3.4-1968", nullptr, nullptr, "ru_RU.UTF-8", false, false},  // code set wins
           row{"", nullptr, nullptr, "ru_RU.UTF-8", true, true},                  // not installed
           row{"", nullptr, nullptr, "xx_YY.utf8", true, true},
           row{"", nullptr, nullptr, "de_DE.Utf-8@euro", true, true},
           row{"", "C", nullptr, "ru_RU.UTF-8", true, false},  // LC_ALL first
           row{"", "POSIX", "ru_RU.UTF-8", nullptr, true, false},
           row{"", "", "ru_RU.UTF-8", "C", true, true},  // empty is unset
           row{"", nullptr, "C", "ru_RU.UTF-8", true, false},
           row{"", nullptr, "ru_RU.CP866", "C.UTF-8", false, false},
           row{"", "ru_RU.CP866", nullptr, nullptr, false, false},
           row{"", nullptr, nullptr, nullptr, true, false},  // nothing set: classic
           row{"", "", "", "", true, false},
           row{"", nullptr, nullptr, "c", false, false},  // not the classic name
       }) {
    const bool utf8 = locale_speaks_utf8(r.codeset, r.lc_all, r.lc_ctype, r.lang);
    const bool classic = names_classic_locale(r.lc_all, r.lc_ctype, r.lang);
    const auto shown = [](const char* name) { return name != nullptr ? name : "-"; };
    SCOPED_TRACE(std::string(r.codeset) + " / " + shown(r.lc_all) + " / " + shown(r.lc_ctype) +
                 " / " + shown(r.lang));
    EXPECT_EQ(console_speaks_utf8(utf8, classic, true), r.utf8_on_terminal);
    EXPECT_EQ(console_speaks_utf8(utf8, classic, false), r.utf8_in_pipe);
  }
}

// A name among CP866 text: converted where it is UTF-8 that CP866 holds, else kept byte for byte.
TEST(ConsoleEncodingTest, OutsideTextAmongCp866) {
  struct row {
    std::string text;
    std::string shown;
  };
  for (const row& r : {
           row{"data", "data"}, row{"", ""},
           row{"данные/Ёж№", "\xA4\xA0\xAD\xAD\xEB\xA5/\xF0\xA6\xFC"}, row{"what?", "what?"},
           row{"日本", "日本"},                  // CP866 cannot hold it: kept
           row{"да日", "да日"},                  // not all of it either
           row{"\xA4\xA0\xAD", "\xA4\xA0\xAD"},  // not UTF-8: kept
           row{"д\xD0", "д\xD0"},                // cut short
       }) {
    EXPECT_EQ(outside_text_as_cp866(r.text), r.shown) << r.text;
  }
}

}  // namespace
}  // namespace balance
