// orvexctl as scripts run it: the built tool as a child process, on the
// simulator's example systems. Each test has its own runtime folder, so the
// simulated system its processes share is its own and goes with the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/visa_report.h"
#include "tests/support/child_process.h"
#include "tests/support/one_orvex_system.h"
#include "tests/support/shared_system_folder.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class Orvexctl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.made());
    scratch_ = folder_.path();
    setenv("LC_ALL", "C.UTF-8", 1);
    // orvexctl journals its commands: into this test's folder, never the home folder.
    setenv("XDG_STATE_HOME", (scratch_ / "state").c_str(), 1);
    useExample("one-orvex2.yaml");
  }

  void useExample(const std::string& name) {
    setenv("ORVEX_SIM_SYSTEM", (fs::path(ORVEX_EXAMPLES_DIR) / name).c_str(), 1);
  }
  void useSystem(const std::string& yaml) {
    const fs::path file = scratch_ / "system.yaml";
    std::ofstream(file) << yaml;
    setenv("ORVEX_SIM_SYSTEM", file.c_str(), 1);
  }

  ChildResult run(std::vector<std::string> args) {
    args.insert(args.begin(), ORVEXCTL);
    ChildResult r = runChild(args);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    return r;
  }
  // On the simulator; its notice on stderr (checked on its own below) is taken off.
  ChildResult ctl(std::vector<std::string> args) {
    args.insert(args.begin(), "--visa=sim");
    ChildResult r = run(args);
    const std::string::size_type notice = r.err.find(kSimulatorNotice);
    if (notice != std::string::npos) r.err.erase(notice, kSimulatorNotice.size());
    return r;
  }
  const std::string kSimulatorNotice = std::string("orvexctl: talking to the simulated VXI system (") +
                                       SIMULATOR_LIBRARY + "), not to an instrument\n";
  // Runs a command that must succeed.
  std::string ok(const std::vector<std::string>& args) {
    ChildResult r = ctl(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
  }
  // The 24 states as "on", "off" or "fault", from state --json.
  std::vector<std::string> states(const std::string& resource = "") {
    std::vector<std::string> args = {"state", "--json"};
    if (!resource.empty()) args.insert(args.end(), {"-r", resource});
    const json j = json::parse(ok(args), nullptr, false);
    std::vector<std::string> out;
    if (!j.contains("channels")) return out;
    for (const json& c : j["channels"]) out.push_back(c["state"]);
    EXPECT_EQ(out.size(), 24u);
    return out;
  }
  // Channels that are on, e.g. "3 5".
  std::string onChannels() {
    std::string on;
    const auto s = states();
    for (size_t i = 0; i < s.size(); ++i)
      if (s[i] == "on") on += (on.empty() ? "" : " ") + std::to_string(i + 1);
    return on;
  }
  // Polls until `want`, for at most a few seconds.
  bool becomes(const std::string& want) {
    const long long deadline = childClockMs() + 4000;
    while (onChannels() != want) {
      if (childClockMs() > deadline) return false;
      usleep(50 * 1000);
    }
    return true;
  }

  testsupport::SharedSystemFolder folder_;
  fs::path scratch_;
};

TEST_F(Orvexctl, APulseGivenByOneProcessShowsInTheNextAndEnds) {
  const long long started = childClockMs();
  ok({"pulse", "3", "--time", "1.5"});
  const std::vector<std::string> s = states();
  ASSERT_EQ(s.size(), 24u);
  for (int ch = 1; ch <= 24; ++ch) EXPECT_EQ(s[ch - 1], ch == 3 ? "on" : "off") << ch;
  EXPECT_TRUE(becomes("")) << onChannels();
  EXPECT_GE(childClockMs() - started, 1500);
}

