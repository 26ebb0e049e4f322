// Setups on the whole program: saved from the Файл menu and opened back to the
// same values with nothing sent to the module; a damaged file refused in one
// message that names it, its line and the reason, the panel left as it was;
// the last five in the menu; and orvexctl program --setup giving the module
// exactly what the panel's Пуск программы gives it, as the simulator's trace
// records both.
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <memory>

#include "app/operator_aids.h"
#include "app/orvex.h"
#include "app/setup_aid.h"
#include "app/setup_file.h"
#include "menu_actions.h"
#include "program_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "ui/runtime/panel_runtime.h"

namespace {

double fieldValue(int control) {
  auto* field = qobject_cast<QDoubleSpinBox*>(uitest::controlWidget(kMain, control));
  return field ? field->value() : -1;
}

class Setups : public ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.made());
    ProgramTest::SetUp();
    orvexaids::installOperatorAids();
  }
  QString file(const char* name) const { return QString::fromStdString(scratch_.file(name)); }

  // What the panel holds that a setup keeps, as text.
  std::string panelSettings() {
    std::string s;
    for (int i = 0; i < kChannels; ++i)
      s += std::to_string(intValue(kMain, selCtrl[i])) + ":" +
           orvexsetup::setupTimeText(fieldValue(timeCtrl[i])) + " ";
    return s + "common " + orvexsetup::setupTimeText(fieldValue(MAIN_COMMON_TIME)) + " switch " +
           std::to_string(intValue(kMain, MAIN_MANUAL_SWITCH));
  }

  testsupport::ScratchDir scratch_;
};

TEST_F(Setups, ASavedSetupOpensBackExactlyAndSendsNothing) {
  const QString path = file("bench.setup.json");
  runProgram([&] {
    select(2);
    select(7);
    typeTime(timeCtrl[1], "2.345");
    ASSERT_EQ(uitest::typeValue(kMain, timeCtrl[6], "16777.215"), 0);  // beyond a float's 1e-4
    ASSERT_EQ(fieldValue(timeCtrl[6]), 16777.215);
    typeTime(timeCtrl[23], "0.001");
    typeTime(MAIN_COMMON_TIME, "0.125");
    ASSERT_EQ(uitest::chooseSwitchPosition(kMain, MAIN_MANUAL_SWITCH, 0), 0);  // ВКЛ
    const std::string saved = panelSettings();
    auto answered = answerFileDialog(path);
    clickMenuItem(QStringLiteral("Файл"), QStringLiteral("Сохранить настройку…"));
    ASSERT_TRUE(*answered);
    ASSERT_TRUE(QFile::exists(path));

    // The panel changes; the setup, opened again from the menu's list, puts
    // back every value and sends the module nothing.
    ASSERT_EQ(uitest::click(kMain, MAIN_SELECT_NONE), 0);
    typeTime(timeCtrl[1], "1");
    typeTime(timeCtrl[6], "3");
    typeTime(MAIN_COMMON_TIME, "4");
    ASSERT_EQ(uitest::chooseSwitchPosition(kMain, MAIN_MANUAL_SWITCH, 1), 0);
    ASSERT_NE(panelSettings(), saved);
    const auto sent = commands();
    clickMenuItem(QStringLiteral("Файл"), QStringLiteral("1 bench.setup.json"));
    EXPECT_EQ(panelSettings(), saved);
    EXPECT_EQ(fieldValue(timeCtrl[1]), 2.345);  // the very value, not a near one
    EXPECT_EQ(fieldValue(timeCtrl[6]), 16777.215);
    EXPECT_EQ(commands(), sent);
  });
  EXPECT_TRUE(popupsBesidesExit().empty());
}

TEST_F(Setups, ARefusedSetupIsNamedInOneMessageAndThePanelKeepsItsValues) {
  const QString damaged = file("damaged.setup.json");
  {
    std::string text = orvexsetup::setupText(orvexsetup::PanelSetup{});
    text.replace(text.find("\"time\": \"0.000\""), 15, "\"time\": \"abc\"");  // channel 1, line 5
    std::ofstream(damaged.toStdString()) << text;
  }
  runProgram([&] {
    select(5);
    typeTime(timeCtrl[4], "7.5");
    const std::string before = panelSettings();
    clearPopups();
    auto answered = answerFileDialog(damaged);
    clickMenuItem(QStringLiteral("Файл"), QStringLiteral("Открыть настройку…"));
    ASSERT_TRUE(*answered);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Настройка панели");
    EXPECT_EQ(popups[0].text, "Настройка не открыта: " + damaged.toStdString() +
                                  ", строка 5: время «abc» — не от 0.001 до 16777.215 с");
    EXPECT_EQ(panelSettings(), before);
    // A refused file is not listed among the setups opened last.
    EXPECT_TRUE(orvexaids::recentSetups().empty());
  });
}

