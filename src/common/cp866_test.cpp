#include "common/cp866.h"

#include <gtest/gtest.h>

#include <string>

#include "support/golden.h"

namespace balance {
namespace {

using testing::to_cp866;

// Texts made CP866 at compile time hold the bytes of the tests' own conversion: the whole
// alphabet, Ё ё, the sign № and ASCII, control bytes included.
TEST(Cp866, CompileTimeTextsAreTheirCp866Bytes) {
  EXPECT_EQ(std::string(cp866(u8"Введите имя файла без расширения .txt:  ")),
            to_cp866("Введите имя файла без расширения .txt:  "));
  EXPECT_EQ(std::string(cp866(u8"Ёлка ёж № 5\r\n")), to_cp866("Ёлка ёж № 5\r\n"));
  EXPECT_EQ(
      std::string(cp866(u8"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя")),
      to_cp866("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя"));
}

}  // namespace
}  // namespace balance
