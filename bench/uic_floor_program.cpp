// The uic floor: the program's own three Designer forms compiled into code by
// Qt's uic, which is the fastest way Qt offers to build them.
//   --startup        the main panel shown, the selection and About panels
//                    built hidden as its child windows, the 100 ms timer
//                    running; leaves the event loop after the first paint;
//   --idle SECONDS   the same, the timer rewriting the 24 state indicators
//                    with the state the idle panel shows (every channel
//                    off); after a second, prints the CPU seconds (user +
//                    system) the next SECONDS cost.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/cpu_seconds.h"
#include "bench/first_paint.h"
#include "ui_about.h"
#include "ui_main.h"
#include "ui_select.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: orvex_bench_uic_floor --startup | --idle SECONDS\n");
  return 2;
}

constexpr int kPollIntervalMs = 100;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  int idleSeconds = 0;
  if (std::strcmp(argv[1], "--idle") == 0) {
    if (argc < 3 || (idleSeconds = std::atoi(argv[2])) <= 0) return usage();
  } else if (std::strcmp(argv[1], "--startup") != 0) {
    return usage();
  }
  QApplication app(argc, argv);
  QMainWindow mainWindow;
  Ui_MainPanel mainForm;
  mainForm.setupUi(&mainWindow);
  QWidget selectWindow(&mainWindow, Qt::Window);
  Ui_SelectPanel selectForm;
  selectForm.setupUi(&selectWindow);
  QWidget aboutWindow(&mainWindow, Qt::Window);
  Ui_AboutPanel aboutForm;
  aboutForm.setupUi(&aboutWindow);
  mainWindow.show();

  std::vector<QLabel*> indicators;
  for (QLabel* label : mainWindow.findChildren<QLabel*>())
    if (label->property("indicator").toString() == QLatin1String("state")) indicators.push_back(label);
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&indicators] {
    for (QLabel* label : indicators) label->setText(QString::number(0));
  });
  timer.start(kPollIntervalMs);

  if (idleSeconds > 0)
    orvexbench::printIdleCpuAfterSettling(idleSeconds);
  else
    orvexbench::leaveAfterFirstPaint([] { QCoreApplication::exit(0); });
  return app.exec();
}
