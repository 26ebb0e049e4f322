// Takes the README's pictures from the real program: the application module,
// run-time, driver and simulator, shown on an X display (Xvfb in
// scripts/screenshots). Usage:
//   orvex_screenshot_tour main|select|error|journal|timeline|setup OUT.png
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/operator_aids.h"
#include "app/orvex.h"
#include "app/setup_aid.h"
#include "app/timeline_aid.h"
#include "sim/sim_control.h"
#include "tests/support/one_orvex_system.h"
#include "ui/aids/channel_timeline.h"
#include "ui/aids/timeline_feed.h"
#include "ui/runtime/panel_runtime.h"
#include "tests/support/runtime_testing.h"
#include "visa/visa_binding.h"

namespace {

constexpr int kMain = 1;  // WinMain loads the main panel first

// Set once by main. The picture goes to this path, and the temporary system file and state folder
// take their names from it.
std::string outPath;
// Becomes the exit status: it stays false when a tour ends without a picture, and main then
// returns 1.
bool saved = false;

// The visible top-level window whose title contains `part`.
QWidget* windowTitled(const QString& part) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle().contains(part)) return w;
  return nullptr;
}

// The largest visible top-level window: the main panel.
QWidget* mainWindow() {
  // Sizes are compared by area, and the first window wins a tie. With no visible window the result
  // is null, which callers have to expect.
  QWidget* best = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && (!best || w->width() * w->height() > best->width() * best->height()))
      best = w;
  return best;
}

void save(QWidget* w) {
  // A missing window is reported and leaves saved false, so tours can pass a lookup result
  // straight in.
  if (w == nullptr) {
    std::fprintf(stderr, "screenshot tour: window not found\n");
    return;
  }
  saved = w->grab().save(QString::fromStdString(outPath), "PNG");
}

// Ends the user interface loop so that WinMain can return to main. A tour has to get here on its
// early exits too, or the program would go on running.
void quit() {
  QuitUserInterface(0);
}

void tourMain() {
  // Channel numbers count from 1 and the control arrays from 0, hence the subtraction.
  for (int channel : {3, 5, 11, 12, 20}) uitest::click(kMain, selCtrl[channel - 1]);
  uitest::typeValue(kMain, MAIN_COMMON_TIME, "5");
  uitest::click(kMain, MAIN_GROUP_COMMAND);
  // Until the states read after the command show the channels on.
  uitest::runUntil([] {
    // Index 2 is channel 3, one of those just started. The 5 s pulse leaves time to take the
    // picture while it is still on.
    int on = 0;
    return GetCtrlVal(kMain, stateCtrl[2], &on) == 0 && on == 1;
  });
  uitest::settle();
  save(mainWindow());
  quit();
}

void tourJournal() {
  for (int channel : {2, 7}) uitest::click(kMain, selCtrl[channel - 1]);
  uitest::typeValue(kMain, MAIN_COMMON_TIME, "2.5");
  uitest::click(kMain, MAIN_COMMAND);
  uitest::click(kMain, MAIN_GROUP_COMMAND);
  uitest::click(kMain, MAIN_MANUAL_GROUP);
  uitest::triggerMenuItem(kMain, "W_Journal");
  // The picture is taken only once the journal window can be found by its title.
  uitest::runUntil([] { return windowTitled("Журнал команд") != nullptr; });
  uitest::settle();
  save(windowTitled("Журнал команд"));
  quit();
}

