// Context help: arming, the prefix of each control callback, the help context
// table, and the snapshot that undoes what the help click did.
#include "app/orvex.cpp"
#include "tests/app/module_fixture.h"

namespace orvex_test {
namespace {

class AppHelp : public PanelsTest {
 protected:
  void arm() { W_HELP3(0, 0, nullptr, mainPanel()); }
  // The context number the last help request showed.
  static unsigned long lastContext() {
    return fake_ui::systemHelpRequests().empty() ? 9999 : fake_ui::systemHelpRequests().back().data;
  }
  unsigned long contextOf(int panel, int control) {
    HelpWop(panel, control);
    return lastContext();
  }
};

// Which panel of `panels` a callback sits on.
enum PanelSlot { kMain = 0, kSelect = 1, kAbout = 2 };

struct PrefixCase {
  const char* name;
  CtrlCallbackPtr callback;
  PanelSlot panel;
  int control;
  int event;
};

class AppHelpPrefix : public AppHelp, public ::testing::WithParamInterface<PrefixCase> {};

// In demo mode with a module open and every channel selected, so that any
// work or refusal the prefix failed to skip would show.
TEST_P(AppHelpPrefix, ShowsHelpInsteadOfTheWork) {
  const PrefixCase& c = GetParam();
  openModule();
  demoMode = 1;
  for (int ch = 1; ch <= kChannels; ch++) select({ch});
  fake_ui::setValue(selectPanel(), SELECT_LIST, 0);
  ASSERT_EQ(DisplayPanel(selectPanel()), 0);
  ASSERT_EQ(DisplayPanel(aboutPanel()), 0);
  arm();
  fake_journal::reset();

  // A help request that came with the press swallows the click (non-zero), so
  // its release does not do the control's work either.
  EXPECT_EQ(c.callback(panels[c.panel], c.control, c.event, nullptr, 0, 0),
            c.event == EVENT_LEFT_CLICK ? 1 : 0);

  EXPECT_EQ(helpMode, 0);
  EXPECT_EQ(fake_ui::cursorHistory(), (std::vector<int>{CURSOR_HELP, CURSOR_NORMAL}));
  ASSERT_EQ(fake_ui::systemHelpRequests().size(), 1u);
  const fake_ui::HelpRequest& help = fake_ui::systemHelpRequests()[0];
  EXPECT_EQ(help.file, "ORVEX.hlp");
  EXPECT_EQ(help.command, 8u);
  const unsigned long shown = help.data;
  EXPECT_TRUE(help.stringIsNull);
  EXPECT_EQ(fake_ui::pendingDeferred(), 1);
  // Nothing of the callback's own work, not even the demo refusal.
  EXPECT_TRUE(fake_driver::calls().empty());
  EXPECT_TRUE(fake_ui::popups().empty());
  EXPECT_EQ(mainInt(selCtrl[0]), 1);
  EXPECT_TRUE(fake_ui::isVisible(selectPanel()));
  EXPECT_TRUE(fake_ui::isVisible(aboutPanel()));
  EXPECT_EQ(fake_journal::count("SetCtrlVal"), 0);
  // The topic is the control's own (which one that is, the end-to-end test
  // checks against the help file).
  EXPECT_EQ(shown, contextOf(panels[c.panel], c.control));
}

INSTANTIATE_TEST_SUITE_P(
    AppHelp, AppHelpPrefix,
    ::testing::Values(PrefixCase{"test", test, kMain, 42, EVENT_COMMIT},
                      PrefixCase{"reset_main", reset_main, kMain, 2, EVENT_COMMIT},
                      PrefixCase{"zap", zap, kMain, 120, EVENT_COMMIT},
                      PrefixCase{"zap1", zap1, kMain, 121, EVENT_COMMIT},
                      PrefixCase{"zap2", zap2, kMain, 123, EVENT_COMMIT},
                      PrefixCase{"zap3", zap3, kMain, 124, EVENT_COMMIT},
                      PrefixCase{"zap4", zap4, kMain, 125, EVENT_COMMIT},
                      PrefixCase{"o_u", o_u, kMain, 126, EVENT_COMMIT},
                      PrefixCase{"o_u1", o_u1, kMain, 5, EVENT_COMMIT},
                      PrefixCase{"o_u2", o_u2, kMain, 127, EVENT_COMMIT},
                      PrefixCase{"clouse_main", clouse_main, kMain, 3, EVENT_COMMIT},
                      PrefixCase{"SI_ok", SI_ok, kSelect, 2, EVENT_COMMIT},
                      PrefixCase{"SelListCommit", SelList, kSelect, 3, EVENT_COMMIT},
                      PrefixCase{"SelListLeftClick", SelList, kSelect, 3, EVENT_LEFT_CLICK},
                      PrefixCase{"CloseSelection", ClosePanelCallback, kSelect, 4, EVENT_COMMIT},
                      PrefixCase{"CloseAbout", ClosePanelCallback, kAbout, 2, EVENT_COMMIT},
                      PrefixCase{"W1ErrorLed", W1, kMain, 4, EVENT_LEFT_CLICK},
                      PrefixCase{"W1CommonTime", W1, kMain, 128, EVENT_LEFT_CLICK},
                      PrefixCase{"W1Heading", W1, kMain, 8, EVENT_LEFT_CLICK}),
    [](const ::testing::TestParamInfo<PrefixCase>& p) { return p.param.name; });

// Which control has which topic is checked end to end against the help file;
// here, what lies outside every table has none.
TEST_F(AppHelp, ControlsOutsideTheTablesHaveNoTopic) {
  for (int control : {0, 1, 130, -5, 100000})
    EXPECT_EQ(contextOf(mainPanel(), control), 0u) << control;
  for (int control : {0, 5, 42}) EXPECT_EQ(contextOf(selectPanel(), control), 0u) << control;
  for (int control : {2, 3, 4}) EXPECT_EQ(contextOf(aboutPanel(), control), 0u) << control;
  EXPECT_EQ(contextOf(999, 2), 0u);
}

TEST_F(AppHelp, StaysArmedUntilACallbackGetsItsOwnEvent) {
  arm();
  fake_ui::setDefaultConfirmAnswer(0);
  zap2(mainPanel(), 123, EVENT_LEFT_CLICK, nullptr, 0, 0);
  W1(mainPanel(), 4, EVENT_COMMIT, nullptr, 0, 0);
  W1(mainPanel(), 4, 2, nullptr, 0, 0);  // a double click
  SI_ok(selectPanel(), 2, EVENT_LEFT_CLICK, nullptr, 0, 0);
  tick();
  CloseCallback(mainPanel(), EVENT_CLOSE, nullptr, 0, 0);  // the operator declines
  MnuProgExit(0, 0, nullptr, mainPanel());
  W_HELP1(0, 0, nullptr, mainPanel());
  W_HELP2(0, 0, nullptr, mainPanel());
  W_Selekt(0, 0, nullptr, mainPanel());
  EXPECT_EQ(helpMode, 1);
  EXPECT_TRUE(fake_ui::systemHelpRequests().empty());

  W1(mainPanel(), 4, EVENT_LEFT_CLICK, nullptr, 0, 0);
  EXPECT_EQ(helpMode, 0);
  EXPECT_EQ(fake_ui::systemHelpRequests().size(), 1u);
}

TEST_F(AppHelp, ArmingTwiceGivesOneRequestAndTheNextClickWorks) {
  arm();
  arm();
  EXPECT_EQ(commit(o_u, 126), 0);
  EXPECT_EQ(mainInt(selCtrl[0]), 0);
  EXPECT_EQ(commit(o_u, 126), 0);
  EXPECT_EQ(fake_ui::systemHelpRequests().size(), 1u);
  for (int i = 0; i < kChannels; i++) EXPECT_EQ(mainInt(selCtrl[i]), 1);
}

TEST_F(AppHelp, InDemoModeHelpComesFirstThenTheRefusal) {
  demoMode = 1;
  arm();
  commit(zap1, 121);
  EXPECT_TRUE(fake_ui::popups().empty());
  commit(zap1, 121);
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"Модуль ORVEX-2"}));
  EXPECT_EQ(fake_ui::systemHelpRequests().size(), 1u);
}

