// Self-test and state polling.
#include "app/orvex.cpp"
#include "tests/app/module_fixture.h"

namespace orvex_test {
namespace {

class AppSelfTest : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    openModule();
    setMain(MAIN_SELF_TEST, 1);  // the toggle button is down when test runs
  }
  int run() { return commit(test, MAIN_SELF_TEST); }
};

struct SelfTestCase {
  const char* name;
  ViInt16 result;
  ViStatus resetStatus;
  int errorLed;
  ViStatus returned;
};

class AppSelfTestResults : public AppSelfTest,
                           public ::testing::WithParamInterface<SelfTestCase> {};

TEST_P(AppSelfTestResults, ShowsTheMessageThenResets) {
  const SelfTestCase& c = GetParam();
  setMain(MAIN_ERROR_LED, c.result == 0 ? 1 : 0);  // the result decides, not the old value
  fake_driver::setSelfTest(c.result, "self-test message");
  fake_driver::setDefaultStatus("tlorvex_reset", c.resetStatus);
  int operableDuringTest = -1;
  fake_driver::setCallHook([&](const fake_driver::Call& call) {
    if (call.function == "tlorvex_self_test")
      operableDuringTest = fake_ui::attribute(mainPanel(), MAIN_SELF_TEST, ATTR_CTRL_OPERABLE);
  });

  EXPECT_EQ(run(), c.returned);
  EXPECT_EQ(operableDuringTest, 0);
  EXPECT_EQ(commandCalls(), (std::vector<std::string>{"tlorvex_self_test", "tlorvex_reset"}));
  EXPECT_EQ(fake_driver::callsOf("tlorvex_self_test").at(0).vi, kSession);
  EXPECT_EQ(fake_driver::callsOf("tlorvex_reset").at(0).vi, kSession);
  ASSERT_GE(fake_ui::popups().size(), 1u);
  EXPECT_EQ(fake_ui::popups().at(0).title, "Результат самоконтроля");
  EXPECT_EQ(fake_ui::popups().at(0).text, "self-test message");
  // The reset follows the message; a failed reset adds the error report.
  EXPECT_LT(fake_journal::indexOf("MessagePopup"), fake_journal::indexOf("tlorvex_reset"));
  EXPECT_EQ(fake_ui::popups().size(), c.resetStatus != 0 ? 2u : 1u);
  if (c.resetStatus != 0) {
    EXPECT_EQ(fake_ui::popups().at(1).title, "Сообщение об ошибке");
  }
  EXPECT_EQ(mainInt(MAIN_ERROR_LED), c.errorLed);
  EXPECT_EQ(fake_ui::attribute(mainPanel(), MAIN_SELF_TEST, ATTR_CTRL_OPERABLE), 1);
  EXPECT_EQ(mainInt(MAIN_SELF_TEST), 0);
  EXPECT_EQ(pollEnabled, 1);
  EXPECT_EQ(fake_ui::cursorHistory(), (std::vector<int>{CURSOR_WAIT, CURSOR_NORMAL}));
  // The run-time gets to draw the wait cursor and the disabled button first.
  EXPECT_LT(fake_journal::indexOf("SetMouseCursor"), fake_journal::indexOf("ProcessSystemEvents"));
  EXPECT_LT(fake_journal::indexOf("ProcessSystemEvents"),
            fake_journal::indexOf("tlorvex_self_test"));
}

INSTANTIATE_TEST_SUITE_P(
    AppSelfTest, AppSelfTestResults,
    ::testing::Values(SelfTestCase{"Passed", 0, VI_SUCCESS, 0, 0},
                      SelfTestCase{"NotPassed", 3, VI_SUCCESS, 1, 0},
                      SelfTestCase{"ResetFails", 0, kDriverError, 1, kDriverError},
                      SelfTestCase{"ResetWarns", 0, kDriverWarning, 1, kDriverWarning}),
    [](const ::testing::TestParamInfo<SelfTestCase>& p) { return p.param.name; });