// A programmed start of four channels and a manual "on", then the timeline
// zoomed to the last quarter minute with one run measured.
void tourTimeline() {
  // The two arrays are read in pairs: channel 2 gets 1.5 s, 5 gets 2.5 s, 9 gets 1 s and 14 gets 3
  // s.
  const char* times[] = {"1.5", "2.5", "1", "3"};
  const int channels[] = {2, 5, 9, 14};
  for (int i = 0; i < 4; ++i) {
    uitest::click(kMain, selCtrl[channels[i] - 1]);
    uitest::typeValue(kMain, timeCtrl[channels[i] - 1], times[i]);
  }
  const orvexaids::TimelineModel& model = orvexaids::timelineFeed()->model();
  // A finished pulse leaves at least three runs, off, on and off again. Testing for the last Off
  // alone would already pass before the start.
  auto seenOnAndOff = [&model](int channel) {
    const auto& runs = model.observed(channel);
    return runs.size() >= 3 && runs.back().state == orvexaids::LaneState::Off;
  };
  uitest::click(kMain, MAIN_PROG_START);
  uitest::runUntil([&] { return seenOnAndOff(9); }, 5000);  // the 1 s pulse over
  // The manual command acts on the lowest selected channel, so with the earlier boxes still ticked
  // it would go to channel 2 and not to 21, which is index 20.
  uitest::click(kMain, MAIN_SELECT_NONE);
  uitest::click(kMain, selCtrl[20]);
  uitest::chooseSwitchPosition(kMain, MAIN_MANUAL_SWITCH, 0);
  uitest::click(kMain, MAIN_MANUAL_COMMAND);
  uitest::runUntil([&] { return seenOnAndOff(14); }, 5000);  // the 3 s pulse over
  uitest::runUntil([&] {  // and channel 21 on for a while
    const auto& runs = model.observed(21);
    return !runs.empty() && runs.back().lastRead - runs.back().firstRead > 1;
  }, 5000);
  uitest::triggerMenuItem(kMain, "W_Timeline");
  orvexaids::ChannelTimelineWindow* w = orvexaids::timelineWindow();
  if (w == nullptr) return quit();
  w->resize(980, 700);
  // The zoom keys and the mouse positions below depend on the view's width, so the new size must
  // have taken effect first.
  uitest::runUntil([w] { return w->isVisible() && w->view()->width() > 800; });
  for (int i = 0; i < 6; ++i) QTest::keyClick(w->view(), Qt::Key_Plus);
  // Paused before any position is worked out: in a view that still moved, the run could shift away
  // from the point to be clicked.
  QTest::mouseClick(w->pauseButton(), Qt::LeftButton);
  const auto& runs = orvexaids::timelineFeed()->model().observed(5);
  for (const auto& r : runs)
    if (r.state == orvexaids::LaneState::On) {
      // The point lies halfway through the run in time and 3 pixels above the bottom of the lane.
      const QPoint at(w->view()->xAtTime((r.firstRead + r.end) / 2),
                      w->view()->laneRect(5).bottom() - 3);
      QTest::mouseMove(w->view(), at);
      QTest::mouseClick(w->view(), Qt::LeftButton, {}, at);
    }
  uitest::settle();
  save(w);
  quit();
}

// Файл with the setups used last.
void tourSetup() {
  // The same folder that main creates before the start. The setup saved last heads the menu, so
  // the order of the names decides the order in the picture.
  const std::string folder = outPath + ".state";
  for (const char* name : {"/daily-bench.setup.json", "/staggered-pulses.setup.json",
                           "/all-channels-2s.setup.json"})
    orvexaids::saveSetup(folder + name);
  auto* main = qobject_cast<QMainWindow*>(mainWindow());
  if (main == nullptr) return quit();
  QMenu* file = nullptr;
  for (QAction* a : main->menuBar()->actions())
    if (a->menu() && a->text().contains(QStringLiteral("Файл"))) file = a->menu();
  if (file == nullptr) return quit();
  // A real click on the title opens the menu as a user would see it, at its place below the bar.
  QTest::mouseClick(main->menuBar(), Qt::LeftButton, {},
                    main->menuBar()->actionGeometry(file->menuAction()).center());
  uitest::runUntil([file] { return file->isVisible(); });
  uitest::settle();
  // The picture covers window and menu together but is cut to 520 by 300 pixels from the top left
  // corner; a smaller area keeps its own size.
  const QRect area = main->frameGeometry().united(file->geometry());
  const QRect shot(area.topLeft(), QSize(std::min(area.width(), 520), std::min(area.height(), 300)));
  // An open menu is a window of its own, so grabbing the main window would leave it out; the
  // screen is grabbed instead.
  saved = QGuiApplication::primaryScreen()
              ->grabWindow(0, shot.x(), shot.y(), shot.width(), shot.height())
              .save(QString::fromStdString(outPath), "PNG");
  file->close();
  quit();
}

void tourSelect() {
  uitest::runUntil([] { return windowTitled("Выбор") != nullptr; });
  uitest::settle();
  save(windowTitled("Выбор"));
  quit();
}