// A help click through W1 arrives before the run-time carries the click out:
// whatever the click then does to the channel settings is written back.
TEST_F(AppHelp, RestoreUndoesWhatTheHelpClickDid) {
  select({3, 24});
  setMain(timeCtrl[0], 0.25f);
  setMain(timeCtrl[23], 16777.215f);
  setMain(MAIN_COMMON_TIME, 2.5f);
  setMain(MAIN_SELF_TEST, 1);
  arm();

  W1(mainPanel(), selCtrl[4], EVENT_LEFT_CLICK, nullptr, 0, 0);
  // The click itself: box 5 ticked, box 3 cleared, times typed over.
  setMain(selCtrl[4], 1);
  setMain(selCtrl[2], 0);
  setMain(timeCtrl[0], 9.0f);
  setMain(MAIN_COMMON_TIME, 7.0f);
  EXPECT_EQ(fake_ui::runDeferred(), 1);

  for (int ch = 1; ch <= kChannels; ch++)
    EXPECT_EQ(mainInt(selCtrl[ch - 1]), ch == 3 || ch == 24 ? 1 : 0) << "channel " << ch;
  EXPECT_EQ(mainFloat(timeCtrl[0]), 0.25f);
  EXPECT_EQ(mainFloat(timeCtrl[23]), 16777.215f);
  EXPECT_EQ(mainFloat(timeCtrl[5]), 1.0f);
  EXPECT_EQ(mainFloat(MAIN_COMMON_TIME), 2.5f);
  EXPECT_EQ(mainInt(MAIN_SELF_TEST), 0);
  EXPECT_EQ(fake_journal::entries().back().op, "ProcessSystemEvents");
}

TEST_F(AppHelp, RequestFromTheSelectionPanelStillSnapshotsTheMainPanel) {
  select({7});
  setMain(timeCtrl[6], 3.5f);
  setMain(MAIN_SELF_TEST, 1);
  arm();
  SI_ok(selectPanel(), SELECT_OK, EVENT_COMMIT, nullptr, 0, 0);
  setMain(selCtrl[6], 0);
  setMain(timeCtrl[6], 1.0f);
  fake_ui::runDeferred();
  EXPECT_EQ(mainInt(selCtrl[6]), 1);
  EXPECT_EQ(mainFloat(timeCtrl[6]), 3.5f);
  EXPECT_EQ(mainInt(MAIN_SELF_TEST), 0);
  // 24 boxes, 24 time fields and the common time field were read, on the main panel.
  int reads = 0;
  for (const fake_journal::Entry& e : fake_journal::entries())
    if (e.op == "GetCtrlVal") reads += e.detail.rfind(std::to_string(mainPanel()) + ",", 0) == 0;
  EXPECT_EQ(reads, 49);
}

}  // namespace
}  // namespace orvex_test