// A self-test call that fails without writing its outputs is no pass and
// shows no text left from an earlier message.
TEST_F(AppSelfTest, FailedCallThatWritesNothingIsNotAPass) {
  snprintf(msgBuf, sizeof msgBuf, "stale text");
  fake_driver::setSelfTest(0, "unused", false);
  fake_driver::setDefaultStatus("tlorvex_self_test", VI_ERROR_TMO);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(mainInt(MAIN_ERROR_LED), 1);
  ASSERT_EQ(fake_ui::popups().size(), 1u);
  EXPECT_EQ(fake_ui::popups().at(0).text, "");
}

TEST_F(AppSelfTest, DemoModeRefusesAndReleasesTheButton) {
  demoMode = 1;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"Модуль ORVEX-2"}));
  EXPECT_EQ(fake_ui::popups().at(0).text, "Панель находится в демо-режиме");
  EXPECT_EQ(mainInt(MAIN_SELF_TEST), 0);
  EXPECT_TRUE(fake_driver::calls().empty());
  EXPECT_TRUE(fake_ui::attributeWrites().empty());
  EXPECT_TRUE(fake_ui::cursorHistory().empty());
}

TEST_F(AppSelfTest, HelpRequestRunsNoTestAndTheRestoreReleasesTheButton) {
  W_HELP3(0, 0, nullptr, mainPanel());
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(fake_driver::calls().empty());
  EXPECT_EQ(mainInt(MAIN_SELF_TEST), 1);
  fake_ui::runDeferred();
  EXPECT_EQ(mainInt(MAIN_SELF_TEST), 0);
}

class AppPolling : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    openModule();
  }
};

TEST_F(AppPolling, TickShowsEveryStateAsAnUnsignedNumber) {
  std::array<ViUInt16, kChannels> states{};
  states[0] = 1;
  states[1] = 2;
  states[23] = 65535;
  fake_driver::setStates(states);
  pollEnabled = 1;
  watchGateAtDriverCalls();

  EXPECT_EQ(tick(), 0);
  ASSERT_EQ(fake_driver::calls().size(), 1u);
  EXPECT_EQ(fake_driver::calls().at(0).function, "tlorvex_state");
  EXPECT_EQ(fake_driver::calls().at(0).vi, kSession);
  EXPECT_EQ(gateAtCall[0].second, 0);
  for (int i = 0; i < kChannels; i++) EXPECT_EQ(mainInt(stateCtrl[i]), states[i]) << i;
  EXPECT_EQ(mainInt(stateCtrl[23]), 65535);
  EXPECT_EQ(pollEnabled, 1);
  // The 24 states, and the note that they were not read goes.
  EXPECT_EQ(fake_journal::count("SetCtrlVal"), 25);
  EXPECT_EQ(fake_ui::textValue(mainPanel(), MAIN_STATE_NOTE), "");
  fake_journal::reset();
  EXPECT_EQ(tick(), 0);
  EXPECT_EQ(fake_journal::count("SetCtrlVal"), 24);  // the note is not redrawn on every tick
}

// The note beside the states: "...не считываются с hh:mm:ss: <driver text>".
::testing::AssertionResult failingNoteSays(const std::string& note, const std::string& text) {
  const std::string head = "Состояния каналов не считываются с ";
  const bool clock = note.size() > head.size() + 8 && note.compare(0, head.size(), head) == 0 &&
                     isdigit(static_cast<unsigned char>(note[head.size()])) &&
                     note[head.size() + 2] == ':' && note[head.size() + 5] == ':';
  if (clock && note.substr(head.size() + 8) == ": " + text) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the note reads \"" << note << "\"";
}