TEST_F(Orvexctl, EveryCommandOnOneModuleWithoutNamingIt) {
  ok({"on", "3", "5", "24"});
  EXPECT_EQ(onChannels(), "3 5 24");
  ok({"off", "5"});
  EXPECT_EQ(onChannels(), "3 24");
  ok({"pulse", "7", "8", "--time", "60"});
  EXPECT_EQ(onChannels(), "3 7 8 24");
  ok({"reset"});
  EXPECT_EQ(onChannels(), "");

  // Each channel its own time, started together; the short one is long enough
  // that a slow start of the next process (sanitizers, a loaded machine) still
  // sees it on.
  ok({"program", "2=2,5", "4=60"});
  EXPECT_EQ(onChannels(), "2 4");
  EXPECT_TRUE(becomes("4"));

  EXPECT_EQ(ok({"revision"}), "driver: tlorvex 1.0.0\ninstrument: 1.02\n");
  const json rev = json::parse(ok({"revision", "--json"}));
  EXPECT_EQ(rev["driver"], "tlorvex 1.0.0");
  EXPECT_EQ(rev["instrument"], "1.02");
  EXPECT_EQ(rev["resource"], "VXI0::24::INSTR");

  EXPECT_EQ(ok({"selftest"}), "Самоконтроль пройден: все 24 канала исправны\n");
  const std::string text = ok({"state"});
  EXPECT_EQ(text.substr(0, 12), "1 off\n2 off\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24);

  const json done = json::parse(ok({"on", "9", "--json"}));
  EXPECT_EQ(done["command"], "on");
  EXPECT_EQ(done["channels"], json::array({9}));
}

TEST_F(Orvexctl, ListsTheOrvexModulesAndAsksWhichWhenThereAreSeveral) {
  useExample("three-orvex2-two-mainframes.yaml");
  EXPECT_EQ(ok({"list"}),
            "VXI0::24::INSTR\tVXI0\t0\t5\t24\tORVEX-2\n"
            "VXI0::32::INSTR\tVXI0\t0\t6\t32\tORVEX-2\n"
            "GPIB-VXI0::24::INSTR\tGPIB-VXI0\t0\t2\t24\tORVEX-2\n");
  const json j = json::parse(ok({"list", "--json"}));
  ASSERT_EQ(j["modules"].size(), 3u);
  EXPECT_EQ(j["modules"][1],
            json({{"resource", "VXI0::32::INSTR"}, {"interface", "VXI0"}, {"mainframe_la", 0},
                  {"slot", 6}, {"la", 32}, {"model", "ORVEX-2"}}));

  ChildResult which = ctl({"state"});
  EXPECT_EQ(which.exitCode, 2);
  EXPECT_NE(which.err.find("VXI0::24::INSTR, VXI0::32::INSTR, GPIB-VXI0::24::INSTR"),
            std::string::npos)
      << which.err;

  // With -r each module is its own.
  ok({"on", "1", "-r", "VXI0::32::INSTR"});
  EXPECT_EQ(states("VXI0::32::INSTR")[0], "on");
  EXPECT_EQ(states("VXI0::24::INSTR")[0], "off");

  useExample("no-instruments.yaml");
  EXPECT_EQ(ok({"list"}), "");
  EXPECT_EQ(json::parse(ok({"list", "--json"}))["modules"], json::array());
  ChildResult none = ctl({"state"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.err, "orvexctl: no ORVEX-2 module found\n");
}

TEST_F(Orvexctl, UsageErrorsExitTwoWithOneLineAndTheUsage) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"pulse", "3"}, {"pulse", "3", "--time", "0,0001"}, {"on", "25"}, {"blink"}, {}}) {
    ChildResult r = ctl(args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("orvexctl: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nusage: orvexctl "), std::string::npos) << r.err;
  }
  EXPECT_EQ(ctl({"--help"}).exitCode, 0);
}

