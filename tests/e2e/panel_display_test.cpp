// What the panel shows is true at every moment, seen through the whole
// program on the simulator with real key presses and clicks: state cells are
// drawn as current only when they were read within the last two ticks, a
// refused time is never sent, the exit question names the channels that are
// on, and the focus goes back where it was after a pop-up.
#include <stdlib.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/operator_aids.h"
#include "app/orvex.h"
#include "driver/tlorvex.h"
#include "program_fixture.h"
#include "ui/aids/panel_notes.h"
#include "ui/aids/status_line.h"
#include "ui/runtime/panel_runtime.h"

namespace {

namespace fs = std::filesystem;
using uitest::PopupKind;

class PanelDisplay : public AidedProgramTest {
 protected:
  static QWidget* widget(int control) { return uitest::controlWidget(kMain, control); }
  static bool notCurrent(int channel) {
    int v = -1;
    EXPECT_EQ(GetCtrlAttribute(kMain, stateCtrl[channel - 1], ATTR_NOT_CURRENT, &v), 0);
    return v == 1;
  }
  static std::string pollText() {
    orvexaids::refreshStatusLine();
    return orvexaids::statusLine()->pollText().toStdString();
  }
  // Keys as the operator types them into a time field, over what it holds;
  // Enter only when asked.
  static void typeKeys(int control, const char* keys, bool enter) {
    QWidget* field = widget(control);
    field->window()->activateWindow();
    QApplication::setActiveWindow(field->window());
    field->setFocus(Qt::MouseFocusReason);
    field->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(field, QString::fromUtf8(keys));
    if (enter) QTest::keyClick(field, Qt::Key_Return);
  }
  static QWidget* focusedControl() {
    QWidget* w = QApplication::focusWidget();
    // A spin box's focus sits on its line edit.
    if (w && qobject_cast<QAbstractSpinBox*>(w->parentWidget())) w = w->parentWidget();
    return w;
  }
};

// The states are read from the moment the module opens: a channel another
// program switches on shows on at the next tick, with no command from the
// panel; the exit question names it, and leaving does not switch it off.
TEST_F(PanelDisplay, ChannelsOnShowFromTheStartAndTheExitQuestionNamesThem) {
  char resource[] = "VXI0::24::INSTR";
  runProgram([&] {
    EXPECT_FALSE(notCurrent(4)) << "read when the module opened";
    EXPECT_EQ(pollText(), "Состояния: читаются");
    ViSession other = 0;  // a script's session beside the panel's
    ASSERT_EQ(tlorvex_init(resource, VI_FALSE, VI_FALSE, &other), 0);
    ASSERT_EQ(tlorvex_command(other, 4, 100.0), 0);
    ASSERT_EQ(tlorvex_command(other, 11, 100.0), 0);
    tlorvex_close(other);
    tick(1);
    EXPECT_EQ(statesOf({4, 11}), "11");
  });
  const auto exits = popupsTitled("Приборная панель ORVEX");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].text, "Включены каналы 4, 11.\nЗавершить работу с ORVEX ?");

  ViSession vi = 0;
  ViUInt16 states[TLORVEX_CHANNELS] = {};
  ASSERT_EQ(tlorvex_init(resource, VI_FALSE, VI_FALSE, &vi), 0);
  ASSERT_EQ(tlorvex_state(vi, states), 0);
  tlorvex_close(vi);
  EXPECT_EQ(states[3], 1) << "the outputs are left as they were";
}