TEST_F(AppPolling, FailingReadsAreReportedOnceAndThenShownBesideTheStates) {
  setMain(stateCtrl[0], 2);
  fake_driver::setDefaultStatus("tlorvex_state", VI_ERROR_BERR);
  fake_driver::setErrorText(VI_ERROR_BERR, "bus error");
  fake_driver::setErrorText(VI_ERROR_TMO, "time-out");
  pollEnabled = 1;
  int queriesDuringMessage = 0;
  fake_ui::setPopupHook([&](const fake_ui::Popup&) {
    const size_t before = fake_driver::callsOf("tlorvex_state").size();
    tick();  // a tick while the message is open
    queriesDuringMessage += fake_driver::callsOf("tlorvex_state").size() != before;
  });

  for (int i = 0; i < 60; i++) EXPECT_EQ(tick(), VI_ERROR_BERR);
  EXPECT_EQ(fake_driver::callsOf("tlorvex_state").size(), 60u);  // every tick tries again
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"Сообщение об ошибке"}));
  EXPECT_EQ(queriesDuringMessage, 0);
  EXPECT_EQ(mainInt(stateCtrl[0]), 2);  // the indicators keep their last values
  EXPECT_EQ(mainInt(MAIN_ERROR_LED), 1);
  EXPECT_EQ(status, VI_ERROR_BERR);
  EXPECT_EQ(pollEnabled, 1);
  EXPECT_TRUE(failingNoteSays(fake_ui::textValue(mainPanel(), MAIN_STATE_NOTE), "bus error"));
  EXPECT_EQ(stateReading()->mode, STATES_FAILING);
  const time_t since = stateReading()->since;

  // Another error in the same run of failures: the note follows, no pop-up.
  fake_driver::setDefaultStatus("tlorvex_state", VI_ERROR_TMO);
  EXPECT_EQ(tick(), VI_ERROR_TMO);
  EXPECT_EQ(fake_ui::popups().size(), 1u);
  EXPECT_TRUE(failingNoteSays(fake_ui::textValue(mainPanel(), MAIN_STATE_NOTE), "time-out"));
  EXPECT_EQ(stateReading()->since, since);
  EXPECT_EQ(stateReading()->failure, VI_ERROR_TMO);

  // A command in between does not end the run; a read that works does.
  select({1});
  EXPECT_EQ(commit(zap3, MAIN_MANUAL_COMMAND), 0);
  EXPECT_EQ(tick(), VI_ERROR_TMO);
  EXPECT_EQ(fake_ui::popups().size(), 1u);
  fake_driver::setDefaultStatus("tlorvex_state", VI_SUCCESS);
  EXPECT_EQ(tick(), 0);
  EXPECT_EQ(mainInt(stateCtrl[0]), 0);
  EXPECT_EQ(fake_ui::textValue(mainPanel(), MAIN_STATE_NOTE), "");
  EXPECT_EQ(stateReading()->mode, STATES_LIVE);

  // A failure after that success is a new one: reported again, once.
  fake_driver::setDefaultStatus("tlorvex_state", VI_ERROR_BERR);
  EXPECT_EQ(tick(), VI_ERROR_BERR);
  EXPECT_EQ(tick(), VI_ERROR_BERR);
  EXPECT_EQ(popupTitles(),
            (std::vector<std::string>{"Сообщение об ошибке", "Сообщение об ошибке"}));
}

TEST_F(AppPolling, WithoutASessionTicksAskTheDriverNothing) {
  // Commands without a session report their own failure; the gate that the
  // report opens must not turn every tick into another report.
  instrSession = 0;
  fake_driver::setDefaultStatus("tlorvex_command", TLORVEX_ERROR_NOT_OPEN);
  select({1});
  EXPECT_EQ(commit(zap1, MAIN_COMMAND), TLORVEX_ERROR_NOT_OPEN);
  EXPECT_EQ(pollEnabled, 1);
  for (int i = 0; i < 50; i++) EXPECT_EQ(tick(), 0);
  EXPECT_EQ(commandCalls(), (std::vector<std::string>{"tlorvex_command"}));
  EXPECT_EQ(fake_ui::popups().size(), 1u);
  EXPECT_EQ(stateReading()->mode, STATES_STOPPED);
}

TEST_F(AppPolling, ClosedGateDemoModeAndOtherEventsMakeNoQuery) {
  EXPECT_EQ(tick(), 0);  // the gate is closed after start-up
  EXPECT_EQ(pollEnabled, 0);
  demoMode = 1;
  pollEnabled = 1;
  EXPECT_EQ(tick(), 0);
  EXPECT_EQ(pollEnabled, 1);
  demoMode = 0;
  EXPECT_EQ(teimer(mainPanel(), kTimerControl, EVENT_COMMIT, nullptr, 0, 0), 0);
  EXPECT_TRUE(fake_driver::calls().empty());
  EXPECT_TRUE(fake_journal::entries().empty());
}

}  // namespace
}  // namespace orvex_test
