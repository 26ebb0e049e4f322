// What orvexctl prints, as a table: every command, as text and as JSON, on a
// healthy module, on one with faulty channels and on one that fails, under
// the C locale and a Russian one (where the decimal separator is a comma).
#include <algorithm>

#include "tests/cli/orvexctl_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

using nlohmann::json;

// One row: a command, its exit status, its text output (exact), the start of
// its standard error (empty: nothing there), and what its JSON object holds
// (each key given with its value; objects compared key by key likewise).
struct Row {
  std::vector<std::string> args;
  int exitCode;
  std::string out;
  std::string err;
  json fields;
};

// Whether `have` holds every key of `want` with its value.
bool holds(const json& have, const json& want, std::string* why, const std::string& at = "") {
  if (!want.is_object()) {
    if (have == want) return true;
    *why = at + " is " + have.dump() + ", not " + want.dump();
    return false;
  }
  if (!have.is_object()) {
    *why = at + " is " + have.dump() + ", not an object";
    return false;
  }
  for (const auto& [key, value] : want.items()) {
    if (!have.contains(key)) {
      *why = at + "." + key + " is missing";
      return false;
    }
    if (!holds(have[key], value, why, at + "." + key)) return false;
  }
  return true;
}

std::string statesText(std::initializer_list<int> faulty, std::initializer_list<int> on = {}) {
  std::string text;
  for (int ch = 1; ch <= 24; ++ch) {
    const char* state = std::find(on.begin(), on.end(), ch) != on.end()           ? "on"
                        : std::find(faulty.begin(), faulty.end(), ch) != faulty.end() ? "fault"
                                                                                      : "off";
    text += std::to_string(ch) + " " + state + "\n";
  }
  return text;
}

json statesJson(std::initializer_list<int> faulty, std::initializer_list<int> on = {}) {
  json all = json::array();
  for (int ch = 1; ch <= 24; ++ch) {
    const char* state = std::find(on.begin(), on.end(), ch) != on.end()           ? "on"
                        : std::find(faulty.begin(), faulty.end(), ch) != faulty.end() ? "fault"
                                                                                      : "off";
    all.push_back({{"channel", ch}, {"state", state}});
  }
  return all;
}

