// Message and confirmation pop-ups, and the mouse cursor.
#include <QApplication>
#include <QCursor>
#include <QTimer>
#include <QWidget>

#include "tests/ui/ui_test_fixture.h"

TEST_F(UiPanelTest, PopupsReachTheResponderDecodedAndConfirmAnswers) {
  std::vector<uitest::PopupRequest> seen;
  int answer = 0;
  uitest::setPopupResponder([&](const uitest::PopupRequest& request) {
    seen.push_back(request);
    return answer;
  });
  EXPECT_EQ(MessagePopup("\xCE\xF8\xE8\xE1\xEA\xE0", "\xC4\xE0"), 0);
  answer = 1;
  EXPECT_EQ(ConfirmPopup("Q", "?"), 1);
  answer = 0;
  EXPECT_EQ(ConfirmPopup("Q", "?"), 0);
  answer = 5;
  EXPECT_EQ(ConfirmPopup("Q", "?"), 1);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].kind, uitest::PopupKind::Message);
  EXPECT_EQ(seen[0].title, "Ошибка");
  EXPECT_EQ(seen[0].text, "Да");
  EXPECT_EQ(seen[1].kind, uitest::PopupKind::Confirm);
}

TEST_F(UiPanelTest, TimerTicksRunWhileAPopupIsOpen) {
  size_t ticksDuringPopup = 0;
  uitest::setPopupResponder([&](const uitest::PopupRequest&) {
    const size_t before = callsOf("teimer", EVENT_TIMER_TICK).size();
    uitest::tickTimers(mainPanel);
    uitest::tickTimers(mainPanel);
    ticksDuringPopup = callsOf("teimer", EVENT_TIMER_TICK).size() - before;
    return 0;
  });
  callbackActions()["zap2"] = [](const CallbackCall& call) {
    if (call.event == EVENT_COMMIT) {
      MessagePopup("t", "m");
      QuitUserInterface(0);
    }
  };
  uitest::setStartHook([this] { uitest::click(mainPanel, MAIN_GROUP_COMMAND); });
  EXPECT_EQ(RunUserInterface(), 0);
  EXPECT_EQ(ticksDuringPopup, 2u);
}

TEST_F(UiPanelTest, RealMessageBoxIsModalWithANestedLoop) {
  // No responder: a real window. What is queued while it is open (here two
  // ticks, then the operator closing it) runs in its own event loop.
  bool tickedUnderTheBox = false;
  callbackActions()["teimer"] = [&](const CallbackCall&) {
    tickedUnderTheBox = QApplication::activeModalWidget() != nullptr;
  };
  bool wasModal = false;
  QTimer::singleShot(0, [&] {
    uitest::tickTimers(mainPanel);
    uitest::tickTimers(mainPanel);
    QWidget* modal = QApplication::activeModalWidget();
    wasModal = modal != nullptr;
    if (modal) modal->close();
  });
  EXPECT_EQ(ConfirmPopup("\xC2\xFB\xF5\xEE\xE4", "?"), 0);  // closed without "yes"
  EXPECT_TRUE(wasModal);
  EXPECT_TRUE(tickedUnderTheBox);
  EXPECT_EQ(callsOf("teimer", EVENT_TIMER_TICK).size(), 2u);
}

// Once a real box is answered the keyboard focus is back on the control
// that had it, so the next Enter goes where the operator left it; the box is
// never narrower than its title.
TEST_F(UiPanelTest, AfterARealBoxTheFocusIsBackWhereItWas) {
  QWidget* field = uitest::controlWidget(mainPanel, MAIN_COMMON_TIME);
  QWidget* window = field->window();
  window->show();
  window->activateWindow();
  QApplication::setActiveWindow(window);
  field->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()));
  int boxWidth = 0, titleWidth = 0;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    boxWidth = modal->sizeHint().width();
    titleWidth = modal->fontMetrics().horizontalAdvance(modal->windowTitle());
    uitest::click(mainPanel, MAIN_RESET);  // the focus wanders while the box is open
    uitest::controlWidget(mainPanel, MAIN_RESET)->setFocus();
    modal->close();
  });
  MessagePopup("\xCF\xF0\xE8\xE1\xEE\xF0\xED\xE0\xFF \xEF\xE0\xED\xE5\xEB\xFC ORVEX", "?");
  QWidget* focused = window->focusWidget();
  EXPECT_TRUE(focused == field || field->isAncestorOf(focused))
      << (focused ? focused->metaObject()->className() : "nothing");
  EXPECT_GT(boxWidth, titleWidth);
}

TEST_F(UiPanelTest, MouseCursorStyles) {
  EXPECT_EQ(SetMouseCursor(CURSOR_HELP), 0);
  EXPECT_EQ(uitest::cursorStyle(), CURSOR_HELP);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WhatsThisCursor);
  EXPECT_EQ(SetMouseCursor(CURSOR_WAIT), 0);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EXPECT_EQ(SetMouseCursor(CURSOR_NORMAL), 0);
  EXPECT_EQ(uitest::cursorStyle(), CURSOR_NORMAL);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(SetMouseCursor(3), UIE_BAD_VALUE);
  EXPECT_EQ(uitest::cursorStyle(), CURSOR_NORMAL);
}
