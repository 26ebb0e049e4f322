// The panel and a script on one module: the program runs (offscreen) on the
// real clock and the shared simulated system, and orvexctl, a process of its
// own, drives the same module. The test's own runtime folder holds the system.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "app/orvex.h"
#include "program_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/shared_system_folder.h"
#include "ui/runtime/panel_runtime.h"
#include "visa/visa_binding.h"


namespace {

class PanelAndScript : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_TRUE(folder_.made());
    // The real clock, which the script's process reads too.
    ASSERT_EQ(visasimControlOpen(visaBindingDefaultLibrary(), &sim_), 0);
    sim_.clock_manual(0);
  }
  void TearDown() override {
    if (sim_.library != nullptr) sim_.reset_system();
    visasimControlClose(&sim_);
    ProgramTest::TearDown();
  }

  ChildResult orvexctl(std::vector<std::string> args) {
    args.insert(args.begin(), {ORVEXCTL, "--visa=sim"});
    ChildResult r = runChild(args);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r;
  }
  // Ticks the panel's timer until `channel` shows `shown`, for a few seconds.
  bool showsSoon(int channel, const std::string& shown) {
    const long long deadline = childClockMs() + 4000;
    for (;;) {
      tick(1);
      if (stateShown(channel) == shown) return true;
      if (childClockMs() > deadline) return false;
      usleep(20 * 1000);
    }
  }

  testsupport::SharedSystemFolder folder_;
  VisasimControl sim_{};
};

TEST_F(PanelAndScript, APulseFromOrvexctlShowsInThePanelsStateColumn) {
  runProgram([this] {
    // The operator switches channel 1 on; the panel polls from its first command on.
    select(1);
    ASSERT_EQ(uitest::chooseSwitchPosition(kMain, MAIN_MANUAL_SWITCH, 0), 0);
    ASSERT_EQ(uitest::click(kMain, MAIN_MANUAL_COMMAND), 0);
    ASSERT_TRUE(showsSoon(1, "1"));
    // The script sees what the panel did ...
    EXPECT_EQ(orvexctl({"state"}).out.substr(0, 10), "1 on\n2 off");

    // ... and the panel what the script does.
    orvexctl({"pulse", "3", "--time", "1.5"});
    tick(1);
    EXPECT_EQ(stateShown(3), "1");
    EXPECT_TRUE(showsSoon(3, "0"));
    EXPECT_EQ(stateShown(1), "1");
    EXPECT_EQ(intValue(kMain, MAIN_ERROR_LED), 0);
  });
  EXPECT_TRUE(popupsBesidesExit().empty());
}

}  // namespace
