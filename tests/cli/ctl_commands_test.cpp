// orvexctl's commands run in this process on the simulator's manual clock:
// the times a script gives last exactly that long on the module.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/ctl_commands.h"
#include "cli/ctl_options.h"
#include "sim/sim_control.h"
#include "visa/visa_binding.h"

namespace {

// Puts command lines through the real parser and runCommand() against the simulator library, and
// then asks the same way which channels are on. Time moves only when a test advances the clock, so
// the end of a pulse can be checked on both sides of a single millisecond. The control handle sim_
// and the commands must address the same library, which SetUp() arranges through the environment
// before it opens the handle.
class CtlCommandsOnTheManualClock : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("ORVEX_SIM_SYSTEM");  // the built-in system: its ORVEX-2 is VXI0::24::INSTR
    setenv("ORVEX_VISA_LIBRARY", visaBindingDefaultLibrary(), 1);
    ASSERT_EQ(visasimControlOpen(visaBindingDefaultLibrary(), &sim_), 0);
    sim_.clock_manual(1);
  }
  void TearDown() override {
    // TearDown() also runs when the open in SetUp() failed; reset_system is then not there to be
    // called.
    if (sim_.library != nullptr) sim_.reset_system();
    visasimControlClose(&sim_);
  }

  orvexctl::Outcome run(const std::vector<std::string>& args) {
    orvexctl::CtlOptions options;
    std::string error;
    // EXPECT, because the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(orvexctl::parseCommandLine(args, &options, &error)) << error;
    return orvexctl::runCommand(options);
  }
  // The channels that are on, e.g. "2 4".
  std::string on() {
    const orvexctl::Outcome r = run({"state", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    std::string channels;
    // Output that is not JSON parses to a discarded value instead of throwing, so it ends here
    // too; "?" matches no expected channel list.
    if (!j.contains("channels")) return "?";
    for (const nlohmann::json& c : j["channels"])
      if (c["state"] == "on") channels += (channels.empty() ? "" : " ") + c["channel"].dump();
    return channels;
  }

  VisasimControl sim_{};
};

TEST_F(CtlCommandsOnTheManualClock, APulseEndsAfterItsTimeToTheMillisecond) {
  EXPECT_EQ(run({"pulse", "3", "5", "--time", "1,5"}).exitCode, 0);
  EXPECT_EQ(on(), "3 5");
  // 1499 ms is the last millisecond of the 1.5 s pulse, and one more makes 1500.
  sim_.clock_advance_ms(1499);
  EXPECT_EQ(on(), "3 5");
  sim_.clock_advance_ms(1);
  EXPECT_EQ(on(), "");

  EXPECT_EQ(run({"pulse", "7", "--time", "0.001"}).exitCode, 0);
  EXPECT_EQ(on(), "7");
  sim_.clock_advance_ms(1);
  EXPECT_EQ(on(), "");
}

TEST_F(CtlCommandsOnTheManualClock, AProgramGivesEachChannelItsOwnTimeStartedTogether) {
  EXPECT_EQ(run({"program", "2=2,5", "4=60", "9=0.25"}).exitCode, 0);
  EXPECT_EQ(on(), "2 4 9");
  sim_.clock_advance_ms(250);
  EXPECT_EQ(on(), "2 4");
  // 250 + 2249 = 2499 ms, one short of channel 2's 2.5 s. The next step ends it, and 57500 more
  // reach the 60000 ms of channel 4.
  sim_.clock_advance_ms(2249);
  EXPECT_EQ(on(), "2 4");
  sim_.clock_advance_ms(1);
  EXPECT_EQ(on(), "4");
  sim_.clock_advance_ms(57500);
  EXPECT_EQ(on(), "");
}

}  // namespace
