// The module's Windows-1251 texts as the panel shows them.
#include <gtest/gtest.h>

#include <QString>

#include "ui/platform/cp1251_text.h"

namespace {

TEST(Cp1251Text, ReadsEveryKindOfByte) {
  struct Case {
    const char* bytes;
    const char16_t* shown;
  } cases[] = {
      {"VXI0::24::INSTR", u"VXI0::24::INSTR"},
      {"\xCC\xEE\xE4\xF3\xEB\xFC \xED\xE5 \xEE\xF2\xEA\xF0\xFB\xF2", u"Модуль не открыт"},
      {"\xA8\xB8 \xB9 \x96 \x85", u"Ёё № – …"},
      {"\xC0\xDF\xE0\xFF", u"АЯая"},
      {"a\x98z", u"a\uFFFDz"},  // the one byte that stands for no character
  };
  for (const Case& c : cases)
    EXPECT_EQ(orvexui::fromCp1251(c.bytes), QString::fromUtf16(c.shown)) << c.bytes;
  EXPECT_TRUE(orvexui::fromCp1251(nullptr).isEmpty());
  EXPECT_TRUE(orvexui::fromCp1251("").isEmpty());
}

}  // namespace
