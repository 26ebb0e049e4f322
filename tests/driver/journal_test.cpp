// The command journal against the simulated module: off until asked for, one
// JSON line per command in UTF-8, rotation, and write failures that never fail
// a command. Each test has its own scratch XDG_STATE_HOME.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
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

// What a listener was told, copied out of the record while it was valid.
struct Heard {
  int event;
  std::string kind;
  std::string resource;
  ViSession session;
  int64_t realtimeNs;
  int64_t monotonicNs;
  std::vector<int> channels;
  std::vector<double> times;
  int hasState;
  int state;
  ViStatus status;
  std::string text;
  bool hasStates;
  std::vector<int> states;
};

void hear(int event, const TlorvexJournalRecord* r, void* context) {
  Heard h{event,
          r->kind,
          r->resource,
          r->session,
          r->realtimeNs,
          r->monotonicNs,
          std::vector<int>(r->channels, r->channels + r->channelCount),
          std::vector<double>(r->times, r->times + r->timeCount),
          r->hasState,
          r->state,
          r->status,
          r->text,
          r->states != nullptr,
          {}};
  if (r->states != nullptr) h.states.assign(r->states, r->states + TLORVEX_CHANNELS);
  static_cast<std::vector<Heard>*>(context)->push_back(h);
}

int64_t nowNs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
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

// Folders that are missing, the state folder itself among them, are made
// for the user alone; folders that are there are left as they are.
TEST_F(DriverJournal, MissingFoldersAreMadeForTheUserAlone) {
  const fs::path state = fs::path(scratch_) / "home" / ".local" / "state";
  fs::create_directories(fs::path(scratch_) / "home");
  fs::permissions(fs::path(scratch_) / "home", fs::perms(0755));
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  ASSERT_EQ(tlorvex_journal_open(nullptr), VI_SUCCESS);
  ViSession vi = openOrvex();
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
  EXPECT_EQ(linesOf(state / "orvex" / "journal.jsonl").size(), 2u);
  for (const fs::path& made : {state.parent_path(), state, state / "orvex"})
    EXPECT_EQ(fs::status(made).permissions(), fs::perms(0700)) << made;
  EXPECT_EQ(fs::status(fs::path(scratch_) / "home").permissions(), fs::perms(0755));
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

// A full disk (here, the file-size limit): the commands succeed, the line cut
// short is taken back, the failure is told once, and so is writing again.
TEST_F(DriverJournal, AFullDiskFailsNoCommandLeavesNoTornLineAndRecovers) {
  std::vector<Heard> heard;
  tlorvex_journal_listen(hear, &heard);
  ASSERT_EQ(tlorvex_journal_open(nullptr), VI_SUCCESS);
  ViSession vi = openOrvex();
  const auto whole = fs::file_size(journalPath());
  auto told = [&heard](int event) {
    int n = 0;
    for (const Heard& h : heard) n += h.event == event;
    return n;
  };

  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit kept = limit;
  signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = whole + 20;  // room for the start of a line only
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  EXPECT_EQ(tlorvex_command(vi, 1, 0.5), VI_SUCCESS);
  EXPECT_EQ(tlorvex_reset(vi), VI_SUCCESS);
  EXPECT_EQ(tlorvex_journal_note(nullptr, "не записана"), VI_ERROR_IO);
  const auto afterFailure = fs::file_size(journalPath());
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &kept), 0);

  EXPECT_EQ(afterFailure, whole) << "a torn line stayed in the journal";
  EXPECT_EQ(told(TLORVEX_JOURNAL_WRITE_FAILED), 1);
  char text[256];
  EXPECT_EQ(tlorvex_journal_status(text, sizeof text), TLORVEX_JOURNAL_FAILING);
  EXPECT_NE(std::string(text).find(journalPath().string()), std::string::npos) << text;
  EXPECT_EQ(told(TLORVEX_JOURNAL_WRITING_AGAIN), 0);

  // Room again: the next entry is written, and that is told once.
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
  EXPECT_EQ(tlorvex_journal_status(text, sizeof text), TLORVEX_JOURNAL_WRITING);
  EXPECT_EQ(told(TLORVEX_JOURNAL_WRITING_AGAIN), 1);
  const std::vector<Json> lines = linesOf(journalPath());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].value("kind", ""), "close");
}

// Another writer left a line unfinished (it died, its disk was full): the
// next entry starts on a line of its own.
TEST_F(DriverJournal, AnEntryNeverJoinsATornLine) {
  fs::create_directories(journalPath().parent_path());
  std::ofstream(journalPath()) << R"({"time":"2026-01-01T00:00:00.000+00:00","kind":"comm)";
  ASSERT_EQ(tlorvex_journal_open(nullptr), VI_SUCCESS);
  ViSession vi = openOrvex();
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
  std::ifstream in(journalPath());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].back(), 'm');
  EXPECT_EQ(Json::parse(lines[1]).value("kind", ""), "init");
  EXPECT_EQ(Json::parse(lines[2]).value("kind", ""), "close");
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