TEST_F(Orvexctl, DriverFailuresExitOneWithTheDriversTextInTheTerminalsEncoding) {
  useSystem(oneOrvexSystem(
      "            faults:\n"
      "              - {on: register, error: bus_error, offset: 0x1A, access: read}\n"));
  const std::string text = "Ошибка шины VXI при чтении состояний каналов";

  ChildResult utf8 = ctl({"state"});
  EXPECT_EQ(utf8.exitCode, 1);
  EXPECT_EQ(utf8.out, "");
  EXPECT_EQ(utf8.err.rfind("orvexctl: " + text, 0), 0u) << utf8.err;
  EXPECT_NE(utf8.err.find("(0xBFFF0038)\n"), std::string::npos) << utf8.err;

  const json j = json::parse(ctl({"state", "--json"}).out);
  EXPECT_EQ(j["error"]["status"], "0xBFFF0038");
  EXPECT_EQ(j["error"]["message"].get<std::string>().rfind(text, 0), 0u);

  // A terminal that has no Cyrillic gets no bytes it cannot show.
  setenv("LC_ALL", "C", 1);
  ChildResult ascii = ctl({"state"});
  EXPECT_EQ(ascii.exitCode, 1);
  EXPECT_EQ(ascii.err.rfind("orvexctl: ", 0), 0u);
  EXPECT_NE(ascii.err.find(" VXI "), std::string::npos) << ascii.err;
  for (unsigned char c : ascii.err) EXPECT_LT(c, 0x80) << ascii.err;

  // A self-test that finds faulty channels fails the command.
  setenv("LC_ALL", "C.UTF-8", 1);
  useExample("faulty-system.yaml");
  ChildResult test = ctl({"selftest", "-r", "VXI0::24::INSTR"});
  EXPECT_EQ(test.exitCode, 1);
  EXPECT_EQ(test.out, "Самоконтроль не пройден: неисправны каналы 3, 17\n");
  ChildResult closing = ctl({"on", "1", "-r", "VXI0::40::INSTR"});
  EXPECT_EQ(closing.exitCode, 1);
  EXPECT_NE(closing.err.find("(0xBFFF003E)"), std::string::npos) << closing.err;
}

