// The polling gate: what every routine leaves it at on each of its paths, and
// that no state query reaches the module while a command is in progress.
#include <algorithm>
#include <functional>
#include <set>

#include "app/orvex.cpp"
#include "tests/app/module_fixture.h"

namespace orvex_test {
namespace {

class AppGate : public PanelsTest {
 public:
  static void tickOnce() { teimer(panels[0], kTimerControl, EVENT_TIMER_TICK, nullptr, 0, 0); }
  int mainPanelHandle() const { return mainPanel(); }

 protected:
  void withModules() {
    openModule();
    instrTable[1] = orvexRecord("VXI0::30::INSTR", 6, 30);
    SetListInstrs();
    fake_journal::reset();
  }
};

int panel() {
  return panels[0];
}
int press(CtrlCallbackPtr callback, int control) {
  return callback(panels[0], control, EVENT_COMMIT, nullptr, 0, 0);
}
void menu(MenuCallbackPtr callback) {
  callback(0, 0, nullptr, panels[0]);
}
void arm() {
  menu(W_HELP3);
}

struct GateCase {
  const char* name;
  int before;
  void (*arrange)(AppGate&);  // beyond a module open and two modules listed
  void (*act)();
  int after;
};

class AppGateTable : public AppGate, public ::testing::WithParamInterface<GateCase> {};

TEST_P(AppGateTable, LeavesTheGateAsItsPathSays) {
  const GateCase& c = GetParam();
  withModules();
  select({1});
  c.arrange(*this);
  pollEnabled = c.before;
  c.act();
  EXPECT_EQ(pollEnabled, c.after);
}

void nothing(AppGate&) {}
void demo(AppGate&) {
  demoMode = 1;
}
void help(AppGate&) {
  arm();
}
void noSession(AppGate&) {
  instrSession = 0;
}
void noChannel(AppGate& t) {
  fake_ui::setValue(t.mainPanelHandle(), selCtrl[0], 0);
}
void failEverything(AppGate&) {
  for (const char* f : {"tlorvex_reset", "tlorvex_set_cmd_time", "tlorvex_start", "tlorvex_command",
                        "tlorvex_group_command", "tlorvex_manual_cmd", "tlorvex_manual_group_cmd",
                        "tlorvex_state", "tlorvex_close"})
    fake_driver::setDefaultStatus(f, kDriverError);
}
void warnOnReset(AppGate&) {
  fake_driver::setDefaultStatus("tlorvex_reset", kDriverWarning);
}
void decline(AppGate&) {
  fake_ui::setDefaultConfirmAnswer(0);
}

#define COMMAND_ROWS(cb, id)                                                   \
  GateCase{#cb "_Success", 0, nothing, [] { press(cb, id); }, 1},              \
      GateCase{#cb "_Failure", 0, failEverything, [] { press(cb, id); }, 1},   \
      GateCase{#cb "_NoChannel", 0, noChannel, [] { press(cb, id); }, 1},      \
      GateCase{#cb "_DemoClosed", 0, demo, [] { press(cb, id); }, 0},          \
      GateCase{#cb "_DemoOpen", 1, demo, [] { press(cb, id); }, 1}, GateCase { \
#cb "_HelpReopens", 0, help, [] { press(cb, id); }, 1                      \
  }

// Routines that never touch the gate, from either side.
#define UNTOUCHED_ROWS(label, arrange, act)                         \
  GateCase{label "_Closed", 0, arrange, [] { act; }, 0}, GateCase { \
    label "_Open", 1, arrange, [] { act; }, 1                       \
  }

INSTANTIATE_TEST_SUITE_P(
    AppGate, AppGateTable,
    ::testing::Values(
        // Once Reset, a menu action, a help request or a selection is over, the
        // states are read again when a module is open.
        GateCase{"ResetSuccess", 0, nothing, [] { press(reset_main, MAIN_RESET); }, 1},
        GateCase{"ResetNoSession", 1, noSession, [] { press(reset_main, MAIN_RESET); }, 0},
        GateCase{"ResetFailure", 0, failEverything, [] { press(reset_main, MAIN_RESET); }, 1},
        GateCase{"ResetWarning", 0, warnOnReset, [] { press(reset_main, MAIN_RESET); }, 1},
        GateCase{"ResetDemo", 1, demo, [] { press(reset_main, MAIN_RESET); }, 1},
        GateCase{"ResetHelp", 0, help, [] { press(reset_main, MAIN_RESET); }, 1},
        // A module whose open succeeds is read at once and polled from then on.
        GateCase{"ChangeOfModule", 0, nothing, [] { SetCurInstr(); }, 1},
        GateCase{"ChangeOfModuleOpenFails", 1,
                 [](AppGate&) { fake_driver::setDefaultStatus("tlorvex_init", kDriverError); },
                 [] { SetCurInstr(); }, 0},
        GateCase{"ChangeOfModuleResetFails", 0, failEverything, [] { SetCurInstr(); }, 1},
        GateCase{"FirstOpenOpen", 1, noSession, [] { SetCurInstr(); }, 1},
        GateCase{"FirstOpenClosed", 0, noSession, [] { SetCurInstr(); }, 1},
        GateCase{"SelfTestSuccess", 0, nothing, [] { press(test, MAIN_SELF_TEST); }, 1},
        GateCase{"SelfTestResetFails", 0, failEverything, [] { press(test, MAIN_SELF_TEST); }, 1},
        GateCase{"SelfTestDemoClosed", 0, demo, [] { press(test, MAIN_SELF_TEST); }, 0},
        GateCase{"SelfTestDemoOpen", 1, demo, [] { press(test, MAIN_SELF_TEST); }, 1},
        GateCase{"SelfTestHelp", 0, help, [] { press(test, MAIN_SELF_TEST); }, 1},
        COMMAND_ROWS(zap, MAIN_PROG_START), COMMAND_ROWS(zap1, MAIN_COMMAND),
        COMMAND_ROWS(zap2, MAIN_GROUP_COMMAND), COMMAND_ROWS(zap3, MAIN_MANUAL_COMMAND),
        COMMAND_ROWS(zap4, MAIN_MANUAL_GROUP),
        GateCase{"TickSuccess", 1, nothing, [] { orvex_test::AppGate::tickOnce(); }, 1},
        GateCase{"TickFailure", 1, failEverything, [] { orvex_test::AppGate::tickOnce(); }, 1},
        GateCase{"TickClosed", 0, nothing, [] { orvex_test::AppGate::tickOnce(); }, 0},
        GateCase{"TickDemo", 1, demo, [] { orvex_test::AppGate::tickOnce(); }, 1},
        GateCase{"TickNoSession", 1, noSession, [] { orvex_test::AppGate::tickOnce(); }, 1},
        GateCase{"ErrorReport", 0, nothing, [] { osch_orvex(kDriverError); }, 1},
        GateCase{"SelectionMenu", 0, nothing, [] { menu(W_Selekt); }, 1},
        GateCase{"SelectionMenuNoSession", 1, noSession, [] { menu(W_Selekt); }, 0},
        GateCase{"SelectionMenuDemo", 1, demo, [] { menu(W_Selekt); }, 0},
        GateCase{"HtmlHelpMenu", 0, nothing, [] { menu(W_HELP1); }, 1},
        GateCase{"HtmlHelpMenuNoSession", 1, noSession, [] { menu(W_HELP1); }, 0},
        GateCase{"AboutMenu", 0, nothing, [] { menu(W_HELP2); }, 1},
        GateCase{"AboutMenuNoSession", 1, noSession, [] { menu(W_HELP2); }, 0},
        GateCase{"HelpMenu", 1, nothing, [] { menu(W_HELP3); }, 0},
        GateCase{"HelpRequest", 0, nothing, [] { (HelpWop(panel(), 4), fake_ui::runDeferred()); },
                 1},
        GateCase{"HelpRequestNoSession", 0, noSession,
                 [] { (HelpWop(panel(), 4), fake_ui::runDeferred()); }, 0},
        GateCase{"HelpPrefix", 0, help, [] { press(zap1, MAIN_COMMAND); }, 1},
        GateCase{"SelectionOk", 0, noSession,
                 [] { SI_ok(panels[1], SELECT_OK, EVENT_COMMIT, nullptr, 0, 0); }, 1},
        GateCase{"ListClick", 0, noSession,
                 [] { SelList(panels[1], SELECT_LIST, EVENT_LEFT_CLICK, nullptr, 0, 0); }, 1},
        GateCase{"SelectionOkOpenFails", 0,
                 [](AppGate&) { fake_driver::setDefaultStatus("tlorvex_init", kDriverError); },
                 [] { SI_ok(panels[1], SELECT_OK, EVENT_COMMIT, nullptr, 0, 0); }, 0},
        GateCase{"ExitConfirmed", 1, nothing,
                 [] { CloseCallback(panel(), EVENT_CLOSE, nullptr, 0, 0); }, 0},
        GateCase{"ExitNoSession", 1, noSession,
                 [] { CloseCallback(panel(), EVENT_CLOSE, nullptr, 0, 0); }, 0},
        GateCase{"ExitCloseFails", 0,
                 [](AppGate& fixture) {
                   failEverything(fixture);
                   fake_ui::queueConfirmAnswers({1, 0});  // exit, then stay
                 },
                 [] { CloseCallback(panel(), EVENT_CLOSE, nullptr, 0, 0); }, 1},
        GateCase{"ExitCloseFailsLeaveWithoutClosing", 1, failEverything,
                 [] { CloseCallback(panel(), EVENT_CLOSE, nullptr, 0, 0); }, 0},
        UNTOUCHED_ROWS("ExitDeclined", decline, CloseCallback(panel(), EVENT_CLOSE, nullptr, 0, 0)),
        UNTOUCHED_ROWS("ExitButtonDeclined", decline, press(clouse_main, MAIN_EXIT)),
        UNTOUCHED_ROWS("ExitMenuDeclined", decline, menu(MnuProgExit)),
        UNTOUCHED_ROWS("SelectAll", nothing, press(o_u, MAIN_SELECT_ALL)),
        UNTOUCHED_ROWS("SelectAll2", nothing, press(o_u1, MAIN_SELECT_ALL_2)),
        UNTOUCHED_ROWS("SelectNone", nothing, press(o_u2, MAIN_SELECT_NONE)),
        UNTOUCHED_ROWS("W1", nothing, W1(panel(), 4, EVENT_LEFT_CLICK, nullptr, 0, 0)),
        UNTOUCHED_ROWS("ClosePanel", nothing,
                       ClosePanelCallback(panels[2], ABOUT_CLOSE, EVENT_COMMIT, nullptr, 0, 0))),
    [](const ::testing::TestParamInfo<GateCase>& p) { return p.param.name; });

// While a command waits in a message box or lets the run-time process
// events, a timer tick must not query the module.
TEST_F(AppGate, TicksDuringACommandMakeNoQuery) {
  withModules();
  auto tickNow = [] { AppGate::tickOnce(); };
  fake_ui::setPopupHook([&](const fake_ui::Popup&) { tickNow(); });
  fake_ui::setProcessEventsHook(tickNow);

  press(zap1, MAIN_COMMAND);  // no channel: the refusal message
  select({2});
  fake_driver::queueStatus("tlorvex_command", {kDriverError});
  press(zap1, MAIN_COMMAND);    // the error report
  press(test, MAIN_SELF_TEST);  // event processing, the result, then a failing reset
  fake_driver::queueStatus("tlorvex_reset", {kDriverError});
  press(test, MAIN_SELF_TEST);
  fake_driver::queueStatus("tlorvex_state", {kDriverError});
  pollEnabled = 1;
  AppGate::tickOnce();  // a failing query: its own error message

  EXPECT_EQ(fake_ui::popups().size(), 6u);
  EXPECT_GE(fake_journal::count("ProcessSystemEvents"), 2);
  EXPECT_EQ(fake_driver::callsOf("tlorvex_state").size(), 1u);  // only the tick of its own
}

TEST_F(AppGate, EveryDriverCallOfACommandFindsTheGateClosed) {
  withModules();
  select({1, 2});
  watchGateAtDriverCalls();
  fake_driver::queueStatus("tlorvex_start", {kDriverError});
  for (int pass = 0; pass < 2; pass++) {
    select({1, 2});  // the reset of the previous pass cleared the boxes
    press(zap, MAIN_PROG_START);
    press(zap1, MAIN_COMMAND);
    press(zap2, MAIN_GROUP_COMMAND);
    press(zap3, MAIN_MANUAL_COMMAND);
    press(zap4, MAIN_MANUAL_GROUP);
    press(test, MAIN_SELF_TEST);
    press(reset_main, MAIN_RESET);
    pollEnabled = 1;
    AppGate::tickOnce();
  }
  std::set<std::string> seen;
  for (const auto& call : gateAtCall) seen.insert(call.first);
  EXPECT_EQ(seen.size(), 10u);  // the nine command calls and the error text
  for (const auto& [function, gate] : gateAtCall) EXPECT_EQ(gate, 0) << function;
}

// The gate rules stay: a menu action talks to the driver with the gate closed.
TEST_F(AppGate, AboutQueriesTheRevisionWithTheGateClosedAndReopensItAfter) {
  withModules();
  pollEnabled = 1;
  watchGateAtDriverCalls();
  menu(W_HELP2);
  ASSERT_EQ(gateAtCall.size(), 1u);
  EXPECT_EQ(gateAtCall[0], (std::pair<std::string, int>{"tlorvex_revision_query", 0}));
  EXPECT_EQ(pollEnabled, 1);
}

TEST_F(AppGate, AModuleOpenedAtStartUpIsReadAtOnceAndPolledFromThenOn) {
  fake_visa::addResource(fake_visa::vxiInstrument("VXI0::24::INSTR", 5, 24, kOrvexModelCode));
  size_t queriesAtStart = 99, queriesBeforeCommand = 99, queriesAfterCommand = 0;
  fake_ui::setRunHook([&] {
    queriesAtStart = fake_driver::callsOf("tlorvex_state").size();
    AppGate::tickOnce();
    AppGate::tickOnce();
    queriesBeforeCommand = fake_driver::callsOf("tlorvex_state").size();
    fake_ui::setValue(panels[0], selCtrl[0], 1);
    press(zap2, MAIN_GROUP_COMMAND);
    AppGate::tickOnce();
    queriesAfterCommand = fake_driver::callsOf("tlorvex_state").size();
  });
  pollEnabled = 1;
  static char commandLine[] = "";
  EXPECT_EQ(WinMain(&queriesBeforeCommand, nullptr, commandLine, 1), 0);
  EXPECT_EQ(queriesAtStart, 1u);
  EXPECT_EQ(queriesBeforeCommand, 3u);
  EXPECT_EQ(queriesAfterCommand, 4u);
}

}  // namespace
}  // namespace orvex_test

namespace orvex_test {
namespace {

// Whatever is handled inside the self-test's own event processing and its
// result box (a selection, Reset, a menu action, a help request, ticks), no
// state read reaches the module before the self-test has ended.
TEST_F(AppGate, NothingReadsTheModuleInsideTheSelfTest) {
  withModules();
  pollEnabled = 1;
  size_t readsInside = 0;
  int gateInside = 0;
  bool busy = false;  // the pop-ups of what runs inside run nothing more
  auto inside = [&] {
    if (busy) return;
    busy = true;
    menu(W_Selekt);
    menu(W_HELP1);
    press(reset_main, MAIN_RESET);
    HelpWop(panel(), MAIN_RESET);
    fake_ui::runDeferred();
    SetCurInstr();
    AppGate::tickOnce();
    AppGate::tickOnce();
    readsInside += fake_driver::callsOf("tlorvex_state").size();
    gateInside = std::max(gateInside, pollEnabled);
    busy = false;
  };
  fake_ui::setProcessEventsHook(inside);
  fake_ui::setPopupHook([&](const fake_ui::Popup&) { inside(); });
  press(test, MAIN_SELF_TEST);
  EXPECT_EQ(readsInside, 0u);
  EXPECT_EQ(gateInside, 0);
  EXPECT_EQ(pollEnabled, 1) << "open again once the self-test has ended";
  fake_ui::setProcessEventsHook({});
  fake_ui::setPopupHook({});
  AppGate::tickOnce();
  EXPECT_EQ(fake_driver::callsOf("tlorvex_state").size(), 1u);
}

bool cellsNotCurrent(int panel) {
  for (int i = 0; i < kChannels; i++)
    if (fake_ui::attribute(panel, stateCtrl[i], ATTR_NOT_CURRENT) != 1) return false;
  return true;
}
bool cellsCurrent(int panel) {
  for (int i = 0; i < kChannels; i++)
    if (fake_ui::attribute(panel, stateCtrl[i], ATTR_NOT_CURRENT) != 0) return false;
  return true;
}

// A cell shows a value as current only when it was read within the last two
// ticks, whatever kept the reads away; the last value stays, drawn as not
// current.
TEST_F(AppGate, CellsAreCurrentOnlyWhenReadWithinTheLastTwoTicks) {
  withModules();
  fake_driver::setStates({1, 0, 1});
  SetCurInstr();  // the open reads at once
  ASSERT_EQ(fake_driver::callsOf("tlorvex_state").size(), 1u);
  EXPECT_TRUE(cellsCurrent(panel()));
  EXPECT_EQ(stateReading()->mode, STATES_LIVE);

  struct Closer {
    const char* name;
    std::function<void()> close;
  };
  const Closer closers[] = {
      {"help armed", [] { menu(W_HELP3); }},
      {"a command in its pop-up", [] { pollEnabled = 0; }},
      {"no module", [] { instrSession = 0; }},
      {"demo mode", [] { demoMode = 1; }},
  };
  for (const Closer& c : closers) {
    SCOPED_TRACE(c.name);
    openModule();
    demoMode = 0;
    helpMode = 0;
    pollEnabled = 1;
    AppGate::tickOnce();
    ASSERT_TRUE(cellsCurrent(panel()));
    c.close();
    AppGate::tickOnce();
    if (std::string(c.name) != "help armed") {
      EXPECT_TRUE(cellsCurrent(panel())) << "one tick without a read: still current";
      AppGate::tickOnce();
    }
    EXPECT_TRUE(cellsNotCurrent(panel()));
    EXPECT_EQ(stateReading()->mode, STATES_STOPPED);
    EXPECT_EQ(fake_ui::intValue(panel(), stateCtrl[0]), 1) << "the last value is kept";
    EXPECT_EQ(fake_ui::intValue(panel(), stateCtrl[2]), 1);
  }

  // A failing read makes them not current at once; its note keeps the time
  // the failing began, also across a pause in the reads.
  openModule();
  demoMode = helpMode = 0;
  pollEnabled = 1;
  AppGate::tickOnce();
  ASSERT_TRUE(cellsCurrent(panel()));
  fake_driver::setDefaultStatus("tlorvex_state", kDriverError);
  AppGate::tickOnce();
  EXPECT_TRUE(cellsNotCurrent(panel()));
  EXPECT_EQ(stateReading()->mode, STATES_FAILING);
  const time_t since = stateReading()->failingSince;
  pollEnabled = 0;
  AppGate::tickOnce();
  AppGate::tickOnce();
  EXPECT_EQ(stateReading()->mode, STATES_STOPPED);
  pollEnabled = 1;
  AppGate::tickOnce();
  EXPECT_EQ(stateReading()->mode, STATES_FAILING);
  EXPECT_EQ(stateReading()->since, since);
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"Сообщение об ошибке"})) << "reported once";
}

}  // namespace
}  // namespace orvex_test

namespace orvex_test {
namespace {

// The note under the states tells a reading that stopped from none at all:
// before the first read (demo mode, a module not yet read) nothing is shown
// as having been read.
TEST_F(AppGate, TheNoteSaysWhetherTheStatesWereEverRead) {
  noteStatesOfNewSession(panel());
  EXPECT_EQ(fake_ui::textValue(panel(), MAIN_STATE_NOTE), "Состояния каналов не прочитаны");
  for (int tick = 0; tick < 3; ++tick) noteTickWithoutRead(panel());
  EXPECT_EQ(fake_ui::textValue(panel(), MAIN_STATE_NOTE), "Состояния каналов не прочитаны");
  noteStatesRead(panel());
  EXPECT_EQ(fake_ui::textValue(panel(), MAIN_STATE_NOTE), "");
  for (int tick = 0; tick < 2; ++tick) noteTickWithoutRead(panel());
  EXPECT_EQ(fake_ui::textValue(panel(), MAIN_STATE_NOTE).rfind("Состояния каналов не обновляются с ", 0),
            0u)
      << fake_ui::textValue(panel(), MAIN_STATE_NOTE);
  noteStatesOfNewSession(panel());  // another module: its states are not read yet
  EXPECT_EQ(fake_ui::textValue(panel(), MAIN_STATE_NOTE), "Состояния каналов не прочитаны");
}

}  // namespace
}  // namespace orvex_test
