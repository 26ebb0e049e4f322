// What the program adds for the operator, on the whole program: the keyboard
// through real key events, the status line, the command journal and its
// window, tooltips from ORVEX.hlp and the remembered module. Each test has
// scratch state and settings folders.
#include "app/operator_aids.h"

#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/orvex.h"
#include "app/visa_start.h"
#include "program_fixture.h"
#include "tests/support/one_orvex_system.h"
#include "ui/aids/journal_window.h"
#include "ui/aids/panel_settings.h"
#include "ui/aids/status_line.h"
#include "ui/help/help_file.h"
#include "ui/runtime/panel_runtime.h"
#include "ui/runtime/runtime.h"

namespace {

namespace fs = std::filesystem;
using uitest::PopupKind;

class OperatorAids : public AidedProgramTest {
 protected:
  static QWidget* window(int panel) { return uitest::controlWidget(panel, 2)->window(); }

  // A key as the operator presses it, on the widget that has the focus.
  static void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* w = target->window();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    // With the key's own text, so letters beyond ASCII can be typed too.
    const QString text = key < 0x1000000 ? QString(QChar(key)).toLower() : QString();
    QTest::sendKeyEvent(QTest::Click, target, static_cast<Qt::Key>(key), text, modifiers);
    uitest::settle();
  }
  static void focus(int panel, int control) {
    QWidget* w = uitest::controlWidget(panel, control);
    w->window()->activateWindow();
    QApplication::setActiveWindow(w->window());
    w->setFocus(Qt::OtherFocusReason);
  }

  fs::path journalFile() const { return scratch_ / "state" / "orvex" / "journal.jsonl"; }
  std::vector<QJsonObject> journalLines() const {
    std::vector<QJsonObject> lines;
    std::ifstream in(journalFile());
    for (std::string line; std::getline(in, line);)
      lines.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    return lines;
  }
};

std::map<unsigned, HelpTopic> helpTopics() {
  std::map<unsigned, HelpTopic> topics;
  std::string error;
  EXPECT_TRUE(readHelpFile(ORVEX_HELP_FILE, topics, error)) << error;
  return topics;
}

TEST_F(OperatorAids, FunctionKeysGiveHelpAndEscapeCancelsHelpMode) {
  auto topics = helpTopics();
  runProgram([&] {
    // F1 on the focused time field: its topic, as a help-mode click gives it,
    // and the click's snapshot is written back.
    typeTime(timeCtrl[0], "2.5");
    focus(kMain, timeCtrl[0]);
    press(QApplication::focusWidget(), Qt::Key_F1);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].kind, PopupKind::HelpTopic);
    EXPECT_EQ(popups[0].title, topics[172].title);
    float value = 0;
    ASSERT_EQ(GetCtrlVal(kMain, timeCtrl[0], &value), 0);
    EXPECT_FLOAT_EQ(value, 2.5f);

    // Shift+F1 arms help mode; Escape leaves it, so the next click does its work.
    press(QApplication::focusWidget(), Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(uitest::cursorStyle(), CURSOR_HELP);
    press(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(uitest::cursorStyle(), CURSOR_NORMAL);
    clearPopups();
    ASSERT_EQ(uitest::click(kMain, MAIN_COMMAND), 0);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, "Укажите номер канала");
  });
}

TEST_F(OperatorAids, EnterPressesTheFocusedButtonAndCtrlQAsksToExit) {
  runProgram([&] {
    focus(kMain, MAIN_COMMAND);
    press(QApplication::focusWidget(), Qt::Key_Return);
    // The button shows itself pressed for a moment, then clicks.
    ASSERT_TRUE(uitest::runUntil([&] { return !popups.empty(); })) << "Enter pressed nothing";
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, "Укажите номер канала");

    // Ctrl+Q: the exit question, declined; the program keeps running.
    confirmAnswer = 0;
    press(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].kind, PopupKind::Confirm);
    EXPECT_EQ(popups[1].text, "Завершить работу с ORVEX ?");
    EXPECT_TRUE(uitest::panelVisible(kMain));
  });
}

