// The command journal against the simulated module: off until asked for, one
// JSON line per command in UTF-8, rotation, and write failures that never fail
// a command. Each test has its own scratch XDG_STATE_HOME.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "driver/tlorvex_journal.h"
#include "simulated_system.h"

namespace driver_test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct Heard {
  int event;
  std::string text;
};

void hear(int event, const char* text, void* context) {
  static_cast<std::vector<Heard>*>(context)->push_back({event, text});
}

class DriverJournal : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "orvex_journal_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    setenv("XDG_STATE_HOME", scratch_.c_str(), 1);
  }
  void TearDown() override {
    tlorvex_journal_listen(nullptr, nullptr);
    tlorvex_journal_close();
    fs::remove_all(scratch_);
  }

  fs::path journalPath() const { return fs::path(scratch_) / "orvex" / "journal.jsonl"; }

  static std::vector<Json> linesOf(const fs::path& file) {
    std::vector<Json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    return lines;
  }

  SimulatedSystem sys_;
  std::string scratch_;
};

TEST_F(DriverJournal, NoFileUntilACallerOpensIt) {
  ViSession vi = openOrvex();
  EXPECT_EQ(tlorvex_command(vi, 3, 0.5), VI_SUCCESS);
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
  EXPECT_FALSE(fs::exists(fs::path(scratch_) / "orvex"));
  char text[256];
  EXPECT_EQ(tlorvex_journal_status(text, sizeof text), TLORVEX_JOURNAL_CLOSED);

  ASSERT_EQ(tlorvex_journal_open(nullptr), VI_SUCCESS);
  EXPECT_EQ(tlorvex_journal_status(text, sizeof text), TLORVEX_JOURNAL_WRITING);
  EXPECT_EQ(text, journalPath().string());
  vi = openOrvex();
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
  ASSERT_EQ(linesOf(journalPath()).size(), 2u);

  // Closed again: later commands are not written.
  tlorvex_journal_close();
  vi = openOrvex();
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
  EXPECT_EQ(linesOf(journalPath()).size(), 2u);
}

// Every command kind, as the line for it reads; state reads stay out of the file.
TEST_F(DriverJournal, EachCommandIsOneLineWithItsArgumentsStatusAndText) {
  ASSERT_EQ(tlorvex_journal_open(nullptr), VI_SUCCESS);
  ViSession vi = openOrvex();
  auto flags = flagsFor({1, 3, 24});
  EXPECT_EQ(tlorvex_command(vi, 3, 0.5), VI_SUCCESS);
  EXPECT_EQ(tlorvex_group_command(vi, 1.25, flags.data()), VI_SUCCESS);
  EXPECT_EQ(tlorvex_set_cmd_time(vi, 2, 0.25), VI_SUCCESS);
  auto two = flagsFor({2});
  EXPECT_EQ(tlorvex_start(vi, two.data()), VI_SUCCESS);
  EXPECT_EQ(tlorvex_manual_cmd(vi, 5, 1), VI_SUCCESS);
  EXPECT_EQ(tlorvex_manual_group_cmd(vi, 0, flags.data()), VI_SUCCESS);
  states(vi);
  EXPECT_EQ(tlorvex_reset(vi), VI_SUCCESS);
  ViInt16 result = -1;
  ViChar message[256];
  EXPECT_EQ(tlorvex_self_test(vi, &result, message), VI_SUCCESS);
  EXPECT_EQ(tlorvex_command(vi, 25, 0.5), VI_ERROR_PARAMETER2);
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
  EXPECT_EQ(tlorvex_command(vi, 3, 0.5), VI_ERROR_INV_OBJECT);

  struct Expected {
    const char* kind;
    Json channels;  // null: no such field
    Json times;
    Json state;
    ViStatus status;
    const char* text;
  };
  const char* ok = "Операция выполнена успешно";
  const Json none;
  const Expected expected[] = {
      {"init", none, none, none, VI_SUCCESS, ok},
      {"command", {3}, {0.5}, none, VI_SUCCESS, ok},
      {"group_command", {1, 3, 24}, {1.25}, none, VI_SUCCESS, ok},
      {"set_cmd_time", {2}, {0.25}, none, VI_SUCCESS, ok},
      {"start", {2}, none, none, VI_SUCCESS, ok},
      {"manual_cmd", {5}, none, 1, VI_SUCCESS, ok},
      {"manual_group_cmd", {1, 3, 24}, none, 0, VI_SUCCESS, ok},
      {"reset", none, none, none, VI_SUCCESS, ok},
      {"self_test", none, none, none, VI_SUCCESS, "Самоконтроль пройден: все 24 канала исправны"},
      {"command",
       {25},
       {0.5},
       none,
       VI_ERROR_PARAMETER2,
       "Неверное значение параметра 2: номер канала 25 вне диапазона 1..24"},
      {"close", none, none, none, VI_SUCCESS, ok},
  };
  const std::vector<Json> lines = linesOf(journalPath());
  // The last command went to a closed session: journaled with no resource.
  ASSERT_EQ(lines.size(), std::size(expected) + 1);
  const std::regex isoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)");
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const Json& line = lines[i];
    SCOPED_TRACE(line.dump());
    EXPECT_EQ(line.value("kind", ""), e.kind);
    EXPECT_TRUE(std::regex_match(line.value("time", ""), isoTime));
    EXPECT_EQ(line.value("resource", ""), ORVEX_RESOURCE);
    EXPECT_EQ(line.contains("channels") ? line["channels"] : none, e.channels);
    EXPECT_EQ(line.contains("times") ? line["times"] : none, e.times);
    EXPECT_EQ(line.contains("state") ? line["state"] : none, e.state);
    EXPECT_EQ(line.value("status", 1), e.status);
    EXPECT_EQ(line.value("text", ""), e.text);
  }
  EXPECT_EQ(lines.back().value("resource", "?"), "");
  EXPECT_EQ(lines.back().value("status", 0), VI_ERROR_INV_OBJECT);
}

