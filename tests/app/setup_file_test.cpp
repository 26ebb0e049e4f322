// PanelSetup files: what is written reads back to the same values; what is damaged,
// foreign or of a later version is refused with its line and reason; and the
// file is read without letting a FIFO or a huge file hold or swamp the reader.
#include "app/setup_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <clocale>
#include <fstream>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

using orvexsetup::Refusal;
using orvexsetup::PanelSetup;

PanelSetup sample() {
  PanelSetup s;
  const double times[] = {0.001, 16777.215, 0.1, 1.5, 2.345, 0.3, 7, 99.999, 12.01, 0.007, 3, 4,
                          5,     6,         8,   9,   10,    11,  12, 13,     14,    15,    16, 1};
  for (int i = 0; i < 24; ++i) {
    s.ticked[i] = i % 3 == 0;
    s.times[i] = times[i];
  }
  s.commonTime = 0.125;
  s.manualOn = true;
  return s;
}

void expectSame(const PanelSetup& a, const PanelSetup& b) {
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(a.ticked[i], b.ticked[i]) << "channel " << i + 1;
    EXPECT_EQ(a.times[i], b.times[i]) << "channel " << i + 1;  // exactly, not nearly
  }
  EXPECT_EQ(a.commonTime, b.commonTime);
  EXPECT_EQ(a.manualOn, b.manualOn);
}

TEST(SetupFile, WhatIsWrittenReadsBackExactlyInEveryLocale) {
  testsupport::ScratchDir dir;
  ASSERT_TRUE(dir.made());
  for (const char* locale : {"C", "ru_RU.UTF-8"}) {
    std::setlocale(LC_ALL, locale);
    const std::string path = dir.file("bench.setup.json");
    std::string reason;
    ASSERT_TRUE(orvexsetup::writeSetupFile(path, sample(), &reason)) << reason;
    PanelSetup back;
    Refusal refusal;
    ASSERT_TRUE(orvexsetup::readSetupFile(path, &back, &refusal)) << refusal.reason;
    expectSame(back, sample());
    // Times are decimal strings with the point, whatever the locale.
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find(R"({"channel": 2, "ticked": false, "time": "16777.215"})"), std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("common_time": "0.125")"), std::string::npos);
  }
  std::setlocale(LC_ALL, "C");
}

// The sample's text with `from` replaced by `to` (the first occurrence).
std::string changed(const std::string& from, const std::string& to) {
  std::string text = orvexsetup::setupText(sample());
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(SetupFile, DamagedForeignAndLaterFilesAreRefusedWithTheLine) {
  // Lines of the sample (a JSON fault is named where the parser stops,
  // the next token): 1 "{", 2 format, 3 version, 4 "channels": [, 5..28
  // the channels 1..24, 29 "]", 30 common_time, 31 manual_switch.
  struct Case {
    std::string text;
    int line;
    std::string reason;  // a part of it
  };
  const Case cases[] = {
      {changed("\"ticked\": false, \"time\": \"16777.215\"},", "\"ticked\": false"), 7, "JSON"},
      {"{\"window\": {\"width\": 4}}\n", 1, "не файл настройки"},
      {"[1, 2, 3]\n", 1, "не файл настройки"},
      {changed("\"version\": 1", "\"version\": 2"), 3, "версия формата 2 не поддерживается"},
      {changed("\"version\": 1", "\"version\": \"1\""), 3, "версии"},
      {changed(R"("16.000"},
    {"channel": 24, "ticked": false, "time": "1.000"}
)", R"("16.000"}
)"), 4, "23 строк"},
      {changed(R"("channel": 3,)", R"("channel": 4,)"), 7, "строка канала 3"},
      {changed(R"("time": "0.100")", R"("time": "0.1005")"), 7, "0.1005"},
      {changed(R"("time": "0.100")", R"("time": "0.000")"), 7, "не от 0.001"},
      {changed(R"("time": "0.100")", R"("time": "16777.001")"), 7, "не передаётся точно"},
      {changed(R"("time": "0.100")", R"("time": 0.1)"), 7, "не строка"},
      {changed(R"("ticked": true, "time": "1.500")", R"("ticked": "yes", "time": "1.500")"), 8,
       "ticked"},
      {changed(R"("manual_switch": "on")", R"("manual_switch": "maybe")"), 31, "manual_switch"},
      {changed(R"("common_time": "0.125",)", R"("common_time": "0.125", "colour": "red",)"), 30,
       "неизвестный ключ «colour»"},
      {changed(R"("common_time": "0.125",)", R"("common_time": "0.125", "common_time": "2",)"),
       30, "задан дважды"},
      {changed(R"(,
  "manual_switch": "on")", ""), 1, "manual_switch"},
  };
  for (const Case& c : cases) {
    PanelSetup s;
    Refusal refusal;
    EXPECT_FALSE(orvexsetup::parseSetup(c.text, &s, &refusal)) << c.text;
    EXPECT_EQ(refusal.line, c.line) << c.reason << "\n" << c.text;
    EXPECT_NE(refusal.reason.find(c.reason), std::string::npos)
        << refusal.reason << " / expected: " << c.reason;
  }
}

TEST(SetupFile, OnlyRegularFilesOfASetupsSizeAreRead) {
  testsupport::ScratchDir dir;
  ASSERT_TRUE(dir.made());
  const std::string fifo = dir.file("fifo.setup.json");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = dir.file("huge.setup.json");
  std::ofstream(huge) << std::string(orvexsetup::kLargestFile + 1, ' ');
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {fifo, "не обычный файл"},  // not waited on for a writer (a wait hangs the test)
      {dir.path().string(), "не обычный файл"},
      {huge, "больше 64 КиБ"},
      {dir.file("missing.setup.json"), "не открывается"},
  };
  for (const Case& c : cases) {
    PanelSetup s;
    Refusal refusal;
    EXPECT_FALSE(orvexsetup::readSetupFile(c.path, &s, &refusal)) << c.path;
    EXPECT_NE(refusal.reason.find(c.reason), std::string::npos) << refusal.reason;
    EXPECT_EQ(refusal.line, 0);
  }
}

}  // namespace