TEST_F(OperatorAids, MenusOpenFromTheKeyboard) {
  runProgram([&] {
    auto* main = qobject_cast<QMainWindow*>(window(kMain));
    ASSERT_NE(main, nullptr);
    QMenuBar* bar = main->menuBar();
    auto menuNamed = [&](const QString& title) -> QMenu* {
      for (QAction* a : bar->actions())
        if (a->menu() && a->text().remove(QLatin1Char('&')) == title) return a->menu();
      return nullptr;
    };
    struct Case {
      int key;
      Qt::KeyboardModifiers modifiers;
      const char* opens;
    };
    const Case cases[] = {
        {0x041C /* М */, Qt::AltModifier, "Модуль"},
        {Qt::Key_F10, Qt::NoModifier, "Файл"},
        {Qt::Key_Alt, Qt::NoModifier, "Файл"},  // Alt pressed and released alone
        {0x0421 /* С */, Qt::AltModifier, "Справка"},
        // The same keys while the keyboard is on a Latin layout.
        {Qt::Key_A, Qt::AltModifier, "Файл"},
        {Qt::Key_V, Qt::AltModifier, "Модуль"},
        {Qt::Key_C, Qt::AltModifier, "Справка"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.opens);
      focus(kMain, MAIN_COMMAND);
      press(QApplication::focusWidget(), c.key, c.modifiers);
      QMenu* menu = menuNamed(QString::fromUtf8(c.opens));
      ASSERT_NE(menu, nullptr);
      EXPECT_TRUE(eventually([&] { return menu->isVisible(); }));
      menu->close();
      bar->setActiveAction(nullptr);
      ASSERT_TRUE(uitest::runUntil([&] { return !menu->isVisible(); }));
    }
  });
}