TEST_F(DriverJournal, FailedInitKeepsTheResourceItWasAskedFor) {
  ASSERT_EQ(tlorvex_journal_open(nullptr), VI_SUCCESS);
  ViSession vi = 7;
  const ViStatus s = tlorvex_init(const_cast<ViRsrc>(OTHER_RESOURCE), VI_TRUE, VI_TRUE, &vi);
  ASSERT_EQ(s, VI_ERROR_FAIL_ID_QUERY);
  const std::vector<Json> lines = linesOf(journalPath());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].value("resource", ""), OTHER_RESOURCE);
  EXPECT_EQ(lines[0].value("status", 0), VI_ERROR_FAIL_ID_QUERY);
  EXPECT_NE(lines[0].value("text", "").find("не ORVEX-2"), std::string::npos);
}

// A line that would take the file past 10 MiB moves the files along and the
// oldest goes; the new line starts a new file.
TEST_F(DriverJournal, RotatesAtTenMebibytesKeepingThree) {
  const fs::path file = journalPath();
  fs::create_directories(file.parent_path());
  for (int n = 1; n <= 3; ++n) std::ofstream(file.string() + "." + std::to_string(n)) << n;
  std::ofstream(file) << "current\n";
  fs::resize_file(file, (10u << 20) - 10);  // sparse: almost full

  ASSERT_EQ(tlorvex_journal_open(nullptr), VI_SUCCESS);
  ViSession vi = openOrvex();
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p);
    std::string first;
    std::getline(in, first);
    return first;
  };
  EXPECT_EQ(fs::file_size(file.string() + ".1"), (10u << 20) - 10);
  EXPECT_EQ(slurp(file.string() + ".1"), "current");
  EXPECT_EQ(slurp(file.string() + ".2"), "1");
  EXPECT_EQ(slurp(file.string() + ".3"), "2");
  EXPECT_FALSE(fs::exists(file.string() + ".4"));
  ASSERT_EQ(linesOf(file).size(), 1u);
  EXPECT_EQ(linesOf(file)[0].value("kind", ""), "init");

  // The next line joins the new file.
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
  EXPECT_EQ(linesOf(file).size(), 2u);
}

// A full disk: the commands succeed, the failure is told once, and it clears
// when the journal can be written again.
TEST_F(DriverJournal, WriteFailureIsToldOnceAndNeverFailsACommand) {
  std::vector<Heard> heard;
  tlorvex_journal_listen(hear, &heard);
  ASSERT_EQ(tlorvex_journal_open("/dev/full"), VI_SUCCESS);
  ViSession vi = openOrvex();
  EXPECT_EQ(tlorvex_command(vi, 1, 0.5), VI_SUCCESS);
  EXPECT_EQ(tlorvex_reset(vi), VI_SUCCESS);
  int failures = 0;
  for (const Heard& h : heard) failures += h.event == TLORVEX_JOURNAL_WRITE_FAILED;
  EXPECT_EQ(failures, 1);
  char text[256];
  EXPECT_EQ(tlorvex_journal_status(text, sizeof text), TLORVEX_JOURNAL_FAILING);
  EXPECT_NE(std::string(text).find("/dev/full"), std::string::npos) << text;

  ASSERT_EQ(tlorvex_journal_open(nullptr), VI_SUCCESS);
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
  EXPECT_EQ(tlorvex_journal_status(text, sizeof text), TLORVEX_JOURNAL_WRITING);
  EXPECT_EQ(linesOf(journalPath()).size(), 1u);
}

// The state folder cannot be made (a file stands where it should be): the
// open says so, and commands go on as before.
TEST_F(DriverJournal, UnusableFolderFailsTheOpenNotTheCommands) {
  std::ofstream(fs::path(scratch_) / "orvex") << "in the way";
  std::vector<Heard> heard;
  tlorvex_journal_listen(hear, &heard);
  EXPECT_EQ(tlorvex_journal_open(nullptr), VI_ERROR_IO);
  ViSession vi = openOrvex();
  EXPECT_EQ(tlorvex_command(vi, 2, 0.5), VI_SUCCESS);
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
  char text[256];
  EXPECT_EQ(tlorvex_journal_status(text, sizeof text), TLORVEX_JOURNAL_FAILING);
  int failures = 0;
  for (const Heard& h : heard) failures += h.event == TLORVEX_JOURNAL_WRITE_FAILED;
  EXPECT_EQ(failures, 1);
}

// A listener hears the commands and the polls even with no file open.
TEST_F(DriverJournal, ListenerHearsCommandsAndPollsWithoutAFile) {
  std::vector<Heard> heard;
  tlorvex_journal_listen(hear, &heard);
  ViSession vi = openOrvex();
  states(vi);
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].event, TLORVEX_JOURNAL_ENTRY);
  EXPECT_EQ(heard[1].event, TLORVEX_JOURNAL_POLL);
  EXPECT_EQ(Json::parse(heard[1].text).value("kind", ""), "state");
  EXPECT_EQ(heard[2].event, TLORVEX_JOURNAL_ENTRY);
  EXPECT_FALSE(fs::exists(fs::path(scratch_) / "orvex"));
}

}  // namespace
}  // namespace driver_test
