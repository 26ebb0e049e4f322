// tlorvex_error_message: a Russian text for every status, bounded to the
// caller's 256 bytes, with or without a session.
#include <cstring>

#include "simulated_system.h"

namespace driver_test {
namespace {

// Every status a driver function can return: the driver's own, the
// instrument-driver codes and the VISA ones.
const ViStatus KNOWN_STATUSES[] = {
    VI_SUCCESS,
    TLORVEX_ERROR_CMD_REFUSED,
    TLORVEX_ERROR_NOT_OPEN,
    TLORVEX_ERROR_NO_TIME,
    VI_ERROR_PARAMETER1,
    VI_ERROR_PARAMETER2,
    VI_ERROR_PARAMETER3,
    VI_ERROR_PARAMETER4,
    VI_ERROR_PARAMETER5,
    VI_ERROR_PARAMETER6,
    VI_ERROR_PARAMETER7,
    VI_ERROR_PARAMETER8,
    VI_ERROR_FAIL_ID_QUERY,
    VI_ERROR_INV_RESPONSE,
    VI_WARN_NSUP_ID_QUERY,
    VI_WARN_NSUP_RESET,
    VI_WARN_NSUP_SELF_TEST,
    VI_WARN_NSUP_ERROR_QUERY,
    VI_WARN_NSUP_REV_QUERY,
    VI_ERROR_SYSTEM_ERROR,
    VI_ERROR_INV_OBJECT,
    VI_ERROR_RSRC_LOCKED,
    VI_ERROR_INV_EXPR,
    VI_ERROR_RSRC_NFOUND,
    VI_ERROR_INV_RSRC_NAME,
    VI_ERROR_INV_ACC_MODE,
    VI_ERROR_TMO,
    VI_ERROR_NSUP_ATTR,
    VI_ERROR_BERR,
    VI_ERROR_ALLOC,
    VI_ERROR_IO,
    VI_ERROR_INV_SPACE,
    VI_ERROR_INV_OFFSET,
    VI_ERROR_INV_WIDTH,
    VI_ERROR_NSUP_OFFSET,
    VI_ERROR_NSUP_OPER,
    VI_ERROR_RSRC_BUSY,
    VI_ERROR_LIBRARY_NFOUND,
};

// The text written into a buffer with guard bytes behind the 256 the caller owns.
std::string boundedText(ViSession vi, ViStatus status) {
  ViChar buffer[512];
  std::memset(buffer, 0x55, sizeof buffer);
  EXPECT_EQ(tlorvex_error_message(vi, status, buffer), VI_SUCCESS);
  size_t length = strnlen(buffer, 256);
  EXPECT_LT(length, 256u) << "unterminated";
  for (size_t i = 256; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0x55) << "overrun at " << i;
  return std::string(buffer, length);
}

// Windows-1251 Cyrillic letters are bytes 0xC0..0xFF (and Ё/ё).
bool hasCyrillic(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0xC0 || c == 0xA8 || c == 0xB8) return true;
  return false;
}

TEST(DriverErrorText, EveryStatusHasItsOwnRussianText) {
  SimulatedSystem sys;
  ViSession vi = openOrvex();
  std::vector<std::string> seen;
  for (ViStatus status : KNOWN_STATUSES) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<uint32_t>(status));
    std::string text = boundedText(VI_NULL, status);
    EXPECT_TRUE(hasCyrillic(text)) << text;
    EXPECT_EQ(text.find("Неизвестн"), std::string::npos) << text;
    // The same text whether or not a session is open.
    EXPECT_EQ(boundedText(vi, status), text);
    for (const std::string& other : seen) EXPECT_NE(text, other);
    seen.push_back(text);
  }
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
}

TEST(DriverErrorText, UnknownStatusShowsItsNumber) {
  SimulatedSystem sys;
  EXPECT_EQ(boundedText(VI_NULL, static_cast<ViStatus>(0xBFFF1234)),
            "Неизвестная ошибка 0xBFFF1234");
  EXPECT_EQ(boundedText(VI_NULL, static_cast<ViStatus>(0xBFFC0903)),
            "Неизвестная ошибка 0xBFFC0903");
  EXPECT_EQ(boundedText(VI_NULL, 0x3FFC0899), "Неизвестный код завершения 0x3FFC0899");
  EXPECT_EQ(boundedText(12345, static_cast<ViStatus>(0x80000000)), "Неизвестная ошибка 0x80000000");
}

TEST(DriverErrorText, LongContextsStayWithinTheBuffer) {
  SimulatedSystem sys;
  // A resource name of 255 characters, which the driver accepts and VISA cannot find.
  std::string name = "VXI0::24::INSTR" + std::string(240, 'X');
  ViSession vi = VI_NULL;
  ViStatus s = tlorvex_init(name.data(), VI_TRUE, VI_TRUE, &vi);
  ASSERT_LT(s, VI_SUCCESS);
  std::string text = boundedText(VI_NULL, s);
  EXPECT_NE(text.find("при открытии модуля VXI0::24::INSTRXXX"), std::string::npos) << text;

  // Every channel refused at once: the longest refusal and self-test texts.
  vi = openOrvex();
  std::array<ViInt16, TLORVEX_CHANNELS> all{};
  all.fill(1);
  s = tlorvex_start(vi, all.data());
  ASSERT_EQ(s, TLORVEX_ERROR_NO_TIME);
  boundedText(vi, s);
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
}

TEST(DriverErrorText, NullBufferIsAParameterError) {
  EXPECT_EQ(tlorvex_error_message(VI_NULL, VI_ERROR_TMO, nullptr), VI_ERROR_PARAMETER3);
}

TEST(DriverErrorText, ContextBelongsToTheLastFailureOnly) {
  SimulatedSystem sys;
  ViSession vi = openOrvex();
  ASSERT_EQ(tlorvex_command(vi, 30, 1.0), VI_ERROR_PARAMETER2);
  EXPECT_EQ(errorText(vi, VI_ERROR_PARAMETER2),
            "Неверное значение параметра 2: номер канала 30 вне диапазона 1..24");
  // Another status, or the same after a call that succeeded, gets its plain text.
  EXPECT_EQ(errorText(vi, VI_ERROR_PARAMETER3), "Неверное значение параметра 3");
  ASSERT_EQ(tlorvex_command(vi, 3, 1.0), VI_SUCCESS);
  EXPECT_EQ(errorText(vi, VI_ERROR_PARAMETER2), "Неверное значение параметра 2");
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
}

}  // namespace
}  // namespace driver_test
