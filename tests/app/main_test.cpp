// The platform start-up around WinMain: the run-time is initialised once
// before it, closed after it, and WinMain's result is the exit code.
#include "app/orvex.cpp"
#define main orvexStartup
#include "app/main.cpp"
#undef main
#include "tests/app/module_fixture.h"

// The VISA choice of the start-up, recorded here instead of made.
static std::vector<std::string> visaOptionsSeen;
void startVisa(const char* visaOption) {
  visaOptionsSeen.push_back(visaOption != nullptr ? visaOption : "(none)");
}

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
  EXPECT_EQ(start({"orvex", "--visa=sim", "x", "y"}), 0);
  EXPECT_EQ(visaOptionsSeen, std::vector<std::string>{"sim"});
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
  // A signal or a lost display ends the run through the module's forced close.
  EXPECT_EQ(fake_ui::forcedCloseCallback(), &ForcedClose);
  EXPECT_LT(fake_journal::indexOf("SetForcedCloseCallback"), fake_journal::indexOf("LoadPanel"));
}

TEST_F(AppMain, TheVisaOptionComesInBothForms) {
  for (const auto& args : {std::vector<std::string>{"orvex", "--visa=sim"},
                           std::vector<std::string>{"orvex", "--visa", "sim"}}) {
    visaOptionsSeen.clear();
    EXPECT_EQ(start(args), 0);
    EXPECT_EQ(visaOptionsSeen, std::vector<std::string>{"sim"}) << args.size();
  }
  visaOptionsSeen.clear();
  EXPECT_EQ(start({"orvex", "x"}), 0);
  EXPECT_EQ(visaOptionsSeen, std::vector<std::string>{"(none)"});
}

TEST_F(AppMain, WinMainFailureBecomesTheExitCode) {
  fake_ui::failLoad(PANEL_MAIN, UIE_FILE_NOT_FOUND);
  EXPECT_EQ(start({"orvex"}), -1);
  EXPECT_EQ(fake_journal::entries().back().op, "CloseCVIRTE");
}

TEST_F(AppMain, HelpVersionAndUsageErrorsEndBeforeTheRunTimeStarts) {
  EXPECT_EQ(start({"orvex", "--help"}), 0);
  EXPECT_EQ(start({"orvex", "x", "--version"}), 0);
  EXPECT_EQ(start({"orvex", "--bogus"}), kUsageErrorStatus);
  EXPECT_TRUE(fake_journal::ops().empty());
  EXPECT_TRUE(visaOptionsSeen.empty());
}

}  // namespace
}  // namespace orvex_test
