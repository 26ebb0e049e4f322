// Events reaching the bound callbacks, and the event loop.
#include <algorithm>

#include "tests/ui/ui_test_fixture.h"

// Plays the operator through the uitest helpers and checks which callbacks are called, with which
// event and in what order. The fixture's callbacks record their calls in a shared log, which
// callsOf filters by name and event and resetCallbacks empties between steps. Through
// callbackActions a test runs code inside a callback, and through callbackResults it sets the
// callback's answer. The last tests enter the event loop with RunUserInterface: a start hook set
// beforehand does the clicking, and QuitUserInterface ends the loop.
TEST_F(UiPanelTest, ButtonPressGivesLeftClickThenCommit) {
  ASSERT_EQ(uitest::click(mainPanel, MAIN_COMMAND), 0);
  ASSERT_EQ(callbackLog().size(), 2u);
  const CallbackCall& press = callbackLog()[0];
  const CallbackCall& commit = callbackLog()[1];
  EXPECT_EQ(press.name, "zap1");
  EXPECT_EQ(press.panel, mainPanel);
  EXPECT_EQ(press.control, MAIN_COMMAND);
  EXPECT_EQ(press.event, EVENT_LEFT_CLICK);
  EXPECT_GT(press.data1, 0);  // vertical, then horizontal position in the panel
  EXPECT_GT(press.data2, 0);
  EXPECT_EQ(commit.name, "zap1");
  EXPECT_EQ(commit.control, MAIN_COMMAND);
  EXPECT_EQ(commit.event, EVENT_COMMIT);

  // Each button reaches its own callback.
  struct Case {
    // Index into the panels array below, not a panel handle: 0 is the main panel, 1 the select
    // panel, 2 the about panel.
    int panelIndex;
    int control;
    const char* callback;
  } cases[] = {{0, MAIN_RESET, "reset_main"},
               {0, MAIN_EXIT, "clouse_main"},
               {0, MAIN_SELECT_ALL_2, "o_u1"},
               {0, MAIN_PROG_START, "zap"},
               {0, MAIN_GROUP_COMMAND, "zap2"},
               {0, MAIN_MANUAL_COMMAND, "zap3"},
               {0, MAIN_MANUAL_GROUP, "zap4"},
               {0, MAIN_SELECT_ALL, "o_u"},
               {0, MAIN_SELECT_NONE, "o_u2"},
               {0, MAIN_SELF_TEST, "test"},
               {1, SELECT_OK, "SI_ok"},
               {1, SELECT_CLOSE, "ClosePanelCallback"},
               {2, ABOUT_CLOSE, "ClosePanelCallback"}};
  ASSERT_EQ(DisplayPanel(selectPanel), 0);
  ASSERT_EQ(DisplayPanel(aboutPanel), 0);
  const int panels[] = {mainPanel, selectPanel, aboutPanel};
  for (const Case& c : cases) {
    // ClosePanelCallback serves two of the buttons. Without this reset the second would find two
    // commits, and the size check would fail.
    resetCallbacks();
    ASSERT_EQ(uitest::click(panels[c.panelIndex], c.control), 0);
    auto commits = callsOf(c.callback, EVENT_COMMIT);
    ASSERT_EQ(commits.size(), 1u) << c.callback;
    // The name alone does not tell the two users of ClosePanelCallback apart, so the panel and the
    // control are compared too.
    EXPECT_EQ(commits[0].panel, panels[c.panelIndex]);
    EXPECT_EQ(commits[0].control, c.control);
  }
}

TEST_F(UiPanelTest, LeftClickReachesTheCallbackBeforeTheControlChanges) {
  std::vector<int> seen;
  // Runs at both events of the click and notes the box's value at each. It holds a reference to
  // seen, so it is good only while this test runs.
  callbackActions()["W1"] = [&](const CallbackCall& call) {
    int v = -1;
    GetCtrlVal(call.panel, call.control, &v);
    seen.push_back(v);
  };
  ASSERT_EQ(uitest::click(mainPanel, selCtrl[4]), 0);
  ASSERT_EQ(callbackLog().size(), 2u);
  EXPECT_EQ(callbackLog()[0].event, EVENT_LEFT_CLICK);
  EXPECT_EQ(callbackLog()[0].control, selCtrl[4]);
  EXPECT_EQ(callbackLog()[1].event, EVENT_COMMIT);
  EXPECT_EQ(seen, (std::vector<int>{0, 1}));  // unticked at the press, ticked at the commit

  // A value the callback writes at the press is what the click then acts on.
  callbackActions()["W1"] = [](const CallbackCall& call) {
    // The box starts at 0, the callback makes it 1 at the press, and the click then turns it back
    // to 0. If the click worked from the value before the callback, the result would be 1.
    if (call.event == EVENT_LEFT_CLICK) SetCtrlVal(call.panel, call.control, 1);
  };
  ASSERT_EQ(uitest::click(mainPanel, selCtrl[9]), 0);
  int v = -1;
  GetCtrlVal(mainPanel, selCtrl[9], &v);
  EXPECT_EQ(v, 0);
}

