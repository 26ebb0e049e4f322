// orvexctl as scripts run it: the built tool as a child process, on the
// simulator's example systems. Each test has its own runtime folder, so the
// simulated system its processes share is its own and goes with the folder.
#ifndef ORVEX_TESTS_CLI_ORVEXCTL_FIXTURE_H
#define ORVEX_TESTS_CLI_ORVEXCTL_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/one_orvex_system.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shared_system_folder.h"

class Orvexctl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.made());
    scratch_ = folder_.path();
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LOCPATH");
    // orvexctl journals its commands: into this test's folder, never the home folder.
    setenv("XDG_STATE_HOME", (scratch_ / "state").c_str(), 1);
    useExample("one-orvex2.yaml");
  }

  void useExample(const std::string& name) {
    setenv("ORVEX_SIM_SYSTEM", (std::filesystem::path(ORVEX_EXAMPLES_DIR) / name).c_str(), 1);
  }
  void useSystem(const std::string& yaml, const std::string& name = "system.yaml") {
    const std::filesystem::path file = scratch_ / name;
    std::ofstream(file) << yaml;
    setenv("ORVEX_SIM_SYSTEM", file.c_str(), 1);
  }

  // Builds ru_RU.UTF-8 from its sources into `locales` and points LOCPATH at
  // it, so a test does not depend on which locales the machine has generated.
  static void buildRussianLocale(testsupport::ScratchDir& locales) {
    ASSERT_TRUE(locales.made());
    const ChildResult made = runChild({"/usr/bin/localedef", "-i", "ru_RU", "-f", "UTF-8",
                                       locales.file("ru_RU.UTF-8")},
                                      30000);
    ASSERT_EQ(made.exitCode, 0) << "localedef (package locales): " << made.out << made.err;
    setenv("LOCPATH", locales.path().c_str(), 1);
  }

  // The command line of orvexctl on the simulator.
  static std::vector<std::string> line(std::vector<std::string> args) {
    args.insert(args.begin(), {ORVEXCTL, "--visa=sim"});
    return args;
  }
  ChildResult run(std::vector<std::string> args) {
    args.insert(args.begin(), ORVEXCTL);
    ChildResult r = runChild(args);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    return r;
  }
  // On the simulator; its notice on stderr (checked on its own) is taken off.
  ChildResult ctl(std::vector<std::string> args) {
    args.insert(args.begin(), "--visa=sim");
    ChildResult r = run(args);
    r.err = withoutNotice(r.err);
    return r;
  }
  std::string withoutNotice(std::string err) const {
    const std::string::size_type notice = err.find(kSimulatorNotice);
    if (notice != std::string::npos) err.erase(notice, kSimulatorNotice.size());
    return err;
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
    const nlohmann::json j = nlohmann::json::parse(ok(args), nullptr, false);
    std::vector<std::string> out;
    if (!j.contains("channels")) return out;
    for (const nlohmann::json& c : j["channels"]) out.push_back(c["state"]);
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

  testsupport::SharedSystemFolder folder_;
  std::filesystem::path scratch_;
};

#endif
