// orvexctl as scripts run it: the built tool as a child process, on the
// simulator's example systems.
#include <errno.h>
#include <locale.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>

#include "cli/visa_report.h"
#include "tests/cli/orvexctl_fixture.h"
#include "tests/support/running_child.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// How long a pulse lasts is tried on the manual clock (ctl_commands_test).
TEST_F(Orvexctl, APulseGivenByOneProcessShowsInTheNext) {
  ok({"pulse", "3", "--time", "60"});
  const std::vector<std::string> s = states();
  ASSERT_EQ(s.size(), 24u);
  for (int ch = 1; ch <= 24; ++ch) EXPECT_EQ(s[ch - 1], ch == 3 ? "on" : "off") << ch;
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

  // Each channel its own time, started together (their ends: ctl_commands_test).
  ok({"program", "2=50", "4=60"});
  EXPECT_EQ(onChannels(), "2 4");
  ok({"reset"});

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
  const json empty = json::parse(ok({"list", "--json"}));
  EXPECT_EQ(empty["modules"], json::array());
  EXPECT_EQ(empty["skipped"], json::array());
  EXPECT_EQ(empty["schema"], 1);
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

// Texts a VISA library gives are outside input: bytes that are not UTF-8 (a
// vendor library built for Windows-1251) are read as Windows-1251 for JSON,
// and on the terminal control characters (escape sequences, a tab that would
// shift the columns) are shown escaped.
TEST_F(Orvexctl, OutsideTextsNeitherBreakJsonNorReachTheTerminalRaw) {
  useSystem("interfaces:\n"
            "  - mainframes:\n"
            "      - la: 0\n"
            "        devices:\n"
            "          - {la: 0, slot: 0, kind: controller, model: \"Ctl\\e]0;PWNED\\a\\e[2J\"}\n"
            "          - {la: 24, slot: 5, kind: orvex2, model: 'ORV\\xFF\\xFEX\\xD6\\xE8\\x09B'}\n");
  setenv("ORVEX_TEST_VISA_BEHIND", SIMULATOR_LIBRARY, 1);
  const auto vendor = [](std::vector<std::string> args) {
    args.insert(args.begin(), {ORVEXCTL, std::string("--visa=") + VENDOR_VISA});
    ChildResult r = runChild(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  };
  const json modules = json::parse(vendor({"list", "--json"}), nullptr, false);
  ASSERT_FALSE(modules.is_discarded());
  EXPECT_EQ(modules["modules"][0]["model"], "ORVяюXЦи\tB");

  EXPECT_EQ(vendor({"list"}), "VXI0::24::INSTR\tVXI0\t0\t5\t24\tORVяюXЦи\\x09B\n");
  EXPECT_EQ(vendor({"list", "--all"}),
            "VXI0::0::INSTR\tVXI\tCtl\\x1B]0;PWNED\\x07\\x1B[2J\n"
            "VXI0::24::INSTR\tVXI\tORVяюXЦи\\x09B\n");
  const json instruments = json::parse(vendor({"list", "--all", "--json"}), nullptr, false);
  ASSERT_FALSE(instruments.is_discarded());
  EXPECT_EQ(instruments["instruments"][0]["model"], "Ctl\x1b]0;PWNED\a\x1b[2J");
  EXPECT_EQ(instruments["instruments"][1]["model"], "ORVяюXЦи\tB");
}

// A busy instrument beside the module (the panel's discovery would stop at
// it) is passed over and named; the module is found and driven.
TEST_F(Orvexctl, AnInstrumentThatCannotBeOpenedIsPassedOverAndNamed) {
  useSystem("interfaces:\n"
            "  - mainframes:\n"
            "      - la: 0\n"
            "        devices:\n"
            "          - {la: 0, slot: 0, kind: controller}\n"
            "          - {la: 16, slot: 3, kind: instrument, model: Multimeter, faults: [{on: open}]}\n"
            "          - {la: 24, slot: 5, kind: orvex2}\n");
  const std::string passedOver =
      "orvexctl: VXI0::16::INSTR passed over: it cannot be opened: Ресурс занят (0xBFFF0072)\n";
  ChildResult list = ctl({"list"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out, "VXI0::24::INSTR\tVXI0\t0\t5\t24\tORVEX-2\n");
  EXPECT_EQ(list.err, passedOver);

  const json j = json::parse(ctl({"list", "--json"}).out);
  EXPECT_EQ(j["modules"].size(), 1u);
  EXPECT_EQ(j["skipped"], json::parse(R"([{"resource": "VXI0::16::INSTR", "status": "0xBFFF0072",
                                           "message": "Ресурс занят"}])"));

  ChildResult on = ctl({"on", "2"});
  EXPECT_EQ(on.exitCode, 0) << on.err;
  EXPECT_EQ(on.err, passedOver);
  ChildResult state = ctl({"state"});
  EXPECT_EQ(state.exitCode, 0);
  EXPECT_EQ(state.out.substr(0, 12), "1 off\n2 on\n3");

  // Every instrument: the busy one is there, with no model.
  ChildResult all = ctl({"list", "--all"});
  EXPECT_EQ(all.out, "VXI0::0::INSTR\tVXI\tSlot-0 controller\nVXI0::16::INSTR\tVXI\t\n"
                     "VXI0::24::INSTR\tVXI\tORVEX-2\n");
  EXPECT_EQ(all.err, passedOver);
}

TEST_F(Orvexctl, ListAllGivesEveryInstrumentWithItsInterfaceTypeAndModel) {
  useExample("three-orvex2-two-mainframes.yaml");
  EXPECT_EQ(ok({"list", "--all"}),
            "VXI0::0::INSTR\tVXI\tSlot-0 controller\n"
            "VXI0::24::INSTR\tVXI\tORVEX-2\n"
            "VXI0::32::INSTR\tVXI\tORVEX-2\n"
            "VXI0::40::INSTR\tVXI\tDigitiser\n"
            "GPIB-VXI0::0::INSTR\tGPIB-VXI\tGPIB-VXI interface\n"
            "GPIB-VXI0::24::INSTR\tGPIB-VXI\tORVEX-2\n");
  const json j = json::parse(ok({"list", "--all", "--json"}));
  ASSERT_EQ(j["instruments"].size(), 6u);
  EXPECT_EQ(j["instruments"][4], json({{"resource", "GPIB-VXI0::0::INSTR"},
                                       {"interface_type", "GPIB-VXI"},
                                       {"model", "GPIB-VXI interface"}}));
  EXPECT_EQ(j["schema"], 1);
}

// A script must learn that it did not get the answer: a full disk (or a
// closed pipe) is exit 1 with one line, whatever the command.
TEST_F(Orvexctl, WriteErrorsExitOneWithOneLine) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"list"}, {"state"}, {"state", "--json"}, {"--help"}, {"--version"}, {"on", "1"}}) {
    std::vector<std::string> full = {"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh"};
    for (const std::string& a : line(args)) full.push_back(a);
    ChildResult r = runChild(full);
    r.err = withoutNotice(r.err);
    SCOPED_TRACE(args[0]);
    // `on` prints nothing, so it has nothing to fail to write.
    EXPECT_EQ(r.exitCode, args[0] == "on" ? 0 : 1) << r.err;
    if (args[0] == "on") continue;
    EXPECT_EQ(r.err.rfind("orvexctl: cannot write the output: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// A system error text is in the language the locale gives it, in the
// terminal's encoding: the text the C library gives this process under the
// same locale. C.UTF-8 follows LANGUAGE as any locale but C does.
TEST_F(Orvexctl, SystemErrorTextsAreInTheLocalesLanguage) {
  testsupport::ScratchDir locales;
  ASSERT_NO_FATAL_FAILURE(buildRussianLocale(locales));
  const struct {
    const char* locale;
    const char* language;
  } cases[] = {{"ru_RU.UTF-8", nullptr}, {"C.UTF-8", "ru"}, {"C.UTF-8", nullptr}, {"C", "ru"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " LANGUAGE=" + (c.language ? c.language : "(unset)"));
    setenv("LC_ALL", c.locale, 1);
    if (c.language != nullptr)
      setenv("LANGUAGE", c.language, 1);
    else
      unsetenv("LANGUAGE");
    ASSERT_NE(setlocale(LC_CTYPE, ""), nullptr);
    ASSERT_NE(setlocale(LC_MESSAGES, ""), nullptr);
    const std::string expected = strerror(ENOSPC);
    setlocale(LC_CTYPE, "C");
    setlocale(LC_MESSAGES, "C");
    ChildResult r = runChild({"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh", ORVEXCTL, "--version"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "orvexctl: cannot write the output: " + expected + "\n");
  }
  unsetenv("LANGUAGE");
}

// With --json a script reads every answer as JSON, a usage error too; each
// still says its line on stderr and exits 2.
TEST_F(Orvexctl, WithJsonAUsageErrorIsAJsonObjectToo) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--json", "blink"}, "unknown command 'blink'"},
      {{"pulse", "1", "--time", "1", "--time", "2", "--json"}, "--time given twice"},
      {{"state", "--json", "--json"}, "--json given twice"},
      {{"on", "25", "--json"}, "channel '25' is not one of 1..24"},
      {{"--json"}, "no command given"},
      {{"list", "--watch", "--json"}, "--watch goes with state only"},
      {{"state", "--json", "-r", "A", "--resource=B"}, "-r/--resource given twice"},
      {{"state", "--json", "--visa=system", "--visa", "sim"}, "--visa given twice"},
  };
  for (const auto& c : cases) {
    ChildResult r = ctl(c.args);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(r.exitCode, 2);
    const json j = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.out;
    EXPECT_EQ(j, json({{"error", {{"kind", "usage"}, {"message", c.message}}}, {"schema", 1}}));
    EXPECT_EQ(r.err.rfind(std::string("orvexctl: ") + c.message + "\nusage: ", 0), 0u) << r.err;
  }
  // The value of an option is not an option: here no JSON was asked for.
  ChildResult r = ctl({"blink", "-r", "--json"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  // Nor is what comes after "--".
  EXPECT_EQ(ctl({"--", "--json"}).out, "");
}

// state --watch: a line at once, one more for each change another process
// makes, and a clean end on SIGTERM or SIGINT.
TEST_F(Orvexctl, WatchGivesALineForEachChangeUntilInterrupted) {
  RunningChild watch(line({"state", "--watch", "--interval", "0,02"}));
  ASSERT_TRUE(watch.started());
  std::string got;
  ASSERT_TRUE(watch.nextLine(&got)) << watch.err();
  EXPECT_EQ(got, "on: -");
  ok({"on", "3", "5"});
  ASSERT_TRUE(watch.nextLine(&got)) << watch.err();
  EXPECT_EQ(got, "on: 3 5");
  ok({"off", "3"});
  ASSERT_TRUE(watch.nextLine(&got)) << watch.err();
  EXPECT_EQ(got, "on: 5");
  // A command that changes nothing gives no line.
  ok({"off", "3"});
  ok({"on", "7"});
  ASSERT_TRUE(watch.nextLine(&got)) << watch.err();
  EXPECT_EQ(got, "on: 5 7");
  watch.signal(SIGTERM);
  EXPECT_EQ(watch.wait(), 0) << watch.err();
  EXPECT_EQ(withoutNotice(watch.err()), "");
  EXPECT_EQ(watch.restOfOutput(), "");

  // The JSON lines: each one object, as state --json gives it.
  RunningChild jsonWatch(line({"state", "--watch", "--json"}));
  ASSERT_TRUE(jsonWatch.nextLine(&got)) << jsonWatch.err();
  const nlohmann::json first = nlohmann::json::parse(got, nullptr, false);
  ASSERT_FALSE(first.is_discarded()) << got;
  EXPECT_EQ(first["schema"], 1);
  EXPECT_EQ(first["command"], "state");
  EXPECT_EQ(first["resource"], "VXI0::24::INSTR");
  ASSERT_EQ(first["channels"].size(), 24u);
  EXPECT_EQ(first["channels"][4], nlohmann::json({{"channel", 5}, {"state", "on"}}));
  ok({"reset"});
  ASSERT_TRUE(jsonWatch.nextLine(&got)) << jsonWatch.err();
  EXPECT_EQ(nlohmann::json::parse(got)["channels"][4]["state"], "off");
  jsonWatch.signal(SIGINT);
  EXPECT_EQ(jsonWatch.wait(), 0) << jsonWatch.err();
}

// A watch whose reader has gone (`orvexctl state --watch | head -1`) ends at
// once, not at the next change, and says why: the module may never change.
TEST_F(Orvexctl, AWatchNobodyReadsEndsWithOne) {
  RunningChild watch(line({"state", "--watch", "--interval", "0.05"}));
  std::string got;
  ASSERT_TRUE(watch.nextLine(&got)) << watch.err();
  watch.closeOutput();
  EXPECT_EQ(watch.wait(), 1) << watch.err();
  const std::string err = withoutNotice(watch.err());
  EXPECT_EQ(err.rfind("orvexctl: cannot write the output: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// A module that stops answering ends the watch with exit 1 and the driver's
// text, on stderr and (with --json) as the last line.
TEST_F(Orvexctl, WatchEndsWithOneWhenTheModuleIsLost) {
  useExample("faulty-system.yaml");  // VXI0::32: state reads time out from the third on
  for (const bool asJson : {false, true}) {
    std::vector<std::string> args = {"state", "--watch", "--interval", "0.01", "-r",
                                     "VXI0::32::INSTR"};
    if (asJson) args.push_back("--json");
    RunningChild watch(line(args));
    EXPECT_EQ(watch.wait(), 1);
    const std::string text = "Истекло время ожидания при чтении состояний каналов";
    EXPECT_EQ(withoutNotice(watch.err()).rfind("orvexctl: " + text, 0), 0u) << watch.err();
    EXPECT_NE(watch.err().find("(0xBFFF0015)\n"), std::string::npos) << watch.err();
    const std::string out = watch.restOfOutput();
    if (!asJson) {
      EXPECT_EQ(out, "on: -\n");
      continue;
    }
    const std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
    const nlohmann::json error = nlohmann::json::parse(last, nullptr, false);
    EXPECT_EQ(error["error"]["status"], "0xBFFF0015") << out;
    EXPECT_EQ(error["schema"], 1);
  }
}

// The bash completion, as bash calls it: the words bash split (at ':' and
// '=' too), the line, the cursor; the modules are those `orvexctl list` finds
// with the --visa of the line.
TEST_F(Orvexctl, BashCompletesCommandsOptionsChannelsAndModules) {
  useExample("three-orvex2-two-mainframes.yaml");
  std::ofstream(scratch_ / "two.setup.json") << "{}\n";  // only its name counts here
  const std::string program = ORVEXCTL;
  const struct {
    std::string line;
    std::vector<std::string> words;  // COMP_WORDS after the program
    const char* answers;
  } cases[] = {
      {"", {""}, "list on off pulse program state selftest reset revision setup"},
      {"st", {"st"}, "state"},
      {"se", {"se"}, "selftest setup"},
      {"setup ", {"setup", ""}, "show"},
      {"setup show tw", {"setup", "show", "tw"}, "two.setup.json"},
      {"program --se", {"program", "--se"}, "--setup"},
      {"program --setup tw", {"program", "--setup", "tw"}, "two.setup.json"},
      {"program --s", {"program", "--s"}, "--setup"},
      {"state --w", {"state", "--w"}, "--watch"},
      {"state --watch --i", {"state", "--watch", "--i"}, "--interval"},
      {"list --a", {"list", "--a"}, "--all"},
      {"pulse 3 --t", {"pulse", "3", "--t"}, "--time"},
      {"--no-j", {"--no-j"}, "--no-journal"},
      {"on 3 2", {"on", "3", "2"}, "2 20 21 22 23 24"},
      {"program 3=1 2", {"program", "3=1", "2"}, "2= 20= 21= 22= 23= 24="},
      {"--visa=sy", {"--visa", "=", "sy"}, "system"},
      {"--visa=sim -r ", {"--visa", "=", "sim", "-r", ""},
       "VXI0::24::INSTR VXI0::32::INSTR GPIB-VXI0::24::INSTR"},
      {"--visa=sim -r VXI0::3", {"--visa", "=", "sim", "-r", "VXI0", "::", "3"}, "32::INSTR"},
      {"--visa=sim state --resource=G", {"--visa", "=", "sim", "state", "--resource", "=", "G"},
       "GPIB-VXI0::24::INSTR"},
  };
  std::string script = "cd '" + scratch_.string() + "' || exit 5\n"
                       "source '" + std::string(COMPLETION_FILE) +
                       "' || exit 3\n"
                       "complete -p orvexctl >/dev/null || exit 4\n"
                       "ask() { COMP_LINE=$1; COMP_POINT=${#1}; shift; COMP_WORDS=(\"$@\");\n"
                       "  COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _orvexctl;\n"
                       "  echo \"${COMPREPLY[*]}\"; }\n";
  const auto quoted = [](const std::string& w) { return "'" + w + "'"; };
  for (const auto& c : cases) {
    script += "ask " + quoted(program + " " + c.line) + " " + quoted(program);
    for (const std::string& w : c.words) script += " " + quoted(w);
    script += "\n";
  }
  ChildResult r = runChild({"/bin/bash", "--norc", "--noprofile", "-c", script});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> answers;
  for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    answers.push_back(r.out.substr(at, end - at));
  ASSERT_EQ(answers.size(), std::size(cases)) << r.out << r.err;
  for (size_t i = 0; i < answers.size(); ++i)
    EXPECT_EQ(answers[i], cases[i].answers) << "completing '" << cases[i].line << "'";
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
