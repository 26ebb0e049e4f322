// tlorvex_error_message: the text driver/README.md documents for every status,
// bounded to the caller's 256 bytes, with or without a session.
#include <iconv.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "simulated_system.h"

namespace driver_test {
namespace {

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

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// UTF-8 (the README) to Windows-1251 (what the driver writes).
std::string toCp1251(const std::string& utf8) {
  iconv_t cd = iconv_open("CP1251", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
  std::string in = utf8;
  std::string out(in.size() + 1, '\0');
  char* from = in.data();
  char* to = out.data();
  size_t left = in.size(), room = out.size();
  const bool ok = iconv(cd, &from, &left, &to, &room) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return "<not CP1251: " + utf8 + ">";
  out.resize(out.size() - room);
  return out;
}

struct DocumentedText {
  ViStatus status;
  std::string text;  // CP1251
};

// The rows of the README's table of codes that give a value: "| name | 0x... | text |";
// the parameter row "0xBFFC0001 … 0xBFFC0008" with "… 8" stands for all eight.
std::vector<DocumentedText> documentedTexts() {
  std::ifstream in(DRIVER_README);
  EXPECT_TRUE(in) << DRIVER_README;
  std::vector<DocumentedText> rows;
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (line.rfind("| code | value | text |", 0) == 0) inTable = true;
    if (!inTable) continue;
    if (line.empty() || line[0] != '|') break;
    std::vector<std::string> cells;
    std::stringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(trimmed(cell));
    if (cells.size() < 3 || cells[1].rfind("0x", 0) != 0) continue;
    const ViStatus first = static_cast<ViStatus>(std::stoul(cells[1], nullptr, 16));
    const std::string text = toCp1251(cells[2]);
    const size_t range = cells[1].find("\xE2\x80\xA6 0x");  // "… 0x" in UTF-8
    if (range == std::string::npos) {
      rows.push_back({first, text});
      continue;
    }
    // "Неверное значение параметра 1 … 8": one row per number.
    const ViStatus last =
        static_cast<ViStatus>(std::stoul(cells[1].substr(range + 4), nullptr, 16));
    const std::string stem = text.substr(0, text.find(" 1 "));
    for (ViStatus s = first; s <= last; ++s)
      rows.push_back({s, stem + " " + std::to_string(s - first + 1)});
  }
  return rows;
}

TEST(DriverErrorText, EveryStatusHasTheTextTheReadmeDocuments) {
  SimulatedSystem sys;
  ViSession vi = openOrvex();
  const std::vector<DocumentedText> rows = documentedTexts();
  // The driver's three, the instrument-driver and the VISA codes it can return.
  EXPECT_GE(rows.size(), 37u) << "the README's table was not read whole";
  for (const DocumentedText& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<uint32_t>(row.status));
    EXPECT_EQ(boundedText(VI_NULL, row.status), row.text);
    // The same text whether or not a session is open.
    EXPECT_EQ(boundedText(vi, row.status), row.text);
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