TEST_F(UiPanelTest, IndicatorsAndLabelsGiveLeftClicks) {
  // The cast keeps the list's elements all of type int; a braced list in a range-for needs a
  // single type.
  for (int id : {stateCtrl[0], static_cast<int>(MAIN_ERROR_LED), 67, 8, 22}) {
    resetCallbacks();
    ASSERT_EQ(uitest::click(mainPanel, id), 0);
    auto clicks = callsOf("W1", EVENT_LEFT_CLICK);
    ASSERT_EQ(clicks.size(), 1u) << id;
    EXPECT_EQ(clicks[0].control, id);
  }
}

TEST_F(UiPanelTest, CommittedFieldValueGivesCommitAndProgrammaticWritesAreSilent) {
  int atCommit = 0;
  float valueAtCommit = 0;
  callbackActions()["W1"] = [&](const CallbackCall& call) {
    if (call.event == EVENT_COMMIT) {
      ++atCommit;
      // Reading inside the callback shows that the new value is stored before the commit is sent.
      // The second entry overwrites the first, so 7.125 remains.
      GetCtrlVal(call.panel, call.control, &valueAtCommit);
    }
  };
  ASSERT_EQ(uitest::typeValue(mainPanel, timeCtrl[2], "2.5"), 0);
  ASSERT_EQ(uitest::typeValue(mainPanel, MAIN_COMMON_TIME, "7.125"), 0);
  EXPECT_EQ(atCommit, 2);
  float f = 0;
  GetCtrlVal(mainPanel, timeCtrl[2], &f);
  EXPECT_FLOAT_EQ(f, 2.5f);
  EXPECT_FLOAT_EQ(valueAtCommit, 7.125f);

  // The manual switch commits when the operator picks a position.
  resetCallbacks();
  ASSERT_EQ(uitest::chooseSwitchPosition(mainPanel, MAIN_MANUAL_SWITCH, 0), 0);
  ASSERT_EQ(callsOf("W1", EVENT_COMMIT).size(), 1u);
  EXPECT_EQ(uitest::displayedText(mainPanel, MAIN_MANUAL_SWITCH), "ВКЛ");

  resetCallbacks();
  // From here on the program makes the changes, through the same kinds of control that an operator
  // would use, and no callback may hear of them.
  for (int i = 0; i < kChannels; ++i) {
    SetCtrlVal(mainPanel, selCtrl[i], 1);
    SetCtrlVal(mainPanel, timeCtrl[i], 3.0);
    SetCtrlVal(mainPanel, stateCtrl[i], 1);
  }
  SetCtrlVal(mainPanel, MAIN_MANUAL_SWITCH, 1);
  SetCtrlVal(mainPanel, MAIN_SELF_TEST, 1);
  InsertListItem(selectPanel, SELECT_LIST, -1, "x", 3);
  SetCtrlVal(selectPanel, SELECT_LIST, 3);
  DefaultPanel(mainPanel);
  // Gives events that a write may have queued the chance to arrive before the log is read.
  uitest::settle();
  // Timer ticks do not come from the writes and are tolerated; a call with another event would be
  // an echo of one.
  for (const CallbackCall& call : callbackLog())
    EXPECT_EQ(call.event, EVENT_TIMER_TICK) << call.name;
}

TEST_F(UiPanelTest, ChoosingAListItemCommitsWithItsValue) {
  InsertListItem(selectPanel, SELECT_LIST, -1, "first", 10);
  InsertListItem(selectPanel, SELECT_LIST, -1, "second", 20);
  ASSERT_EQ(DisplayPanel(selectPanel), 0);
  std::vector<std::pair<int, int>> seen;  // event, list value at that moment
  callbackActions()["SelList"] = [&](const CallbackCall& call) {
    int v = -1;
    GetCtrlVal(call.panel, call.control, &v);
    seen.emplace_back(call.event, v);
  };
  // Index 1 is the second row. The first inserted item is current without being chosen, so the
  // press still reads 10 and the commit reads 20.
  ASSERT_EQ(uitest::chooseListItem(selectPanel, SELECT_LIST, 1), 0);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{EVENT_LEFT_CLICK, 10}, {EVENT_COMMIT, 20}}));
}