TEST_F(Orvexctl, CommandsGoToTheJournalUnlessToldNot) {
  const fs::path journal = scratch_ / "state" / "orvex" / "journal.jsonl";
  ok({"pulse", "3", "--time", "60"});
  ok({"--no-journal", "on", "4"});
  ok({"off", "5"});
  std::ifstream in(journal);
  std::vector<json> commands;
  for (std::string line; std::getline(in, line);) {
    const json j = json::parse(line, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << line;
    EXPECT_EQ(j["resource"], "VXI0::24::INSTR") << line;
    if (j["kind"] != "init" && j["kind"] != "close") commands.push_back(j);
  }
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0]["kind"], "command");
  EXPECT_EQ(commands[0]["channels"], json::array({3}));
  EXPECT_EQ(commands[1]["kind"], "manual_cmd");

  // A journal that cannot be written fails no command, but is said.
  setenv("XDG_STATE_HOME", journal.c_str(), 1);  // a file, no folder
  ChildResult r = ctl({"off", "3"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err.rfind("orvexctl: the command journal is not written: ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  setenv("XDG_STATE_HOME", (scratch_ / "state").c_str(), 1);
  EXPECT_EQ(onChannels(), "4");
}

// The panel's settings file turns the journal off for orvexctl too; a file
// that cannot be used is said and leaves it on.
TEST_F(Orvexctl, JournalSettingOfThePanelCounts) {
  const fs::path config = scratch_ / "config";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  fs::create_directories(config / "orvex");
  const fs::path journal = scratch_ / "state" / "orvex" / "journal.jsonl";
  auto lines = [&journal] {
    std::ifstream in(journal);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  };
  std::ofstream(config / "orvex" / "orvex.ini") << "[journal]\nenabled=false\n";
  ok({"on", "4"});
  EXPECT_FALSE(fs::exists(journal));

  std::ofstream(config / "orvex" / "orvex.ini") << "[journal]\nenabled=true\n";
  ok({"off", "4"});
  EXPECT_EQ(lines(), 3u);  // init, the command, close

  fs::remove(config / "orvex" / "orvex.ini");
  ASSERT_EQ(mkfifo((config / "orvex" / "orvex.ini").c_str(), 0600), 0);
  const ChildResult r = ctl({"off", "4"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.rfind("orvexctl: settings file ignored: ", 0), 0u) << r.err;
  EXPECT_EQ(lines(), 6u);
}

// Whoever reads orvexctl's output is told when no instrument is behind it:
// once on stderr, and in every JSON output.
TEST_F(Orvexctl, TalkingToTheSimulatorIsSaidOnceOnStderrAndInTheJson) {
  for (const std::vector<std::string>& visa :
       {std::vector<std::string>{"--visa=sim"}, std::vector<std::string>{"--visa", "sim"}}) {
    std::vector<std::string> args = visa;
    args.push_back("list");
    ChildResult human = run(args);
    EXPECT_EQ(human.exitCode, 0) << human.err;
    EXPECT_EQ(human.out, "VXI0::24::INSTR\tVXI0\t0\t5\t24\tORVEX-2\n");
    EXPECT_EQ(human.err, kSimulatorNotice);

    args.push_back("--json");
    ChildResult machine = run(args);
    EXPECT_EQ(machine.exitCode, 0) << machine.err;
    EXPECT_EQ(machine.err, "");
    const json j = json::parse(machine.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << machine.out;
    EXPECT_EQ(j["visa"], json({{"library", SIMULATOR_LIBRARY}, {"simulator", true}}));
  }
  // Every command's JSON carries it, failures included.
  EXPECT_EQ(json::parse(ok({"state", "--json"}))["visa"]["simulator"], true);
  EXPECT_EQ(json::parse(ctl({"state", "-r", "VXI9::1::INSTR", "--json"}).out)["visa"]["simulator"],
            true);
}

TEST(OrvexctlVisaReport, NothingFoundOrUnloadableIsAFailureARefusalAUsageError) {
  using orvexvisa::VisaVerdict;
  const std::pair<VisaVerdict, int> cases[] = {{VisaVerdict::NotFound, 1},
                                               {VisaVerdict::Unusable, 1},
                                               {VisaVerdict::Refused, 2}};
  for (const auto& [verdict, status] : cases) {
    orvexvisa::VisaChoice choice;
    choice.verdict = verdict;
    EXPECT_EQ(orvexctl::visaFailureStatus(choice), status);
  }
}

// No library, one line saying why: 1 when it does not load (or none is
// found), 2 when the choice is refused; with --json the same as an object.
TEST_F(Orvexctl, WithoutAUsableLibraryItSaysWhyAndEnds) {
  const fs::path conf = scratch_ / "config" / "orvex" / "orvex.conf";
  fs::create_directories(conf.parent_path());
  std::ofstream(conf) << "visa = \"/opt/vendor/libvisa.so\n";
  setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
  unsetenv("ORVEX_VISA_LIBRARY");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string line;
  };
  const Case cases[] = {
      {{"--visa", "/nonexistent/libvisa.so", "list"},
       1,
       "--visa=/nonexistent/libvisa.so: cannot load /nonexistent/libvisa.so: "},
      {{"--visa=" ORVEX_DRIVER_LIBRARY, "state"},
       2,
       "--visa=" ORVEX_DRIVER_LIBRARY ": refused: it is the ORVEX-2 driver (libtlorvex), not a "
       "VISA library"},
      {{"on", "1"}, 2, conf.string() + ":1: the quote \" is not closed"},
  };
  for (const Case& c : cases) {
    ChildResult human = run(c.args);
    EXPECT_EQ(human.exitCode, c.exitCode) << human.err;
    EXPECT_EQ(human.out, "");
    EXPECT_EQ(human.err.rfind("orvexctl: " + c.line, 0), 0u) << human.err;
    EXPECT_EQ(std::count(human.err.begin(), human.err.end(), '\n'), 1) << human.err;

    std::vector<std::string> args = c.args;
    args.push_back("--json");
    ChildResult machine = run(args);
    EXPECT_EQ(machine.exitCode, c.exitCode);
    const json j = json::parse(machine.out, nullptr, false);
    EXPECT_EQ(j["error"]["kind"], "visa") << machine.out;
    EXPECT_EQ(j["error"]["message"].get<std::string>().rfind(c.line, 0), 0u) << machine.out;
  }
  setenv("ORVEX_VISA_LIBRARY", "sim", 1);
}

}  // namespace
