// The uic floor: the program's own three Designer forms compiled into code by
// Qt's uic, which is the fastest way Qt offers to build them. The main panel
// is shown, the selection and About panels are built hidden as its child
// windows, and the 100 ms timer rewrites the 24 state indicators with the
// state the idle panel shows (every channel off), as the program's polling
// does. It runs until it is ended from outside: the start-up runs end it at
// its first paint (the first-paint probe), the idle runs when their time is up.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "ui_about.h"
#include "ui_main.h"
#include "ui_select.h"

namespace {

constexpr int kPollIntervalMs = 100;

}  // namespace

int main(int argc, char** argv) {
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
  return app.exec();
}