// A click is swallowed when the callback answers its press with non-zero (a
// help request): no commit follows and the control does not change, also
// when the operator's release comes after the run-time has handled the press.
TEST_F(UiPanelTest, LeftClickAnsweredNonZeroSwallowsTheWholeClick) {
  InsertListItem(selectPanel, SELECT_LIST, -1, "first", 10);
  InsertListItem(selectPanel, SELECT_LIST, -1, "second", 20);
  ASSERT_EQ(DisplayPanel(selectPanel), 0);
  // Makes row 0 the chosen one, which gives the value 10 that has to outlast the refused clicks.
  // Its own commit is removed from the log by the reset.
  ASSERT_EQ(uitest::chooseListItem(selectPanel, SELECT_LIST, 0), 0);  // an ordinary click first
  resetCallbacks();
  callbackResults()["SelList"] = 1;
  callbackResults()["W1"] = 1;
  // The first refused click falls on the row already chosen, the second on the other one, so both
  // a repeated and a changed choice are covered.
  ASSERT_EQ(uitest::chooseListItem(selectPanel, SELECT_LIST, 0), 0);
  ASSERT_EQ(uitest::chooseListItem(selectPanel, SELECT_LIST, 1), 0);
  ASSERT_EQ(uitest::click(mainPanel, selCtrl[4]), 0);

  ASSERT_EQ(uitest::clickWithAPause(mainPanel, selCtrl[5]), 0);  // as a person clicks

  // A swallowed click still reports its press: two clicks on the list and two on the boxes give
  // two presses for each callback.
  EXPECT_EQ(callsOf("SelList", EVENT_LEFT_CLICK).size(), 2u);
  EXPECT_TRUE(callsOf("SelList", EVENT_COMMIT).empty());
  EXPECT_EQ(callsOf("W1", EVENT_LEFT_CLICK).size(), 2u);
  EXPECT_TRUE(callsOf("W1", EVENT_COMMIT).empty());
  int listValue = -1, box4 = -1, box5 = -1;
  GetCtrlVal(selectPanel, SELECT_LIST, &listValue);
  GetCtrlVal(mainPanel, selCtrl[4], &box4);
  GetCtrlVal(mainPanel, selCtrl[5], &box5);
  EXPECT_EQ(listValue, 10);  // the row under the click was not chosen
  EXPECT_EQ(box4, 0);
  EXPECT_EQ(box5, 0);

  // The next click, answered 0, is whole again.
  callbackResults().clear();
  ASSERT_EQ(uitest::chooseListItem(selectPanel, SELECT_LIST, 1), 0);
  // Just one commit, so those held back earlier are not delivered late.
  EXPECT_EQ(callsOf("SelList", EVENT_COMMIT).size(), 1u);
}

TEST_F(UiPanelTest, MenuItemsCallTheirCallbacks) {
  for (const char* name : {"MnuProgExit", "W_Selekt", "W_HELP1", "W_HELP2", "W_HELP3"}) {
    resetCallbacks();
    ASSERT_EQ(uitest::triggerMenuItem(mainPanel, name), 0) << name;
    // A menu item gives a single call, without the press and commit pair of a button.
    ASSERT_EQ(callbackLog().size(), 1u) << name;
    EXPECT_EQ(callbackLog()[0].name, name);
    EXPECT_EQ(callbackLog()[0].panel, mainPanel);
    // For a menu call the record's event and control fields carry the menu bar handle and the item
    // ID, so they must not be compared with the EVENT_ constants or control IDs.
    EXPECT_GT(callbackLog()[0].event, 0) << "menu bar handle";
    EXPECT_GT(callbackLog()[0].control, 0) << "menu item ID";
  }
  EXPECT_EQ(uitest::triggerMenuItem(mainPanel, "nothing"), UIE_BAD_CONTROL);
}

TEST_F(UiPanelTest, ClosingTheWindowAsksThePanelCallback) {
  ASSERT_EQ(uitest::closeWindow(mainPanel), 0);
  auto closes = callsOf("CloseCallback", EVENT_CLOSE);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].panel, mainPanel);
  // With a panel callback bound, closing is merely a request: the callback did not hide the panel,
  // so it stays visible.
  EXPECT_TRUE(uitest::panelVisible(mainPanel));  // the callback decides

  // Now the callback hides the panel itself, and the same close request makes it disappear.
  callbackActions()["CloseCallback"] = [](const CallbackCall& call) { HidePanel(call.panel); };
  ASSERT_EQ(uitest::closeWindow(mainPanel), 0);
  EXPECT_FALSE(uitest::panelVisible(mainPanel));

  // A panel without a panel callback is hidden and keeps its values.
  ASSERT_EQ(DisplayPanel(aboutPanel), 0);
  ASSERT_EQ(SetCtrlVal(aboutPanel, ABOUT_VERSION, "1.02"), 0);
  ASSERT_EQ(uitest::closeWindow(aboutPanel), 0);
  EXPECT_FALSE(uitest::panelVisible(aboutPanel));
  EXPECT_EQ(uitest::displayedText(aboutPanel, ABOUT_VERSION), "1.02");
}