void tourError() {
  // The state read of this module times out: the next tick reports it.
  uitest::click(kMain, selCtrl[0]);
  uitest::chooseSwitchPosition(kMain, MAIN_MANUAL_SWITCH, 0);
  // Started before the click at the end: if the modal report opens during that click, the click
  // does not return until the box is closed, and only a timer that is already running can reach
  // it.
  QTimer::singleShot(600, [] {
    QWidget* box = QApplication::activeModalWidget();
    // Saved before the box is closed; with no box open, save reports the missing window.
    save(box);
    // Later reports (the next ticks) are answered at once.
    uitest::setPopupResponder([](const uitest::PopupRequest&) { return 1; });
    if (box) box->close();
    quit();
  });
  uitest::click(kMain, MAIN_MANUAL_COMMAND);
}

// More than one module makes the program show its selection panel. The first and the last share
// logical address 24 and interface number 0, and differ by interface type.
const char* kThreeModules =
    "interfaces:\n"
    "  - type: VXI\n"
    "    number: 0\n"
    "    mainframes:\n"
    "      - la: 0\n"
    "        devices:\n"
    "          - {la: 0, slot: 0, kind: controller}\n"
    "          - {la: 24, slot: 5, kind: orvex2}\n"
    "          - {la: 32, slot: 6, kind: orvex2}\n"
    "  - type: GPIB-VXI\n"
    "    number: 0\n"
    "    mainframes:\n"
    "      - la: 0\n"
    "        devices:\n"
    "          - {la: 0, slot: 0, kind: controller}\n"
    "          - {la: 24, slot: 2, kind: orvex2}\n";

// The fault is limited to reads, so writes to the module are not affected by it. The leading
// spaces place the entry inside the YAML text and must be kept.
const std::string kFailingStateRead = oneOrvexSystem(
    "            faults:\n"
    "              - {on: register, error: timeout, offset: 0x1A, access: read}\n");

void useSystem(const std::string& yaml) {
  const std::string path = outPath + ".system.yaml";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // variable points to it.
  std::ofstream(path) << yaml;
  setenv("ORVEX_SIM_SYSTEM", path.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s main|select|error|journal|timeline|setup OUT.png\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  outPath = argv[2];
  // A system inherited from the caller's environment would change the picture, so it is dropped
  // before a mode sets its own.
  unsetenv("ORVEX_SIM_SYSTEM");
  if (mode == "select") useSystem(kThreeModules);
  if (mode == "error") useSystem(kFailingStateRead);
  // The timeline pictures what this tour does alone on its module.
  if (mode == "timeline") setenv("ORVEX_SIM_PRIVATE", "1", 1);
  // The journal and the settings of the tour stay beside its picture.
  const std::string state = outPath + ".state";
  std::filesystem::create_directories(state);
  // These variables are set before the run-time and the operator aids start, so that both find the
  // tour's folder from the beginning.
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  setenv("XDG_CONFIG_HOME", state.c_str(), 1);
  setenv("XDG_DATA_HOME", state.c_str(), 1);
  if (InitCVIRTEEx(nullptr, nullptr, nullptr) == 0) return 1;
  orvexaids::installOperatorAids();
  VisasimControl sim{};
  if (visasimControlOpen(visaBindingDefaultLibrary(), &sim) != 0) return 1;
  // The tour is only registered here; it runs once WinMain has started the program.
  if (mode == "main")
    uitest::setStartHook(tourMain);
  else if (mode == "select")
    uitest::setStartHook(tourSelect);
  else if (mode == "error")
    uitest::setStartHook(tourError);
  else if (mode == "journal")
    uitest::setStartHook(tourJournal);
  else if (mode == "timeline")
    uitest::setStartHook(tourTimeline);
  else if (mode == "setup")
    uitest::setStartHook(tourSetup);
  else
    return 2;
  // WinMain takes a writable string, so an array is passed and not a literal.
  char commandLine[] = "";
  WinMain(nullptr, nullptr, commandLine, 1);
  // Done after WinMain has returned, when the program no longer needs these files. In modes
  // without a system file the removal simply finds nothing.
  std::remove((outPath + ".system.yaml").c_str());
  std::filesystem::remove_all(state);
  CloseCVIRTE();
  return saved ? 0 : 1;
}