// A listener is told every call as a typed record, with no file open: what
// the call named, what it returned, and for a state read the states it read.
TEST_F(DriverJournal, ListenerIsToldEachCallAsATypedRecordWithoutAFile) {
  std::vector<Heard> heard;
  tlorvex_journal_listen(hear, &heard);
  const int64_t before = nowNs(CLOCK_MONOTONIC);
  const int64_t wallBefore = nowNs(CLOCK_REALTIME);
  ViSession vi = openOrvex();
  auto flags = flagsFor({5, 7});
  EXPECT_EQ(tlorvex_manual_group_cmd(vi, TLORVEX_ON, flags.data()), VI_SUCCESS);
  EXPECT_EQ(tlorvex_command(vi, 2, 1.5), VI_SUCCESS);
  const auto read = states(vi);
  EXPECT_EQ(tlorvex_manual_cmd(vi, 30, TLORVEX_ON), VI_ERROR_PARAMETER2);
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
  const int64_t after = nowNs(CLOCK_MONOTONIC);
  EXPECT_FALSE(fs::exists(fs::path(scratch_) / "orvex"));

  ASSERT_EQ(heard.size(), 6u);
  const char* kinds[] = {"init", "manual_group_cmd", "command", "state", "manual_cmd", "close"};
  for (size_t i = 0; i < heard.size(); ++i) {
    SCOPED_TRACE(kinds[i]);
    EXPECT_EQ(heard[i].event, i == 3 ? TLORVEX_JOURNAL_STATE_READ : TLORVEX_JOURNAL_ENTRY);
    EXPECT_EQ(heard[i].kind, kinds[i]);
    EXPECT_EQ(heard[i].resource, ORVEX_RESOURCE);
    EXPECT_EQ(heard[i].session, vi);
    EXPECT_GE(heard[i].monotonicNs, i == 0 ? before : heard[i - 1].monotonicNs);
    EXPECT_LE(heard[i].monotonicNs, after);
    EXPECT_GE(heard[i].realtimeNs, wallBefore);
    EXPECT_EQ(heard[i].hasStates, i == 3);
  }
  EXPECT_EQ(heard[1].channels, (std::vector<int>{5, 7}));
  EXPECT_TRUE(heard[1].times.empty());
  EXPECT_EQ(heard[1].hasState, 1);
  EXPECT_EQ(heard[1].state, TLORVEX_ON);
  EXPECT_EQ(heard[2].channels, std::vector<int>{2});
  EXPECT_EQ(heard[2].times, std::vector<double>{1.5});
  EXPECT_EQ(heard[2].hasState, 0);
  EXPECT_EQ(heard[2].text, "Операция выполнена успешно");
  // The states the read returned, channel 2 on from its command, 5 and 7 by hand.
  ASSERT_EQ(heard[3].states.size(), size_t{TLORVEX_CHANNELS});
  for (int c = 0; c < TLORVEX_CHANNELS; ++c) {
    EXPECT_EQ(heard[3].states[c], read[c]) << "channel " << c + 1;
    EXPECT_EQ(read[c], c == 1 || c == 4 || c == 6 ? TLORVEX_STATE_ON : TLORVEX_STATE_OFF);
  }
  EXPECT_EQ(heard[3].status, VI_SUCCESS);
  EXPECT_EQ(heard[4].status, VI_ERROR_PARAMETER2);
  EXPECT_EQ(heard[4].channels, std::vector<int>{30});
  EXPECT_EQ(heard[4].text, "Неверное значение параметра 2: номер канала 30 вне диапазона 1..24");
}

// A read that fails: its status and the driver's text, and no states.
TEST(DriverJournalStates, AFailedReadIsToldWithItsTextAndNoStates) {
  SimulatedSystem sys(oneOrvexSystem(
      "            faults:\n"
      "              - {on: register, error: bus_error, offset: 0x1A, access: read, from: 1}\n"));
  std::vector<Heard> heard;
  tlorvex_journal_listen(hear, &heard);
  ViSession vi = openOrvex();
  ViUInt16 out[TLORVEX_CHANNELS] = {};
  EXPECT_EQ(tlorvex_state(vi, out), VI_ERROR_BERR);
  tlorvex_close(vi);
  tlorvex_journal_listen(nullptr, nullptr);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[1].event, TLORVEX_JOURNAL_STATE_READ);
  EXPECT_EQ(heard[1].status, VI_ERROR_BERR);
  EXPECT_FALSE(heard[1].hasStates);
  EXPECT_EQ(heard[1].text, "Ошибка шины VXI при чтении состояний каналов (чтение регистра 0x1A)");
}

// A program's own note: written as a line of its own (what is not UTF-8
// replaced, a newline escaped), and told to the listener as an entry.
TEST_F(DriverJournal, ANoteOfTheProgramIsJournaled) {
  std::vector<Heard> heard;
  tlorvex_journal_listen(hear, &heard);
  ASSERT_EQ(tlorvex_journal_open(nullptr), VI_SUCCESS);
  EXPECT_EQ(tlorvex_journal_note(ORVEX_RESOURCE, "Включены каналы 2, 3\nпри закрытии \xff"),
            VI_SUCCESS);
  EXPECT_EQ(tlorvex_journal_note(nullptr, "без модуля"), VI_SUCCESS);
  EXPECT_EQ(tlorvex_journal_note(nullptr, nullptr), VI_ERROR_PARAMETER2);
  const std::vector<Json> lines = linesOf(journalPath());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].value("kind", ""), "note");
  EXPECT_EQ(lines[0].value("resource", ""), ORVEX_RESOURCE);
  EXPECT_EQ(lines[0].value("status", 1), 0);
  EXPECT_EQ(lines[0].value("text", ""), "Включены каналы 2, 3\nпри закрытии \uFFFD");
  EXPECT_FALSE(lines[0].contains("channels"));
  EXPECT_EQ(lines[1].value("resource", "?"), "");
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].event, TLORVEX_JOURNAL_ENTRY);
  EXPECT_EQ(heard[0].kind, "note");
  EXPECT_EQ(heard[0].text, lines[0].value("text", ""));

  // Closed: nothing to write, and no failure either.
  tlorvex_journal_close();
  EXPECT_EQ(tlorvex_journal_note(nullptr, "после"), VI_SUCCESS);
  EXPECT_EQ(linesOf(journalPath()).size(), 2u);
}

}  // namespace
}  // namespace driver_test