TEST_F(UiPanelTest, TimerTicksReachTheTimerCallback) {
  // Held timers tick only when told: three intervals pass without a tick.
  EXPECT_FALSE(uitest::runUntil([] { return !callsOf("teimer", EVENT_TIMER_TICK).empty(); }, 300));
  // The result is the number of timers ticked: 1 here, 0 for a panel without a timer, and an error
  // code for an unknown panel.
  ASSERT_EQ(uitest::tickTimers(mainPanel), 1);
  ASSERT_EQ(uitest::tickTimers(mainPanel), 1);
  auto ticks = callsOf("teimer", EVENT_TIMER_TICK);
  ASSERT_EQ(ticks.size(), 2u);
  for (const CallbackCall& tick : ticks) {
    EXPECT_EQ(tick.panel, mainPanel);
    // The ID of the main panel's timer control.
    EXPECT_EQ(tick.control, 130);
  }
  EXPECT_EQ(uitest::tickTimers(selectPanel), 0);  // a panel without a timer
  EXPECT_EQ(uitest::tickTimers(999), UIE_BAD_PANEL);
}

TEST_F(UiPanelTest, TickIsDroppedWhileThePreviousCallbackRuns) {
  // The callback waits as in a pop-up, and two intervals pass meanwhile.
  int depth = 0;
  // The highest nesting seen; a tick that got into the running callback would make it 2.
  int deepest = 0;
  callbackActions()["teimer"] = [&](const CallbackCall&) {
    ++depth;
    deepest = std::max(deepest, depth);
    // Only the outer call ticks again. If a nested tick did get through, the test would fail with
    // a depth of 2 instead of recursing without end.
    if (depth == 1) {
      uitest::tickTimers(mainPanel);
      uitest::tickTimers(mainPanel);
    }
    --depth;
  };
  ASSERT_EQ(uitest::tickTimers(mainPanel), 1);
  EXPECT_EQ(deepest, 1);
  // The two inner ticks are lost, not queued: the count is 1 now and 2 after the next tick, not 4.
  EXPECT_EQ(callsOf("teimer", EVENT_TIMER_TICK).size(), 1u);
  // Once it has returned, the next tick comes through.
  ASSERT_EQ(uitest::tickTimers(mainPanel), 1);
  EXPECT_EQ(callsOf("teimer", EVENT_TIMER_TICK).size(), 2u);
}

TEST_F(UiPanelTest, DeferredCallsRunAfterTheCallbackInOrder) {
  // Static, so that the lambdas without captures below can reach it; their one argument is the
  // data pointer. It outlives the test run, hence the clear() before use.
  static std::vector<std::string> order;
  order.clear();
  callbackActions()["zap1"] = [](const CallbackCall& call) {
    if (call.event != EVENT_COMMIT) return;
    // The data pointer is a plain void*, so the literal's const is cast away; the deferred call
    // must only read it. A literal also lives long enough for a call that runs later.
    PostDeferredCall([](void* data) { order.push_back(static_cast<const char*>(data)); },
                     const_cast<char*>("first"));
    PostDeferredCall([](void* data) { order.push_back(static_cast<const char*>(data)); },
                     const_cast<char*>("second"));
    // Added last in the callback but expected first in the result, which shows that posting does
    // not run the calls at once.
    order.push_back("callback returns");
  };
  // The click posts "first" and "second", then the hook posts the quit as the third call. As they
  // run in order, the loop ends after both texts are recorded.
  uitest::setStartHook([this] {
    uitest::click(mainPanel, MAIN_COMMAND);
    PostDeferredCall([](void*) { QuitUserInterface(0); }, nullptr);
  });
  EXPECT_EQ(RunUserInterface(), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"callback returns", "first", "second"}));
  EXPECT_EQ(PostDeferredCall(nullptr, nullptr), UIE_BAD_VALUE);
}

TEST_F(UiPanelTest, QuitEndsTheLoopAfterTheCallbackReturns) {
  std::vector<std::string> order;
  callbackActions()["clouse_main"] = [&](const CallbackCall& call) {
    // The press reaches this callback first. Without this line it would quit there too, and
    // "callback done" would be recorded twice.
    if (call.event != EVENT_COMMIT) return;
    // Only asks the loop to end; the 7 comes back as the result of RunUserInterface.
    QuitUserInterface(7);
    uitest::settle();  // the callback goes on working; the loop has not ended
    order.push_back("callback done");
  };
  uitest::setStartHook([&] { uitest::click(mainPanel, MAIN_EXIT); });
  const int rc = RunUserInterface();
  // Recorded after RunUserInterface has returned, so its place in the list shows that the callback
  // finished first.
  order.push_back("loop returned");
  EXPECT_EQ(rc, 7);
  EXPECT_EQ(order, (std::vector<std::string>{"callback done", "loop returned"}));
}