TEST_F(Setups, TheMenuListsTheFiveSetupsUsedLast) {
  runProgram([&] {
    for (const char* name : {"a.setup.json", "b.setup.json", "c.setup.json", "d.setup.json",
                             "e.setup.json", "f.setup.json", "b.setup.json"})
      ASSERT_TRUE(orvexaids::saveSetup(file(name).toStdString()));
    QStringList listed;
    for (QAction* a : menuTitled(QStringLiteral("Файл"))->actions())
      if (a->text().contains(QLatin1String(".setup.json"))) listed << a->text();
    EXPECT_EQ(listed, QStringList({QStringLiteral("&1 b.setup.json"), QStringLiteral("&2 f.setup.json"),
                                   QStringLiteral("&3 e.setup.json"), QStringLiteral("&4 d.setup.json"),
                                   QStringLiteral("&5 c.setup.json")}));
  });
}

// The register accesses of a trace from its first write on, without the
// process, the sequence number and the session handle.
std::vector<std::string> registerAccesses(const std::string& trace) {
  std::vector<std::string> calls;
  const QRegularExpression access(QStringLiteral(R"(^\d+:\d+ (vi(?:MoveIn|In|Out)\d+)\(0x[0-9A-F]+, (.*)$)"));
  bool writing = false;
  for (const QString& line : QString::fromStdString(trace).split(QLatin1Char('\n'))) {
    const auto m = access.match(line);
    if (!m.hasMatch()) continue;
    if (m.captured(1).startsWith(QLatin1String("viOut"))) writing = true;
    if (writing) calls.push_back((m.captured(1) + QLatin1Char(' ') + m.captured(2)).toStdString());
  }
  return calls;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class SetupStart : public Setups {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.made());
    setenv("ORVEX_SIM_TRACE", scratch_.file("panel.trace").c_str(), 1);
    Setups::SetUp();
  }
  void TearDown() override {
    unsetenv("ORVEX_SIM_TRACE");
    Setups::TearDown();
  }
};

TEST_F(SetupStart, OrvexctlProgramSetupSendsWhatThePanelsStartSends) {
  const std::string setup = ORVEX_EXAMPLES_DIR "/staggered-pulses.setup.json";
  std::string panelPart;
  runProgram([&] {
    auto answered = answerFileDialog(QString::fromStdString(setup));
    clickMenuItem(QStringLiteral("Файл"), QStringLiteral("Открыть настройку…"));
    ASSERT_TRUE(*answered);
    const size_t before = fileText(scratch_.file("panel.trace")).size();
    ASSERT_EQ(uitest::click(kMain, MAIN_PROG_START), 0);
    panelPart = fileText(scratch_.file("panel.trace")).substr(before);
  });
  ASSERT_TRUE(popupsBesidesExit().empty());

  setenv("ORVEX_SIM_TRACE", scratch_.file("orvexctl.trace").c_str(), 1);
  const ChildResult r =
      runChild({ORVEXCTL, "--visa=sim", "--no-journal", "program", "--setup", setup});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto panel = registerAccesses(panelPart);
  const auto script = registerAccesses(fileText(scratch_.file("orvexctl.trace")));
  // Six ticked channels: each its time (four accesses) and a check, then the start.
  ASSERT_GE(panel.size(), 6u * 5u);
  // orvexctl then reads the states back, to name a channel at fault: reads only.
  ASSERT_GE(script.size(), panel.size());
  EXPECT_EQ(std::vector<std::string>(script.begin(), script.begin() + static_cast<long>(panel.size())),
            panel);
  for (size_t i = panel.size(); i < script.size(); ++i)
    EXPECT_TRUE(script[i].rfind("viIn16 ", 0) == 0 || script[i].rfind("viMoveIn16 ", 0) == 0)
        << script[i];
}

}  // namespace
