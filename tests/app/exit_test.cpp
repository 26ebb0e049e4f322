// Shutdown: the confirmation, the closing of the driver session, and the
// three ways that lead there; the child panels' close buttons.
#include <array>

#include "app/orvex.cpp"
#include "tests/app/module_fixture.h"

namespace orvex_test {
namespace {

// Drives the exit callbacks of the application module against the fake user interface and driver.
// A test opens a module, queues the operator's answers, fires one callback, then reads back the
// pop-ups, the driver calls, the polling gate and the quit request. The answers must be queued
// before the callback runs, because the confirmations are answered from that queue while it runs.
// PanelsTest supplies loaded panels and an empty journal, so what the journal holds afterwards
// comes from the test itself.
class AppExit : public PanelsTest {
 protected:
  static int closeWindow() { return CloseCallback(panels[0], EVENT_CLOSE, nullptr, 0, 0); }
};

// One path through the exit. The expected number of pop-ups is derived from the fields: the first
// question, plus errorPopups, plus one more when leaveAnswer is not -1.
struct ExitCase {
  const char* name;
  int answer;       // the operator's answer to the confirmation
  int leaveAnswer;  // to the offer to leave without closing; -1: none expected
  bool sessionOpen;
  ViStatus closeStatus;
  bool quits;
  ViStatus returned;
  int gateAfter;  // the gate starts open
  size_t errorPopups;
};

class AppExitPaths : public AppExit, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(AppExitPaths, ConfirmsThenClosesTheSession) {
  const ExitCase& c = GetParam();
  if (c.sessionOpen) openModule();
  pollEnabled = 1;
  // Both answers are queued even when leaveAnswer is -1. That entry must stay unused, and the
  // pop-up count below fails if a second question appears.
  fake_ui::queueConfirmAnswers({c.answer, c.leaveAnswer});
  fake_driver::setDefaultStatus("tlorvex_close", c.closeStatus);
  // The hook runs for both confirmations and keeps the last gate value. When the offer is expected
  // it is the last pop-up, so the value checked is the one seen during the offer.
  int gateDuringOffer = -1;
  fake_ui::setPopupHook([&](const fake_ui::Popup& p) {
    if (p.kind == "ConfirmPopup") gateDuringOffer = pollEnabled;
  });