TEST_F(OperatorAids, EscapeClosesTheAboutAndSelectionPanels) {
  useExample("three-orvex2-two-mainframes.yaml");
  runProgram([&] {
    ASSERT_TRUE(uitest::panelVisible(kSelect));
    focus(kSelect, SELECT_LIST);
    press(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(uitest::panelVisible(kSelect));
    EXPECT_NE(intValue(kMain, MAIN_MODULE_LED), 1);  // closed, not opened

    uitest::triggerMenuItem(kMain, "W_HELP2");
    ASSERT_TRUE(uitest::panelVisible(kAbout));
    focus(kAbout, ABOUT_CLOSE);
    press(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(uitest::panelVisible(kAbout));
    EXPECT_TRUE(uitest::panelVisible(kMain));
  });
}

TEST_F(OperatorAids, StatusLineShowsLibraryModulePollingAndTheLastError) {
  runProgram([&] {
    orvexaids::StatusLine* line = orvexaids::statusLine();
    ASSERT_NE(line, nullptr);
    EXPECT_NE(line->visaText().indexOf(QStringLiteral("симулятор")), -1)
        << line->visaText().toStdString();
    EXPECT_EQ(line->moduleText(), QStringLiteral("Модуль: VXI0::24::INSTR"));
    EXPECT_EQ(line->pollText(), QStringLiteral("Состояния: не читаются"));

    select(3);
    ASSERT_EQ(uitest::click(kMain, MAIN_COMMAND), 0);
    EXPECT_TRUE(
        eventually([&] { return line->pollText() == QStringLiteral("Состояния: читаются"); }));
    EXPECT_TRUE(line->errorText().isEmpty());
  });
}

// An error's text and its × in the status line take no height from the
// panel: the body keeps its room, so no scroll bar comes with the error.
TEST_F(OperatorAids, AnErrorInTheStatusLineLeavesThePanelItsRoom) {
  runProgram([&] {
    auto* main = qobject_cast<QMainWindow*>(window(kMain));
    ASSERT_NE(main, nullptr);
    orvexaids::StatusLine* line = orvexaids::statusLine();
    ASSERT_NE(line, nullptr);
    uitest::settle();
    const int bar = main->statusBar()->height();
    const int body = main->centralWidget()->height();
    line->noteError(QStringLiteral("Ошибка шины VXI при чтении состояний каналов (чтение "
                                   "регистра 0x1A), модуль не ответил"),
                    QDateTime::currentDateTime());
    uitest::settle();
    QToolButton* clear = line->findChild<QToolButton*>();
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(clear->isVisible());
    EXPECT_EQ(main->statusBar()->height(), bar);
    EXPECT_EQ(main->centralWidget()->height(), body);
  });
}

// The operator can select a part's text with the mouse, to copy it.
TEST_F(OperatorAids, StatusLineTextsCanBeSelectedWithTheMouse) {
  runProgram([&] {
    orvexaids::StatusLine* line = orvexaids::statusLine();
    ASSERT_NE(line, nullptr);
    QLabel* module = nullptr;
    // Its text as shown: cut with "…" when the line is short of room.
    for (QLabel* label : line->findChildren<QLabel*>())
      if (label->text().startsWith(QStringLiteral("Модуль"))) module = label;
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(module->isVisible());
    QTest::mouseMove(module, QPoint(4, module->height() / 2));
    QTest::mouseDClick(module, Qt::LeftButton, Qt::NoModifier, QPoint(4, module->height() / 2));
    EXPECT_EQ(module->selectedText(), QStringLiteral("Модуль"));
  });
}

// A failing run of state reads shows with the time it began, also when the
// status line is refreshed seconds later; the error has a × the operator can
// see and click.
TEST_F(OperatorAids, FailingStateReadsAndErrorsReachTheStatusLine) {
  useSystem(oneOrvexSystem(
      "            faults:\n"
      "              - {on: register, error: timeout, offset: 0x1A, access: read}\n"));
  const QDateTime before = QDateTime::currentDateTime();
  QDateTime opened;
  runProgram([&] {
    opened = QDateTime::currentDateTime();  // the open's own read has failed by now
    orvexaids::StatusLine* line = orvexaids::statusLine();
    ASSERT_NE(line, nullptr);
    orvexaids::refreshStatusLine();
    const QString shown = line->pollText();
    QStringList possible;
    for (QDateTime t = before; t.toSecsSinceEpoch() <= opened.toSecsSinceEpoch(); t = t.addSecs(1))
      possible << QStringLiteral("Состояния: ошибка чтения с ") + t.toString(QStringLiteral("HH:mm:ss"));
    EXPECT_TRUE(possible.contains(shown)) << shown.toStdString();
    // Seconds later, more failing reads and a refresh: still the time it began.
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + 2500;
    while (QDateTime::currentSecsSinceEpoch() <= opened.toSecsSinceEpoch() &&
           QDateTime::currentMSecsSinceEpoch() < deadline)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    tick(2);
    orvexaids::refreshStatusLine();
    EXPECT_EQ(line->pollText(), shown);

    EXPECT_NE(line->errorText().indexOf(QStringLiteral("Истекло время ожидания")), -1)
        << line->errorText().toStdString();
    // The × is on screen, nothing covers it, and a click at its place clears the error.
    QToolButton* clear = line->clearButton();
    QWidget* main = window(kMain);
    ASSERT_TRUE(clear->isVisible());
    const QPoint at = clear->mapTo(main, clear->rect().center());
    EXPECT_TRUE(main->rect().contains(at));
    EXPECT_GE(clear->width(), 8);
    EXPECT_EQ(main->childAt(at), clear);
    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(line->errorText().isEmpty());
    EXPECT_FALSE(clear->isVisible());
  });
}

// A long error is cut to fit and its whole text is in the tooltip; the × keeps its room.
TEST_F(OperatorAids, ALongErrorIsCutToFitWithTheWholeTextInItsTooltip) {
  runProgram([&] {
    orvexaids::StatusLine* line = orvexaids::statusLine();
    ASSERT_NE(line, nullptr);
    const QString text = QStringLiteral("ошибка ").repeated(80) + QStringLiteral("конец");
    line->noteError(text, QDateTime::currentDateTime());
    QCoreApplication::processEvents();
    auto* part = line->findChild<QLabel*>(QStringLiteral("statusError"));
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->text().endsWith(QStringLiteral("…"))) << part->text().toStdString();
    EXPECT_LE(part->fontMetrics().horizontalAdvance(part->text()), part->contentsRect().width());
    EXPECT_TRUE(part->toolTip().endsWith(QStringLiteral("конец")));
    QWidget* main = window(kMain);
    QToolButton* clear = line->clearButton();
    EXPECT_EQ(main->childAt(clear->mapTo(main, clear->rect().center())), clear);
  });
}

TEST_F(OperatorAids, DemoModeIsSaidPlainly) {
  useExample("no-instruments.yaml");
  runProgram([&] {
    ASSERT_NE(orvexaids::statusLine(), nullptr);
    orvexaids::refreshStatusLine();
    EXPECT_EQ(orvexaids::statusLine()->moduleText(), QStringLiteral("демо-режим"));
  });
}

// Without a VISA library the panel starts in demo mode with the usual box,
// and its status line says why: where the search looked and how to run the
// simulator, or why the library named was refused (said on stderr too).
class WithoutVisa : public OperatorAids {
 protected:
  void expectDemoModeSaying(const std::vector<QString>& parts) {
    runProgram([&] {
      ASSERT_NE(orvexaids::statusLine(), nullptr);
      orvexaids::refreshStatusLine();
      const QString visa = orvexaids::statusLine()->visaText();
      for (const QString& part : parts) EXPECT_NE(visa.indexOf(part), -1) << visa.toStdString();
      EXPECT_EQ(orvexaids::statusLine()->moduleText(), QStringLiteral("демо-режим"));
    });
    ASSERT_FALSE(popups.empty());
    EXPECT_EQ(popups[0].title, "Инструмент");
    EXPECT_EQ(popups[0].text, "Инструмент не найден.\nУправляющая панель запускается в демо-режиме");
  }
};

TEST_F(WithoutVisa, NothingFoundSaysWhereItLookedAndHowToSimulate) {
  orvexvisa::VisaChoiceInputs inputs;
  inputs.installed = true;  // installed, the system's VISA only
  inputs.search.names = {"libvisa.so"};
  inputs.search.folders = {"/nonexistent/vendor"};
  orvexvisa::VisaChoice choice = orvexvisa::chooseVisaLibraryFrom(inputs);
  orvexvisa::useVisaChoice(choice);
  showVisaChoice(choice);
  expectDemoModeSaying(
      {QStringLiteral("VISA: не найдена; имитатор: --visa=sim (или visa = sim в orvex.conf); "
                      "искали libvisa.so в путях загрузчика и в /nonexistent/vendor")});
}

TEST_F(WithoutVisa, ARefusedLibraryIsSaidOnStderrAndOnTheStatusLine) {
  testing::internal::CaptureStderr();
  startVisa(ORVEX_DRIVER_LIBRARY);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("orvex: --visa=") + ORVEX_DRIVER_LIBRARY +
                ": refused: it is the ORVEX-2 driver (libtlorvex), not a VISA library\n");
  expectDemoModeSaying({QStringLiteral("VISA: --visa=%1: отклонено: это драйвер ORVEX-2")
                            .arg(QString::fromUtf8(ORVEX_DRIVER_LIBRARY))});
}

