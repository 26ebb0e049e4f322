// The platform start-up around WinMain: the run-time is initialised once
// before it, closed after it, and WinMain's result is the exit code.
#include "app/orvex.cpp"
#define main orvexStartup
#include "app/main.cpp"
#undef main
#include "tests/app/module_fixture.h"

namespace orvex_test {
namespace {

class AppMain : public ModuleTest {
 protected:
  static int start(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return orvexStartup(static_cast<int>(args.size()), argv.data());
  }
};

TEST_F(AppMain, RunTimeThatCannotStartEndsWithMinusOneBeforeWinMain) {
  fake_ui::setInitResult(0);
  EXPECT_EQ(start({"orvex"}), -1);
  EXPECT_EQ(fake_journal::ops(), (std::vector<std::string>{"InitCVIRTEEx"}));
  EXPECT_EQ(fake_journal::entries().at(0).detail, "instance,argv,null");
}

TEST_F(AppMain, WinMainRunsBetweenInitialisationAndClose) {
  fake_visa::addResource(fake_visa::vxiInstrument("VXI0::24::INSTR", 5, 24, kOrvexModelCode));
  EXPECT_EQ(start({"orvex", "-x", "y"}), 0);
  // WinMain initialises again with the same instance handle, which the
  // already running run-time accepts at once.
  ASSERT_EQ(fake_ui::initInstances().size(), 2u);
  EXPECT_NE(fake_ui::initInstances()[0], nullptr);
  EXPECT_EQ(fake_ui::initInstances()[1], fake_ui::initInstances()[0]);
  EXPECT_EQ(fake_journal::count("RunUserInterface"), 1);
  EXPECT_EQ(fake_journal::entries().back().op, "CloseCVIRTE");
  // The operator aids hang on the panels, so they are in place before the first loads.
  EXPECT_EQ(fake_journal::indexOf("installOperatorAids"), 1);
  EXPECT_LT(fake_journal::indexOf("installOperatorAids"), fake_journal::indexOf("LoadPanel"));
}

TEST_F(AppMain, WinMainFailureBecomesTheExitCode) {
  fake_ui::failLoad(PANEL_MAIN, UIE_FILE_NOT_FOUND);
  EXPECT_EQ(start({"orvex"}), -1);
  EXPECT_EQ(fake_journal::entries().back().op, "CloseCVIRTE");
}

}  // namespace
}  // namespace orvex_test
