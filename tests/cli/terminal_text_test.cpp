// Outside texts on their way to a terminal line or to JSON: what is escaped,
// what is kept, and how bytes that are not UTF-8 are read.
#include <gtest/gtest.h>

#include <string>

#include "cli/terminal_text.h"

namespace {

TEST(CtlTerminalText, ControlsAndBrokenUtf8AreEscapedPrintableTextIsKept) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"ORVEX-2 модуль", "ORVEX-2 модуль"},
      {"a\tb\nc\rd", "a\\x09b\\x0Ac\\x0Dd"},
      {"\x1b]0;PWNED\a\x1b[2J", "\\x1B]0;PWNED\\x07\\x1B[2J"},
      {"del\x7f", "del\\x7F"},
      {"c1 \xc2\x9b" "2J", "c1 \\xC2\\x9B2J"},               // the 8-bit CSI
      {"sep\xe2\x80\xa8" "x", "sep\\xE2\\x80\\xA8x"},        // U+2028
      {"cut \xd0", "cut \\xD0"},                            // a sequence cut short
      {"over\xc0\xaf", "over\\xC0\\xAF"},                   // an overlong '/'
      {"sur\xed\xa0\x80", "sur\\xED\\xA0\\x80"},            // a surrogate
      {"back\\slash", "back\\slash"},
      {"\xf0\x9f\x94\x8c", "\xf0\x9f\x94\x8c"},             // four bytes, printable
      {std::string("nul\0x", 5), "nul\\x00x"},
  };
  for (const auto& c : cases) EXPECT_EQ(orvexctl::printableText(c.in), c.out) << c.in;
}

TEST(CtlTerminalText, TextsThatAreNotUtf8AreReadAsWindows1251) {
  EXPECT_TRUE(orvexctl::isUtf8("ORVEX-2 модуль"));
  EXPECT_FALSE(orvexctl::isUtf8("ORV\xff\xfeX"));
  EXPECT_EQ(orvexctl::outsideToUtf8("ORV\xff\xfeX"), "ORVяюX");
  EXPECT_EQ(orvexctl::outsideToUtf8("\xd6\xe8\xf4\xf0\xee\xe2\xee\xe9"), "Цифровой");
  EXPECT_EQ(orvexctl::outsideToUtf8("ORVEX-2 модуль"), "ORVEX-2 модуль");
  // 0x98 is no character in Windows-1251.
  EXPECT_EQ(orvexctl::outsideToUtf8("a\x98z"), "a?z");
  // The letters' ends and the characters Windows-1251 scatters below them.
  const struct {
    const char* cp1251;
    const char* utf8;
  } bytes[] = {
      {"\xc0\xdf", "АЯ"}, {"\xe0\xff", "ая"},  {"\xa8\xb8", "Ёё"}, {"\xb9", "№"},
      {"\x80\x90", "Ђђ"}, {"\x88\x99", "€™"}, {"\x96\x97", "–—"}, {"\xa0", "\u00a0"},
      {"\xa5\xb4", "Ґґ"}, {"\xb2\xb3", "Іі"},  {"\xab\xbb", "«»"}, {"\x85", "…"},
  };
  for (const auto& b : bytes) EXPECT_EQ(orvexctl::cp1251ToUtf8(b.cp1251), b.utf8) << b.utf8;
  EXPECT_TRUE(orvexctl::isUtf8(orvexctl::outsideToUtf8("\x80\x81\x98\xff")));
}

TEST(CtlTerminalText, ATerminalWithoutCyrillicGetsOnlyWhatItCanShow) {
  const std::string ascii = orvexctl::convertText("Ошибка VXI", "UTF-8", "ASCII");
  EXPECT_EQ(ascii.substr(ascii.size() - 4), " VXI");
  for (unsigned char c : ascii) EXPECT_LT(c, 0x80) << ascii;
  EXPECT_EQ(orvexctl::convertText("Ошибка", "UTF-8", "KOI8-R"), "\xef\xdb\xc9\xc2\xcb\xc1");
  // A text that is already right passes as it is; one that only looks so does not.
  EXPECT_EQ(orvexctl::convertText("Ошибка", "UTF-8", "utf8"), "Ошибка");
  EXPECT_EQ(orvexctl::convertText("a\xff" "b", "UTF-8", "UTF-8"), "a?b");
  EXPECT_EQ(orvexctl::convertText("VXI0::24", "ANSI_X3.4-1968", "KOI8-R"), "VXI0::24");
  EXPECT_EQ(orvexctl::convertText("VXI", "UTF-8", "UTF-16LE"), std::string("V\0X\0I\0", 6));
}

}  // namespace