// The panel writes the journal by default; its window shows it, follows new
// commands, and saves it as CSV.
TEST_F(OperatorAids, JournalIsWrittenAndItsWindowFollowsIt) {
  runProgram([&] {
    select(2);
    typeTime(MAIN_COMMON_TIME, "0.5");
    ASSERT_EQ(uitest::click(kMain, MAIN_GROUP_COMMAND), 0);
    uitest::triggerMenuItem(kMain, "W_Journal");
    orvexaids::JournalWindow* w = orvexaids::journalWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(w->table()->rowCount(), 2);  // init, then the group command
    EXPECT_EQ(w->table()->item(1, 2)->text(), QStringLiteral("group_command"));
    EXPECT_EQ(w->table()->item(1, 3)->text(), QStringLiteral("2"));
    EXPECT_EQ(w->table()->item(1, 4)->text(), QStringLiteral("0.5"));

    ASSERT_EQ(uitest::click(kMain, MAIN_COMMAND), 0);
    ASSERT_EQ(w->table()->rowCount(), 3);
    EXPECT_EQ(w->table()->item(2, 2)->text(), QStringLiteral("command"));

    const QString csv = QString::fromStdString((scratch_ / "journal.csv").string());
    QString error;
    ASSERT_TRUE(w->saveCsv(csv, &error)) << error.toStdString();
    QFile saved(csv);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QStringList rows =
        QString::fromUtf8(saved.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[3].contains(QStringLiteral(",command,2,0.5,,0,Операция выполнена успешно")))
        << rows[3].toStdString();

    w->table()->selectRow(1);
    w->copyRows();
    const QStringList copied =
        QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(copied.size(), 2);  // heading and the chosen row
    EXPECT_TRUE(copied[1].contains(QStringLiteral("\tgroup_command\t")));

    // Another program (orvexctl) appends to the same journal: the open window
    // shows its entry too, within a few event-loop passes of the change.
    std::ofstream(journalFile(), std::ios::app)
        << R"({"time":"2026-01-01T00:00:00.000+00:00","resource":"VXI0::24::INSTR",)"
        << R"("kind":"manual_command","channels":[9],"state":1,"status":0,"text":"ok"})" << '\n';
    ASSERT_TRUE(uitest::runUntil([&] { return w->table()->rowCount() >= 4; }))
        << w->table()->rowCount() << " rows";
    ASSERT_EQ(w->table()->rowCount(), 4);
    EXPECT_EQ(w->table()->item(3, 2)->text(), QStringLiteral("manual_command"));
    EXPECT_EQ(w->table()->item(3, 3)->text(), QStringLiteral("9"));

    press(w->table(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
  });
  const auto lines = journalLines();
  ASSERT_EQ(lines.size(), 5u);  // init, group command, command, the other's, close at exit
  EXPECT_EQ(lines[1].value("kind").toString(), QStringLiteral("group_command"));
  EXPECT_EQ(lines[3].value("kind").toString(), QStringLiteral("manual_command"));
  EXPECT_EQ(lines[4].value("kind").toString(), QStringLiteral("close"));
}

// The journal's file goes (a folder takes its name): the status line says it
// is not written; once the folder is gone the next command is written and
// the status line says nothing more of it.
TEST_F(OperatorAids, TheStatusLineSaysTheJournalIsNotWrittenUntilItIsAgain) {
  runProgram([&] {
    select(2);
    typeTime(MAIN_COMMON_TIME, "0.5");
    ASSERT_EQ(uitest::click(kMain, MAIN_GROUP_COMMAND), 0);
    ASSERT_NE(orvexaids::statusLine(), nullptr);
    EXPECT_EQ(orvexaids::statusLine()->journalText(), QString());

    fs::remove(journalFile());
    fs::create_directory(journalFile());
    ASSERT_EQ(uitest::click(kMain, MAIN_GROUP_COMMAND), 0);
    const QString said = orvexaids::statusLine()->journalText();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Журнал не пишется: "))) << said.toStdString();
    EXPECT_NE(said.indexOf(QString::fromStdString(journalFile().string())), -1)
        << said.toStdString();

    fs::remove(journalFile());
    ASSERT_EQ(uitest::click(kMain, MAIN_GROUP_COMMAND), 0);
    EXPECT_EQ(orvexaids::statusLine()->journalText(), QString());
  });
  const auto lines = journalLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().value("kind").toString(), QStringLiteral("group_command"));
}

TEST_F(OperatorAids, SettingTurnsTheJournalOff) {
  {
    // As the operator writes it by hand.
    fs::create_directories(scratch_ / "config" / "orvex");
    std::ofstream(scratch_ / "config" / "orvex" / "orvex.ini") << "[journal]\nenabled = false\n";
  }
  // The aids read their settings when installed, so install them once more.
  orvexaids::installOperatorAids();
  runProgram([&] {
    uitest::triggerMenuItem(kMain, "W_Journal");
    ASSERT_NE(orvexaids::journalWindow(), nullptr);
    EXPECT_EQ(orvexaids::journalWindow()->table()->rowCount(), 1);  // this run's init
  });
  EXPECT_TRUE(journalLines().empty());
}

TEST_F(OperatorAids, TooltipsComeFromTheHelpFile) {
  auto topics = helpTopics();
  useExample("three-orvex2-two-mainframes.yaml");
  runProgram([&] {
    uitest::settle();  // the tooltips are put on once the panels are loaded
    const QString timeTip = uitest::controlWidget(kMain, timeCtrl[0])->toolTip();
    EXPECT_FALSE(timeTip.isEmpty());
    // The first sentence only: the field's own "0,001" does not end it, the full stop does.
    EXPECT_EQ(timeTip, QStringLiteral("Время включения канала для команды «Пуск программы», в "
                                      "секундах: от 0,001 до 16777,215 с с дискретностью 0,001 с "
                                      "(1 мс)."));
    for (int id : {stateCtrl[0], stateCtrl[23]}) {
      const QString tip = uitest::controlWidget(kMain, id)->toolTip();
      for (const char* meaning : {"0 — выключен", "1 — включён", "2 — неисправность"})
        EXPECT_TRUE(tip.contains(QString::fromUtf8(meaning))) << tip.toStdString();
    }
    EXPECT_FALSE(uitest::controlWidget(kSelect, SELECT_OK)->toolTip().isEmpty());

    // Each module's row names its resource and interface type.
    auto* list = qobject_cast<QListWidget*>(uitest::controlWidget(kSelect, SELECT_LIST));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(list->item(0)->toolTip().startsWith(QStringLiteral("VXI0::")));
    EXPECT_TRUE(list->item(0)->toolTip().endsWith(QStringLiteral("интерфейс VXI")));
    EXPECT_TRUE(list->item(2)->toolTip().contains(QStringLiteral("GPIB-VXI")))
        << list->item(2)->toolTip().toStdString();
  });
}

// The module opened last time is the one chosen when the list comes up
// again, and it is not opened until the operator says so.
TEST_F(OperatorAids, LastModuleIsPreselectedNotOpened) {
  useExample("three-orvex2-two-mainframes.yaml");
  runProgram([&] {
    auto* list = qobject_cast<QListWidget*>(uitest::controlWidget(kSelect, SELECT_LIST));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(uitest::chooseListItem(kSelect, SELECT_LIST, 2), 0);
    ASSERT_EQ(uitest::click(kSelect, SELECT_OK), 0);
    EXPECT_EQ(intValue(kMain, MAIN_MODULE_LED), 1);
    const QString remembered = orvexaids::PanelSettings().lastModule();
    EXPECT_TRUE(remembered.startsWith(QStringLiteral("GPIB-VXI"))) << remembered.toStdString();

    // The list filled again, as the next run fills it: the remembered row is
    // the chosen one, and nothing more is opened.
    const size_t journaled = journalLines().size();
    uitest::triggerMenuItem(kMain, "W_Selekt");
    EXPECT_EQ(journalLines().size(), journaled);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_NE(list->item(2)->toolTip().indexOf(remembered), -1);
  });
}

// Qt's own texts speak Russian, so the standard buttons and context menus do.
TEST_F(OperatorAids, QtsOwnTextsAreRussian) {
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
  EXPECT_EQ(QCoreApplication::translate("QWidgetTextControl", "&Copy"),
            QStringLiteral("&Копировать"));
}

// The manual opens fully on the main panel's screen, even where it was last
// left off-screen, and its size and place are remembered when it closes.
TEST_F(OperatorAids, ManualViewerOpensOnTheMainScreenAndIsRemembered) {
  {
    QWidget probe;  // a geometry far to the right of every screen
    probe.setGeometry(5000, 4000, 640, 480);
    orvexaids::PanelSettings().setViewerGeometry(probe.saveGeometry());
  }
  orvexaids::installOperatorAids();  // reads the settings written above
  runProgram([&] {
    uitest::triggerMenuItem(kMain, "W_HELP1");
    QWidget* viewer = orvexui::Runtime::instance()->htmlViewer;
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->isVisible());
    const QRect screen = window(kMain)->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(viewer->frameGeometry())) << viewer->frameGeometry().x();
    EXPECT_EQ(viewer->size(), QSize(640, 480));
    viewer->move(screen.topLeft() + QPoint(30, 40));
    viewer->close();
  });
  QWidget restored;
  ASSERT_TRUE(restored.restoreGeometry(orvexaids::PanelSettings().viewerGeometry()));
  EXPECT_EQ(restored.size(), QSize(640, 480));
}