// While a pop-up holds the gate shut (a refusal, the self-test's result),
// the cells keep their last values drawn as not current and the status line
// says the states are not read; afterwards they are live again.
TEST_F(PanelDisplay, WhileAPopUpHoldsTheGateTheCellsAreNotCurrent) {
  runProgram([&] {
    select(5);
    typeTime(MAIN_COMMON_TIME, "1.5");
    ASSERT_EQ(uitest::click(kMain, MAIN_COMMAND), 0);
    ASSERT_TRUE(eventually([&] { return stateShown(5) == "1"; }));
    const std::string liveColour = uitest::displayedColour(kMain, stateCtrl[4]);
    EXPECT_FALSE(notCurrent(5));
    EXPECT_EQ(pollText(), "Состояния: читаются");

    struct Seen {
      bool notCurrent = false;
      std::string colour, value, poll;
      unsigned long long reads = 0;
    } seen;
    onPopup = [&](const SeenPopup& p) {
      if (p.kind != PopupKind::Message) return;
      const auto reads = registerReads();
      tick(2);
      seen = {notCurrent(5), uitest::displayedColour(kMain, stateCtrl[4]), stateShown(5),
              pollText(), registerReads() - reads};
    };
    select(5, false);
    ASSERT_EQ(uitest::click(kMain, MAIN_COMMAND), 0);  // nothing ticked: the refusal
    ASSERT_EQ(popupsTitled("Модуль ORVEX-2").size(), 1u);
    EXPECT_TRUE(seen.notCurrent);
    EXPECT_NE(seen.colour, liveColour);
    EXPECT_EQ(seen.value, "1") << "the last value is kept";
    EXPECT_EQ(seen.poll, "Состояния: не читаются");
    EXPECT_EQ(seen.reads, 0u);
    tick(1);
    EXPECT_FALSE(notCurrent(5));
    EXPECT_EQ(uitest::displayedColour(kMain, stateCtrl[4]), liveColour);

    // The self-test switches every output off; inside it nothing is read,
    // and the cells do not claim channel 5 is on.
    seen = {};
    ASSERT_EQ(uitest::click(kMain, MAIN_SELF_TEST), 0);
    ASSERT_EQ(popupsTitled("Результат самоконтроля").size(), 1u);
    EXPECT_EQ(seen.reads, 0u);
    EXPECT_TRUE(seen.notCurrent);
    EXPECT_EQ(seen.poll, "Состояния: не читаются");
    // Enter on the result box leaves the focus on Самоконтроль, never on Сброс.
    EXPECT_EQ(focusedControl(), widget(MAIN_SELF_TEST));
    onPopup = nullptr;
    tick(1);
    EXPECT_EQ(stateShown(5), "0");
    EXPECT_FALSE(notCurrent(5));
  });
}

// A time typed with the keys and refused is never sent, from any of the
// buttons that send a time; a good time still being typed is taken as typed.
TEST_F(PanelDisplay, ARefusedTimeIsNeverSentAndAGoodOneBeingTypedIs) {
  runProgram([&] {
    select(3);
    typeKeys(MAIN_COMMON_TIME, "20000", false);  // no Enter: the click judges it
    for (int button : {MAIN_COMMAND, MAIN_GROUP_COMMAND}) {
      SCOPED_TRACE(button);
      clearPopups();
      const auto sent = commands();
      ASSERT_EQ(uitest::click(kMain, button), 0);
      ASSERT_EQ(popups.size(), 1u);
      EXPECT_EQ(popups[0].title, "ORVEX-2");
      EXPECT_EQ(popups[0].text,
                "Общее время не принято: «20000». Допустимо от 0,001 до 16777,215 с."
                " В поле оставлено прежнее значение 1,000 с.");
      EXPECT_EQ(commands(), sent);
      EXPECT_EQ(focusedControl(), widget(MAIN_COMMON_TIME));
    }

    // A programmed start with one bad row sends nothing, not even the good rows.
    select(2);
    select(9);
    typeKeys(timeCtrl[1], "0,2", true);
    typeKeys(timeCtrl[8], "16500,001", true);
    typeKeys(timeCtrl[2], "0,4", true);
    clearPopups();
    const auto sent = commands();
    ASSERT_EQ(uitest::click(kMain, MAIN_PROG_START), 0);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "ORVEX-2");
    EXPECT_EQ(popups[0].text,
              "Время канала 9 не принято: «16500,001». Так точно время не передаётся; "
              "ближайшие точные — 16500,000 и 16500,002 с."
              " В поле оставлено прежнее значение 1,000 с.");
    EXPECT_EQ(commands(), sent);
    EXPECT_EQ(focusedControl(), widget(timeCtrl[8]));
    tick(1);
    EXPECT_EQ(statesOf({2, 3, 9}), "000");

    // The manual commands carry no time: they go.
    clearPopups();
    ASSERT_EQ(uitest::click(kMain, MAIN_MANUAL_COMMAND), 0);
    ASSERT_EQ(uitest::click(kMain, MAIN_MANUAL_GROUP), 0);
    EXPECT_TRUE(popups.empty()) << popups.front().text;
    EXPECT_EQ(commands(), sent + 2);

    // A good entry still being typed is what the command sends.
    ASSERT_EQ(uitest::click(kMain, MAIN_SELECT_NONE), 0);
    select(3);
    typeKeys(MAIN_COMMON_TIME, "0,3", false);
    ASSERT_EQ(uitest::click(kMain, MAIN_GROUP_COMMAND), 0);
    EXPECT_TRUE(popups.empty()) << popups.front().text;
    ASSERT_TRUE(eventually([&] { return stateShown(3) == "1"; }));
    advanceClock(299);
    tick(1);
    EXPECT_EQ(stateShown(3), "1");
    advanceClock(2);
    EXPECT_TRUE(eventually([&] { return stateShown(3) == "0"; })) << "on for 0,3 s";
  });
}