class OrvexctlOutputs : public Orvexctl {
 protected:
  // Runs each row as text and as JSON, in order (a row may rely on what the
  // rows before it did to the module).
  void runTable(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      std::string joined;
      for (const std::string& a : row.args) joined += " " + a;
      SCOPED_TRACE("orvexctl" + joined + " (LC_ALL=" + getenv("LC_ALL") + ")");

      ChildResult text = ctl(row.args);
      EXPECT_EQ(text.exitCode, row.exitCode) << text.err;
      EXPECT_EQ(text.out, row.out);
      if (row.err.empty()) {
        EXPECT_EQ(text.err, "");
      } else {
        EXPECT_EQ(text.err.rfind(row.err, 0), 0u) << text.err;
        EXPECT_EQ(std::count(text.err.begin(), text.err.end(), '\n'), 1) << text.err;
      }

      std::vector<std::string> args = row.args;
      args.push_back("--json");
      ChildResult asJson = ctl(args);
      EXPECT_EQ(asJson.exitCode, row.exitCode) << asJson.err;
      EXPECT_EQ(asJson.err, text.err);
      EXPECT_EQ(std::count(asJson.out.begin(), asJson.out.end(), '\n'), 1) << asJson.out;
      const json j = json::parse(asJson.out, nullptr, false);
      ASSERT_FALSE(j.is_discarded()) << asJson.out;
      EXPECT_EQ(j.value("schema", 0), 1) << asJson.out;
      std::string why;
      EXPECT_TRUE(holds(j, row.fields, &why)) << why << "\n" << asJson.out;
      // A failure's text is the same on stderr and in its JSON.
      if (j.contains("error") && j["error"].contains("message")) {
        const std::string message = j["error"]["message"];
        EXPECT_EQ(text.err.rfind("orvexctl: " + message, 0), 0u) << text.err;
      }
    }
  }

  void everyCondition() {
    const std::string r = "VXI0::24::INSTR";
    const json resource = {{"resource", r}};

    // A healthy module, found without naming it.
    useExample("one-orvex2.yaml");
    runTable({
        {{"state"}, 0, statesText({}), "", {{"command", "state"}, {"resource", r},
                                            {"channels", statesJson({})}}},
        {{"list"}, 0, r + "\tVXI0\t0\t5\t24\tORVEX-2\n", "",
         {{"modules", {{{"resource", r}, {"interface", "VXI0"}, {"mainframe_la", 0}, {"slot", 5},
                        {"la", 24}, {"model", "ORVEX-2"}}}},
          {"skipped", json::array()}}},
        {{"list", "--all"}, 0, "VXI0::0::INSTR\tVXI\tSlot-0 controller\n" + r + "\tVXI\tORVEX-2\n",
         "",
         {{"instruments",
           {{{"resource", "VXI0::0::INSTR"}, {"interface_type", "VXI"}, {"model", "Slot-0 controller"}},
            {{"resource", r}, {"interface_type", "VXI"}, {"model", "ORVEX-2"}}}}}},
        {{"on", "3", "5"}, 0, "", "", {{"command", "on"}, {"resource", r}, {"channels", {3, 5}}}},
        {{"state"}, 0, statesText({}, {3, 5}), "", {{"channels", statesJson({}, {3, 5})}}},
        {{"off", "3"}, 0, "", "", {{"command", "off"}, {"resource", r}, {"channels", json::array({3})}}},
        {{"pulse", "7", "--time", "60,5"}, 0, "", "",
         {{"command", "pulse"}, {"resource", r}, {"channels", json::array({7})}, {"time", 60.5}}},
        {{"program", "2=0,25", "4=100"}, 0, "", "",
         {{"command", "program"},
          {"resource", r},
          {"program", {{{"channel", 2}, {"time", 0.25}}, {{"channel", 4}, {"time", 100}}}}}},
        {{"reset"}, 0, "", "", {{"command", "reset"}, {"resource", r}}},
        {{"state"}, 0, statesText({}), "", {{"channels", statesJson({})}}},
        {{"selftest"}, 0, "Самоконтроль пройден: все 24 канала исправны\n", "",
         {{"command", "selftest"}, {"passed", true}, {"result", 0},
          {"message", "Самоконтроль пройден: все 24 канала исправны"}}},
        {{"revision"}, 0, "driver: tlorvex 1.0.0\ninstrument: 1.02\n", "",
         {{"command", "revision"}, {"driver", "tlorvex 1.0.0"}, {"instrument", "1.02"}}},
    });

    // Channels 3 and 17 with broken output stages: shown as faults, never
    // as off; a command to switch one on is taken but cannot be done.
    useExample("faulty-system.yaml");
    const std::vector<std::string> at = {"-r", r};
    auto with = [&](std::vector<std::string> args) {
      args.insert(args.end(), at.begin(), at.end());
      return args;
    };
    runTable({
        {with({"state"}), 0, statesText({3, 17}), "", {{"channels", statesJson({3, 17})}}},
        {{"list"}, 0,
         r + "\tVXI0\t0\t5\t24\tORVEX-2\n"
             "VXI0::32::INSTR\tVXI0\t0\t6\t32\tORVEX-2\n"
             "VXI0::40::INSTR\tVXI0\t0\t7\t40\tORVEX-2\n",
         "", {{"skipped", json::array()}}},
        {with({"on", "3"}), 1, "",
         "orvexctl: channel 3 is at fault (a broken output stage) and stays off\n",
         {{"command", "on"}, {"channels", json::array({3})}, {"faulty", json::array({3})}}},
        {with({"on", "1", "17", "3"}), 1, "",
         "orvexctl: channels 17, 3 are at fault (a broken output stage) and stay off\n",
         {{"command", "on"}, {"channels", {1, 17, 3}}, {"faulty", {17, 3}}}},
        {with({"state"}), 0, statesText({3, 17}, {1}), "", {{"channels", statesJson({3, 17}, {1})}}},
        {with({"off", "3", "1"}), 0, "", "", {{"command", "off"}, {"channels", {3, 1}}}},
        {with({"pulse", "17", "--time", "1,5"}), 1, "", "orvexctl: channel 17 is at fault",
         {{"command", "pulse"}, {"channels", json::array({17})}, {"time", 1.5}, {"faulty", json::array({17})}}},
        {with({"program", "3=2,5", "4=30"}), 1, "", "orvexctl: channel 3 is at fault",
         {{"command", "program"},
          {"program", {{{"channel", 3}, {"time", 2.5}}, {{"channel", 4}, {"time", 30}}}},
          {"faulty", json::array({3})}}},
        {with({"state"}), 0, statesText({3, 17}, {4}), "", {{"channels", statesJson({3, 17}, {4})}}},
        {with({"selftest"}), 1, "Самоконтроль не пройден: неисправны каналы 3, 17\n", "",
         {{"command", "selftest"}, {"passed", false},
          {"message", "Самоконтроль не пройден: неисправны каналы 3, 17"}}},
        {with({"reset"}), 0, "", "", {{"command", "reset"}}},
        {with({"revision"}), 0, "driver: tlorvex 1.0.0\ninstrument: 1.02\n", "",
         {{"driver", "tlorvex 1.0.0"}}},
    });

    // A module whose registers answer a bus error, in a system whose search
    // fails after the first match: every command fails with the driver's text.
    useSystem("faults:\n  - {on: find_next, match: 2}\n" +
              oneOrvexSystem("            faults:\n"
                             "              - {on: register, error: bus_error}\n"),
              "failing.yaml");
    const std::string berr = "orvexctl: Ошибка шины VXI при проверке идентификатора модуля";
    const json berrJson = {{"error", {{"kind", "driver"}, {"status", "0xBFFF0038"}}}};
    std::vector<Row> failing = {
        {{"list"}, 1, "", "orvexctl: searching the VXI system: ",
         {{"error", {{"kind", "driver"}, {"status", "0xBFFF0000"}}}}},
        {{"list", "--all"}, 1, "", "orvexctl: searching the VXI system: ",
         {{"error", {{"kind", "driver"}, {"status", "0xBFFF0000"}}}}},
        {{"state"}, 1, "", "orvexctl: searching the VXI system: ",
         {{"error", {{"kind", "driver"}, {"status", "0xBFFF0000"}}}}},
    };
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"state"}, {"on", "1"}, {"off", "1"}, {"pulse", "1", "--time", "1"}, {"program", "1=1"},
             {"selftest"}, {"reset"}, {"revision"}})
      failing.push_back({with(args), 1, "", berr, berrJson});
    runTable(failing);
  }
};

TEST_F(OrvexctlOutputs, EveryCommandAsTextAndJsonUnderTheCLocale) {
  everyCondition();
}

// The Russian locale is built here from its sources, so the test does not
// depend on which locales the machine has generated.
TEST_F(OrvexctlOutputs, EveryCommandAsTextAndJsonUnderARussianLocale) {
  testsupport::ScratchDir locales;
  ASSERT_NO_FATAL_FAILURE(buildRussianLocale(locales));
  setenv("LC_ALL", "ru_RU.UTF-8", 1);
  // The locale is really there: its decimal separator is a comma.
  const ChildResult probe = runChild({"/usr/bin/printf", "%.1f", "1,5"});
  ASSERT_EQ(probe.out, "1,5") << probe.err;
  everyCondition();
}

}  // namespace