// The main panel comes up where it was left, and where it is once moved is
// remembered; a place partly off every screen is not used.
TEST_F(OperatorAids, MainPanelPlaceIsRememberedButNeverOffTheScreen) {
  orvexaids::PanelSettings().setMainPanelPlace(QPoint(5000, 40));
  orvexaids::installOperatorAids();  // reads the settings written above
  runProgram([&] {
    QCoreApplication::processEvents();
    // The panel may be larger than the test's screen: its frame starts on
    // the screen, and goes off it only where it cannot fit.
    const QRect screen = window(kMain)->screen()->availableGeometry();
    const QRect frame = window(kMain)->frameGeometry();
    EXPECT_TRUE(screen.contains(frame.topLeft())) << frame.x() << "," << frame.y();
    EXPECT_TRUE(frame.right() <= screen.right() || frame.left() == screen.left()) << frame.x();
    window(kMain)->move(0, 40);
    // Written once the place has settled.
    const std::optional<QPoint> expected(window(kMain)->geometry().topLeft());
    uitest::runUntil([&] { return orvexaids::PanelSettings().mainPanelPlace() == expected; },
                     3000);
    EXPECT_EQ(orvexaids::PanelSettings().mainPanelPlace(), expected);
  });
}

// Remembered last time: that is where it comes up.
TEST_F(OperatorAids, MainPanelComesUpWhereItWasLeft) {
  orvexaids::PanelSettings().setMainPanelPlace(QPoint(37, 41));
  orvexaids::installOperatorAids();
  runProgram([&] { EXPECT_EQ(window(kMain)->geometry().topLeft(), QPoint(37, 41)); });
}

}  // namespace
