// Start-up: run-time, discovery and the demo decision, the three panels, the
// choice of a module, the event loop and the discard at the end.
#include "app/orvex.cpp"
#include "tests/app/module_fixture.h"

namespace orvex_test {
namespace {

// Runs WinMain from start to finish against scripted VISA, driver and UI fakes. Each test first
// sets the scene (instruments to be found, a panel or run-time that fails, a hook for the event
// loop), then calls run() once. The outcome is read from the program's own globals, such as
// demoMode, pollEnabled and instrSession, and from a journal in which UI, VISA and driver calls
// stand in one sequence, so that order across them can be compared. What holds only while the loop
// runs must be captured in the run hook, which therefore has to be set before run().
class AppStartup : public ModuleTest {
 protected:
  // Names start at logical address 24 and count up, so three modules are VXI0::24::INSTR to
  // VXI0::26::INSTR. They carry kOrvexModelCode, unlike the 0x200 instruments added by the modules
  // test.
  static void addModules(int count) {
    for (int i = 0; i < count; i++)
      fake_visa::addResource(fake_visa::vxiInstrument("VXI0::" + std::to_string(24 + i) + "::INSTR",
                                                      static_cast<ViInt16>(2 + i), 24 + i,
                                                      kOrvexModelCode));
  }
  // WinMain takes a writable char*, hence a static array instead of a string literal. The address
  // of instance serves as a non-null handle, which StepsInOrder finds again in the InitCVIRTEEx
  // entry.
  static int run() {
    static char commandLine[] = "";
    return WinMain(&instance, nullptr, commandLine, 1);
  }
  static int instance;
};
int AppStartup::instance;

const char kDemoText[] = "Инструмент не найден.\nУправляющая панель запускается в демо-режиме";

TEST_F(AppStartup, NoInstrumentGivesTheDemoMessageBeforeAnyPanel) {
  bool refusedInLoop = false;
  // The hook runs inside WinMain, after the panels are loaded, so panels[0] is read when the click
  // is made and not when the hook is set.
  fake_ui::setRunHook([&] {
    zap1(panels[0], MAIN_COMMAND, EVENT_COMMIT, nullptr, 0, 0);
    // back() is the newest popup, the answer to this click; the start-up message stays at index 0
    // and is checked below.
    refusedInLoop = fake_ui::popups().back().text == "Панель находится в демо-режиме";
  });

  EXPECT_EQ(run(), 0);
  EXPECT_EQ(demoMode, 1);
  // Fatal on failure, because at(0) below needs an element.
  ASSERT_GE(fake_ui::popups().size(), 1u);
  EXPECT_EQ(fake_ui::popups().at(0).title, "Инструмент");
  EXPECT_EQ(fake_ui::popups().at(0).text, kDemoText);
  EXPECT_LT(fake_journal::indexOf("MessagePopup"), fake_journal::indexOf("LoadPanel"));
  EXPECT_TRUE(fake_ui::listItems(panels[1], SELECT_LIST).empty());
  EXPECT_TRUE(fake_driver::callsOf("tlorvex_init").empty());
  EXPECT_TRUE(refusedInLoop);
  EXPECT_TRUE(fake_ui::isDiscarded(panels[0]));
}

// One bus population and what start-up must make of it. The field inits is the expected number of
// tlorvex_init calls and also of tlorvex_state calls, since an opened module is read once at
// start-up.
struct ModulesCase {
  const char* name;
  int modules;
  int otherInstruments;
  size_t inits;
  bool selectionShown;
};

// AppStartup is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class AppStartupModules : public AppStartup, public ::testing::WithParamInterface<ModulesCase> {};

TEST_P(AppStartupModules, OpensTheOnlyModuleOrLetsTheOperatorChoose) {
  const ModulesCase& c = GetParam();
  // These must be passed over by their model code: two of them plus one module still have to give
  // a listedCount of 1.
  for (int i = 0; i < c.otherInstruments; i++)
    fake_visa::addResource(fake_visa::vxiInstrument("VXI0::" + std::to_string(100 + i) + "::INSTR",
                                                    9, 100 + i, 0x200));
  addModules(c.modules);
  // Neither expected value is -1, so a hook that never ran fails the check.
  int gateInLoop = -1;
  fake_ui::setRunHook([&] { gateInLoop = pollEnabled; });

  EXPECT_EQ(run(), 0);
  EXPECT_EQ(demoMode, 0);
  EXPECT_TRUE(fake_ui::popups().empty());
  EXPECT_EQ(listedCount, c.modules);
  EXPECT_EQ(fake_driver::callsOf("tlorvex_init").size(), c.inits);
  // The main panel accounts for the first DisplayPanel (occurrence 0); a second one means the
  // selection panel was shown.
  EXPECT_EQ(fake_journal::indexOf("DisplayPanel", 1) >= 0, c.selectionShown);
  EXPECT_EQ(fake_journal::count("RunUserInterface"), 1);
  // A module opened at start-up is read at once and polled from then on.
  EXPECT_EQ(gateInLoop, c.inits == 1 ? 1 : 0);
  EXPECT_EQ(fake_driver::callsOf("tlorvex_state").size(), c.inits);
  if (c.inits == 1) {
    EXPECT_EQ(fake_driver::callsOf("tlorvex_init").at(0).rsrcName, "VXI0::24::INSTR");
    EXPECT_EQ(fake_ui::intValue(panels[0], MAIN_MODULE_LED), 1);
  } else {
    // Discovery's last instrument handle is not taken for a driver session.
    EXPECT_EQ(instrSession, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(AppStartup, AppStartupModules,
                         ::testing::Values(ModulesCase{"NoOrvexAmongInstruments", 0, 2, 0, false},
                                           ModulesCase{"OneModule", 1, 2, 1, false},
                                           ModulesCase{"ThreeModules", 3, 0, 0, true}),
                         [](const ::testing::TestParamInfo<ModulesCase>& p) {
                           return p.param.name;
                         });

TEST_F(AppStartup, StepsInOrder) {
  addModules(1);
  EXPECT_EQ(run(), 0);
  // Only the first occurrence of each call is compared, and other calls may stand between them.
  const char* order[] = {"InitCVIRTEEx",  "viOpenDefaultRM", "LoadPanel",        "DisplayPanel",
                         "ClearListCtrl", "tlorvex_init",    "RunUserInterface", "DiscardPanel"};
  // An absent call has index -1, which is never greater than previous, so it fails even in first
  // place.
  int previous = -1;
  for (const char* op : order) {
    const int at = fake_journal::indexOf(op);
    EXPECT_GT(at, previous) << op;
    previous = at;
  }
  std::vector<std::string> loads;
  for (const fake_journal::Entry& e : fake_journal::entries())
    if (e.op == "LoadPanel") loads.push_back(e.detail);
  const std::string main = std::to_string(panels[0]);
  // Each detail is parent, file, resource. The main panel has parent 0 and its handle is then the
  // parent of the other two, so it must be loaded first.
  EXPECT_EQ(loads, (std::vector<std::string>{"0,orvex.uir,2", main + ",orvex.uir,3",
                                             main + ",orvex.uir,1"}));
  EXPECT_EQ(fake_journal::entries()[fake_journal::indexOf("InitCVIRTEEx")].detail,
            "instance,null,null");
  EXPECT_EQ(fake_journal::entries()[fake_journal::indexOf("DisplayPanel")].detail, main);
  EXPECT_EQ(fake_journal::count("DiscardPanel"), 1);
}

TEST_F(AppStartup, RunTimeThatCannotStartEndsWithMinusOne) {
  addModules(1);
  fake_ui::setInitResult(0);
  EXPECT_EQ(run(), -1);
  // The full list is compared, so even a VISA call after the failed run-time start would show up.
  EXPECT_EQ(fake_journal::ops(), (std::vector<std::string>{"InitCVIRTEEx"}));
}

class AppStartupPanelFailure : public AppStartup, public ::testing::WithParamInterface<int> {};

// Resources load in the order 2, 3, 1; the failing one is the last one tried.
TEST_P(AppStartupPanelFailure, EndsWithMinusOneAndNoMessage) {
  // With a module present there is no demo message, so the empty popup list below speaks for the
  // panel failure alone.
  addModules(1);
  const int failing = GetParam();
  fake_ui::failLoad(failing, UIE_FILE_NOT_FOUND);
  EXPECT_EQ(run(), -1);
  EXPECT_TRUE(fake_ui::popups().empty());
  // Loading stops at the failure, so the number of attempts is the failing panel's place in the
  // order: PANEL_SELECT is second and gives 2.
  const int position = failing == PANEL_MAIN ? 1 : failing == PANEL_SELECT ? 2 : 3;
  EXPECT_EQ(fake_journal::count("LoadPanel"), position);
  EXPECT_EQ(fake_journal::count("DisplayPanel"), 0);
  EXPECT_EQ(fake_journal::count("RunUserInterface"), 0);
  EXPECT_EQ(fake_journal::count("DiscardPanel"), 0);
  EXPECT_TRUE(fake_driver::calls().empty());
}

INSTANTIATE_TEST_SUITE_P(AppStartup, AppStartupPanelFailure,
                         ::testing::Values(PANEL_MAIN, PANEL_SELECT, PANEL_ABOUT),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return p.param == PANEL_MAIN     ? "Main"
                                  : p.param == PANEL_SELECT ? "Selection"
                                                            : "About";
                         });

// Discovery did find a module, so a failed open is not demo mode: the operator gets one message,
// no session is kept and the panel stays usable.
TEST_F(AppStartup, FailedAutomaticOpenStillRunsTheEventLoop) {
  addModules(1);
  fake_driver::setDefaultStatus("tlorvex_init", VI_ERROR_RSRC_NFOUND);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"Панель инструмента ORVEX-2"}));
  EXPECT_EQ(instrSession, 0u);
  EXPECT_EQ(demoMode, 0);
  EXPECT_EQ(fake_journal::count("RunUserInterface"), 1);
}

}  // namespace
}  // namespace orvex_test