  EXPECT_EQ(closeWindow(), c.returned);
  ASSERT_GE(fake_ui::popups().size(), 1u);
  EXPECT_EQ(fake_ui::popups().at(0).kind, "ConfirmPopup");
  EXPECT_EQ(fake_ui::popups().at(0).title, "Приборная панель ORVEX");
  EXPECT_EQ(fake_ui::popups().at(0).text, "Завершить работу с ORVEX ?");
  EXPECT_EQ(fake_ui::quitRequested(), c.quits);
  EXPECT_EQ(pollEnabled, c.gateAfter);
  // A failing close with an offer gives 1 + 1 + 1 = 3 pop-ups; a declined exit gives 1.
  EXPECT_EQ(fake_ui::popups().size(), 1 + c.errorPopups + (c.leaveAnswer >= 0 ? 1 : 0));
  if (c.leaveAnswer >= 0) {
    const fake_ui::Popup& offer = fake_ui::popups().back();
    EXPECT_EQ(offer.kind, "ConfirmPopup");
    EXPECT_EQ(offer.title, "Приборная панель ORVEX");
    EXPECT_EQ(offer.text, "Сеанс модуля не закрыт. Завершить работу, не закрывая его?");
    EXPECT_EQ(gateDuringOffer, 0);  // no state read while the question is open
  }
  // The driver is called only when the operator agreed and a session exists; "Declined" and
  // "NoSessionOpen" each lack one of the two.
  const bool closeExpected = c.answer != 0 && c.sessionOpen;
  ASSERT_EQ(fake_driver::callsOf("tlorvex_close").size(), closeExpected ? 1u : 0u);
  if (closeExpected) {
    EXPECT_EQ(fake_driver::callsOf("tlorvex_close").at(0).vi, kSession);
  }
  if (c.sessionOpen) {
    EXPECT_EQ(instrSession, kSession);  // kept, also when the close fails
  }
  // The error report comes between the question and the offer, hence index 1. A warning from the
  // close is expected to be reported like an error, with the LED lit and the status kept.
  if (c.errorPopups) {
    EXPECT_EQ(fake_ui::popups().at(1).title, "Сообщение об ошибке");
    EXPECT_EQ(status, c.closeStatus);
    EXPECT_EQ(mainInt(MAIN_ERROR_LED), 1);
  }
}

// returned is the close status itself, even when the operator leaves anyway:
// "CloseFailsAndTheOperatorLeavesWithoutClosing" quits, yet returns kDriverError and leaves the
// gate at 0. Staying reopens the gate, so polling goes on.
INSTANTIATE_TEST_SUITE_P(
    AppExit, AppExitPaths,
    ::testing::Values(
        ExitCase{"Declined", 0, -1, true, VI_SUCCESS, false, 0, 1, 0},
        ExitCase{"NoSessionOpen", 1, -1, false, VI_SUCCESS, true, 0, 0, 0},
        ExitCase{"SessionClosed", 1, -1, true, VI_SUCCESS, true, 0, 0, 0},
        ExitCase{"CloseFailsAndTheOperatorStays", 1, 0, true, kDriverError, false, kDriverError, 1,
                 1},
        ExitCase{"CloseWarnsAndTheOperatorStays", 1, 0, true, kDriverWarning, false,
                 kDriverWarning, 1, 1},
        ExitCase{"CloseFailsAndTheOperatorLeavesWithoutClosing", 1, 1, true, kDriverError, true,
                 kDriverError, 0, 1}),
    [](const ::testing::TestParamInfo<ExitCase>& p) { return p.param.name; });

TEST_F(AppExit, AfterAFailedCloseTheNextExitAsksAgainWithTheSameHandle) {
  openModule();
  // Only the first close is given the error; the second falls back to the fake's default status.
  fake_driver::queueStatus("tlorvex_close", {kDriverError});
  fake_ui::queueConfirmAnswers({1, 0});  // exit, then stay
  closeWindow();
  EXPECT_FALSE(fake_ui::quitRequested());
  closeWindow();
  EXPECT_TRUE(fake_ui::quitRequested());
  const std::vector<fake_driver::Call> closes = fake_driver::callsOf("tlorvex_close");
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_EQ(closes[1].vi, kSession);
  // Exit, the offer to leave, and exit again make three. Only two answers were queued, so the last
  // question gets the fake's default answer, which must be a yes for the quit above.
  EXPECT_EQ(fake_journal::count("ConfirmPopup"), 3);
}

TEST_F(AppExit, WindowButtonAndMenuTakeTheSamePath) {
  struct Way {
    const char* name;
    std::function<int()> exit;
  };
  // The menu entry supplies its own 0 to fit the common signature; the window and button entries
  // pass on what their callback returned.
  const Way ways[] = {
      {"window", [] { return closeWindow(); }},
      {"button", [this] { return commit(clouse_main, MAIN_EXIT); }},
      {"menu",
       [this] {
         MnuProgExit(0, 0, nullptr, mainPanel());
         return 0;
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // Clears the calls of the previous way, so that the exact call list below covers one exit
    // only.
    fake_driver::reset();
    fake_ui::queueConfirmAnswers({1});
    openModule();
    EXPECT_EQ(way.exit(), 0);
    EXPECT_EQ(fake_ui::popups().back().title, "Приборная панель ORVEX");
    // The states are read for the question, then the session is closed.
    EXPECT_EQ(fake_driver::functions(),
              (std::vector<std::string>{"tlorvex_state", "tlorvex_close"}));
    EXPECT_TRUE(fake_ui::quitRequested());
  }
}

// Unlike the window's close event, which returns the close status, the button returns 0; the
// failure is visible only in status and in the missing quit.
TEST_F(AppExit, ButtonReturnsZeroEvenWhenTheCloseFails) {
  openModule();
  fake_driver::setDefaultStatus("tlorvex_close", kDriverError);
  fake_ui::queueConfirmAnswers({1, 0});
  EXPECT_EQ(commit(clouse_main, MAIN_EXIT), 0);
  EXPECT_EQ(status, kDriverError);
  EXPECT_FALSE(fake_ui::quitRequested());
}

// CloseCallback acts on EVENT_CLOSE, the two buttons on EVENT_COMMIT. The empty journal also rules
// out any journalled side effect, not just pop-ups.
TEST_F(AppExit, OtherEventsDoNothing) {
  openModule();
  EXPECT_EQ(CloseCallback(mainPanel(), EVENT_COMMIT, nullptr, 0, 0), 0);
  EXPECT_EQ(clouse_main(mainPanel(), MAIN_EXIT, EVENT_LEFT_CLICK, nullptr, 0, 0), 0);
  EXPECT_EQ(ClosePanelCallback(aboutPanel(), ABOUT_CLOSE, EVENT_LEFT_CLICK, nullptr, 0, 0), 0);
  EXPECT_TRUE(fake_ui::popups().empty());
  EXPECT_TRUE(fake_journal::entries().empty());
}

// The menu exit does not use up an armed help request, whereas a commit on the exit button would
// show help instead of asking.
TEST_F(AppExit, MenuExitWhileHelpIsArmedAsksAndLeavesHelpArmed) {
  W_HELP3(0, 0, nullptr, mainPanel());
  fake_ui::queueConfirmAnswers({0});
  MnuProgExit(0, 0, nullptr, mainPanel());
  EXPECT_EQ(fake_journal::count("ConfirmPopup"), 1);
  EXPECT_EQ(helpMode, 1);
  EXPECT_TRUE(fake_ui::systemHelpRequests().empty());
}

TEST_F(AppExit, ChildCloseButtonHidesOnlyItsOwnPanel) {
  openModule();
  DisplayPanel(mainPanel());
  DisplayPanel(selectPanel());
  DisplayPanel(aboutPanel());
  EXPECT_EQ(ClosePanelCallback(aboutPanel(), ABOUT_CLOSE, EVENT_COMMIT, nullptr, 0, 0), 0);
  EXPECT_FALSE(fake_ui::isVisible(aboutPanel()));
  EXPECT_TRUE(fake_ui::isVisible(selectPanel()));
  EXPECT_TRUE(fake_ui::isVisible(mainPanel()));
  // Hidden but not discarded: the panel handle stays valid, so the panel can be displayed again.
  EXPECT_FALSE(fake_ui::isDiscarded(aboutPanel()));
  EXPECT_TRUE(fake_driver::calls().empty());
  EXPECT_EQ(instrSession, kSession);
}

}  // namespace
}  // namespace orvex_test

namespace orvex_test {
namespace {

// The exit question names the channels that are on at that moment; the
// answer "no" stays the default and the outputs are left as they are.
TEST_F(AppExit, TheQuestionNamesTheChannelsThatAreOn) {
  // Index 0 is channel 1, and entries not listed are 0. So {0, 1, 1} turns on channels 2 and 3 and
  // expects the plural wording, while {0, 0, 0, 1} turns on channel 4 alone and expects the
  // singular.
  const struct {
    std::array<ViUInt16, TLORVEX_CHANNELS> states;
    const char* question;
  } rows[] = {
      {{0, 1, 1}, "Включены каналы 2, 3.\nЗавершить работу с ORVEX ?"},
      {{0, 0, 0, 1}, "Включён канал 4.\nЗавершить работу с ORVEX ?"},
      {{0, 2, 0}, "Завершить работу с ORVEX ?"},  // a fault is not "on"
  };
  for (const auto& row : rows) {
    fake_driver::reset();
    openModule();
    fake_driver::setStates(row.states);
    fake_ui::queueConfirmAnswers({0});
    EXPECT_EQ(CloseCallback(mainPanel(), EVENT_CLOSE, nullptr, 0, 0), 0);
    EXPECT_EQ(fake_ui::popups().back().text, row.question);
    // One state read and no close: declining must leave the module untouched.
    EXPECT_EQ(commandCalls(), (std::vector<std::string>{"tlorvex_state"}));
    EXPECT_FALSE(fake_ui::quitRequested());
  }
  // No module: nothing to read, the plain question.
  fake_driver::reset();
  instrSession = 0;
  fake_ui::queueConfirmAnswers({0});
  CloseCallback(mainPanel(), EVENT_CLOSE, nullptr, 0, 0);
  EXPECT_EQ(fake_ui::popups().back().text, "Завершить работу с ORVEX ?");
  EXPECT_TRUE(fake_driver::calls().empty());
}

// Made to end with channels on, the program says which, where it is kept.
TEST_F(AppExit, AForcedCloseWithChannelsOnSaysWhich) {
  openModule();
  fake_driver::setStates({0, 1, 0, 1});
  ForcedClose();
  ASSERT_EQ(fake_journal::count("noteChannelsLeftOn"), 1);
  EXPECT_EQ(fake_journal::entries().at(fake_journal::indexOf("noteChannelsLeftOn")).detail,
            "Включены каналы 2, 4.");
  // The states have to be read before the close, since the session is needed to ask for them.
  EXPECT_EQ(commandCalls(), (std::vector<std::string>{"tlorvex_state", "tlorvex_close"}));

  fake_journal::reset();
  // The forced close has zeroed instrSession, so the module is opened again. With every channel
  // off, no note may be written.
  openModule();
  fake_driver::setStates({});
  ForcedClose();
  EXPECT_EQ(fake_journal::count("noteChannelsLeftOn"), 0);
}

}  // namespace
}  // namespace orvex_test