// F1 shows a topic and nothing else: help mode's gate stays shut, a time
// being typed stays as typed, and with no control focused (or one without a
// topic) the main panel's general topic comes.
TEST_F(PanelDisplay, F1ShowsOnlyATopicAndTheMainPanelsWhereAControlHasNone) {
  runProgram([&] {
    // The panel opens with the focus on its first control, «Все», which has
    // no topic of its own: F1 there gives the main panel's.
    EXPECT_EQ(widget(MAIN_COMMAND)->window()->focusWidget(), widget(MAIN_SELECT_ALL_2));
    widget(MAIN_COMMAND)->window()->activateWindow();
    QApplication::setActiveWindow(widget(MAIN_COMMAND)->window());
    QTest::keyClick(widget(MAIN_SELECT_ALL_2), Qt::Key_F1);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Приборная панель ORVEX-2");
    clearPopups();

    ASSERT_EQ(uitest::triggerMenuItem(kMain, "W_HELP3"), 0);  // the gate shut
    typeKeys(MAIN_COMMON_TIME, "2,5", false);
    const auto reads = registerReads();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].kind, PopupKind::HelpTopic);
    EXPECT_EQ(popups[0].title, "Общее время");
    tick(3);
    EXPECT_EQ(registerReads(), reads) << "F1 opened the gate";
    EXPECT_EQ(widget(MAIN_COMMON_TIME)->findChild<QLineEdit*>()->text(), "2,5");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // help mode off

    clearPopups();
    QApplication::focusWidget()->clearFocus();
    QTest::keyClick(widget(MAIN_COMMAND)->window(), Qt::Key_F1);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Приборная панель ORVEX-2");
  });
}

}  // namespace

// Made to end with channels on (a signal, the display gone), the program
// notes which in the journal; nobody is asked.
TEST_F(PanelDisplay, AForcedCloseWithChannelsOnNotesThemInTheJournal) {
  runProgram([&] {
    select(2);
    select(3);
    ASSERT_EQ(uitest::chooseSwitchPosition(kMain, MAIN_MANUAL_SWITCH, 0), 0);
    ASSERT_EQ(uitest::click(kMain, MAIN_MANUAL_GROUP), 0);
    ASSERT_TRUE(eventually([&] { return statesOf({2, 3}) == "11"; }));
    ForcedClose();
    exited_ = true;
  });
  std::ifstream journal(scratch_ / "state" / "orvex" / "journal.jsonl");
  std::string line, note;
  while (std::getline(journal, line))
    if (line.find("\"kind\":\"note\"") != std::string::npos) note = line;
  EXPECT_NE(note.find("Включены каналы 2, 3."), std::string::npos) << note;
  EXPECT_NE(note.find("VXI0::24::INSTR"), std::string::npos) << note;
}

// The About panel ends with Закрыть, below the line that names the VISA
// library, and opens wholly on its screen.
TEST_F(PanelDisplay, TheAboutPanelEndsWithItsCloseButtonAndOpensOnScreen) {
  orvexui::setPanelFootNote(PANEL_ABOUT, "Библиотека VISA: /opt/visa/lib/libvisa.so (имитатор VXI)");
  runProgram([&] {
    QWidget* close = uitest::controlWidget(kAbout, ABOUT_CLOSE);
    ASSERT_NE(close, nullptr);
    QWidget* about = close->window();
    // A form drawn taller than its lines need: the panel is sized when it shows.
    about->resize(about->width(), about->height() * 2);
    ASSERT_EQ(uitest::triggerMenuItem(kMain, "W_HELP2"), 0);
    auto* foot = about->findChild<QLabel*>(QString::fromLatin1(orvexui::kPanelFootNoteName));
    ASSERT_NE(foot, nullptr);
    QCoreApplication::processEvents();
    EXPECT_GT(close->mapTo(about, QPoint(0, 0)).y(),
              foot->mapTo(about, QPoint(0, foot->height() - 1)).y());
    const QRect screen = about->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(about->frameGeometry()))
        << about->frameGeometry().x() << "," << about->frameGeometry().y() << " "
        << about->frameGeometry().width() << "x" << about->frameGeometry().height();
    // As large as its lines need (no rows spread over empty space), over the
    // middle of the main panel as far as the screen lets it.
    EXPECT_LE(about->height(), about->sizeHint().height() + 8) << about->height();
    const QRect main = uitest::controlWidget(kMain, MAIN_COMMAND)->window()->frameGeometry();
    if (screen.contains(QRect(main.center() - QPoint(about->width() / 2, about->height() / 2),
                              about->size()))) {
      EXPECT_LE((about->geometry().center() - main.center()).manhattanLength(), 40)
          << about->geometry().center().x() << "," << about->geometry().center().y();
    }
    ASSERT_EQ(uitest::click(kAbout, ABOUT_CLOSE), 0);
  });
  orvexui::setPanelFootNote(PANEL_ABOUT, "");
}
