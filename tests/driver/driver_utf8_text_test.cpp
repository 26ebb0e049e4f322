// The driver's texts in UTF-8: the same text as the Windows-1251 function,
// whole in a buffer of TLORVEX_UTF8_MESSAGE_SIZE, and cut only between
// characters in a smaller one.
#include <gtest/gtest.h>

#include <string>

#include "driver/tlorvex.h"

namespace {

TEST(DriverUtf8Text, GivesTheDriversTextInUtf8) {
  char text[TLORVEX_UTF8_MESSAGE_SIZE];
  ASSERT_EQ(tlorvex_error_message_utf8(VI_NULL, TLORVEX_ERROR_NOT_OPEN, text, sizeof text),
            VI_SUCCESS);
  EXPECT_STREQ(text, "Сеанс модуля не открыт");
  ASSERT_EQ(tlorvex_error_message_utf8(VI_NULL, VI_ERROR_PARAMETER7, text, sizeof text),
            VI_SUCCESS);
  EXPECT_STREQ(text, "Неверное значение параметра 7");
}

TEST(DriverUtf8Text, ASmallBufferCutsBetweenCharacters) {
  struct Case {
    size_t size;
    const char* expected;
  };
  // Each Cyrillic letter takes two bytes: room for three bytes holds one.
  for (const Case& c : {Case{1, ""}, Case{2, ""}, Case{3, "С"}, Case{4, "С"}, Case{5, "Се"},
                        Case{8, "Сеа"}}) {
    char text[16];
    std::fill(std::begin(text), std::end(text), 'x');
    ASSERT_EQ(tlorvex_error_message_utf8(VI_NULL, TLORVEX_ERROR_NOT_OPEN, text, c.size),
              VI_SUCCESS);
    EXPECT_STREQ(text, c.expected) << "size " << c.size;
    EXPECT_EQ(text[c.size], 'x') << "written past size " << c.size;
  }
}

TEST(DriverUtf8Text, RefusesNoBuffer) {
  char text[4];
  EXPECT_EQ(tlorvex_error_message_utf8(VI_NULL, VI_SUCCESS, nullptr, 16), VI_ERROR_PARAMETER3);
  EXPECT_EQ(tlorvex_error_message_utf8(VI_NULL, VI_SUCCESS, text, 0), VI_ERROR_PARAMETER4);
}

}  // namespace
