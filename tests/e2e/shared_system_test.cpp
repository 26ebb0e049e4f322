// The panel and a script on one module: the program runs (offscreen) on the
// real clock and the shared simulated system, and orvexctl, a process of its
// own, drives the same module. The test's own runtime folder holds the system.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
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

    // ... and the panel what the script does: a pulse on, then off again (how
    // long a pulse lasts is tried on the manual clock, with no real-time wait).
    orvexctl({"pulse", "3", "--time", "60"});
    tick(1);
    EXPECT_EQ(stateShown(3), "1");
    orvexctl({"off", "3"});
    EXPECT_TRUE(showsSoon(3, "0"));
    EXPECT_EQ(stateShown(1), "1");
    EXPECT_EQ(intValue(kMain, MAIN_ERROR_LED), 0);
  });
  EXPECT_TRUE(popupsBesidesExit().empty());
}

// The segment under the running panel is cut short, then removed: the panel
// says so through the driver's text and lives on, then goes on with the
// system the next access finds in its place.
TEST_F(PanelAndScript, ASegmentCutShortUnderThePanelIsReportedAndThePanelGoesOn) {
  runProgram([this] {
    select(1);
    ASSERT_EQ(uitest::chooseSwitchPosition(kMain, MAIN_MANUAL_SWITCH, 0), 0);
    ASSERT_EQ(uitest::click(kMain, MAIN_MANUAL_COMMAND), 0);
    ASSERT_TRUE(showsSoon(1, "1"));
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder_.segments()))
      files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);

    std::filesystem::resize_file(files[0], 0);
    clearPopups();
    tick(1);
    ASSERT_FALSE(popups.empty()) << "a failed read was not reported";
    const std::string& text = popups.back().text;
    EXPECT_NE(text.find("Системная ошибка библиотеки VISA при чтении"), std::string::npos) << text;
    EXPECT_NE(text.find("VISA: refused: 0 bytes where this simulator needs"), std::string::npos)
        << text;
    EXPECT_EQ(intValue(kMain, MAIN_ERROR_LED), 1);

    // Powered off and on: the next read is of a system at power-up.
    std::filesystem::remove_all(folder_.segments());
    EXPECT_TRUE(showsSoon(1, "0"));
    orvexctl({"on", "4"});
    EXPECT_TRUE(showsSoon(4, "1")) << "the panel and a new process are not on one system";
  });
}

}  // namespace
