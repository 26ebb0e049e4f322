// Saves a picture of a panel as the operator sees it, with every channel row
// filled in: panel_snapshot <resource ID> <output.png>. Run under xvfb-run.
#include <QApplication>
#include <QWindow>
#include <QPixmap>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "app/orvex.h"
#include "ui/runtime/panel_runtime.h"
#include "tests/support/runtime_testing.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: panel_snapshot <resource ID> <output.png>\n");
    return 2;
  }
  if (!InitCVIRTEEx(nullptr, argv, nullptr)) return 1;
  const int resource = std::atoi(argv[1]);
  const int panel = LoadPanel(0, "orvex.uir", resource);
  if (panel < 0) return 1;
  if (resource == PANEL_MAIN) {
    // A few channels selected, timed and in each state, as after some work.
    for (int i = 0; i < kChannels; ++i) {
      SetCtrlVal(panel, selCtrl[i], i % 5 == 0 ? 1 : 0);
      SetCtrlVal(panel, timeCtrl[i], i == kChannels - 1 ? 16777.215 : 0.5 * (i + 1));
      SetCtrlVal(panel, stateCtrl[i], i % 7 == 3 ? 2 : (i % 3 == 0 ? 1 : 0));
    }
    SetCtrlVal(panel, MAIN_MODULE_LED, 1);
    SetCtrlVal(panel, MAIN_SLOT, 5);
    SetCtrlVal(panel, MAIN_MAINFRAME_LA, 0);
    SetCtrlVal(panel, MAIN_INTF_NUM, 0);
  }
  if (resource == PANEL_SELECT) {
    char line[64];
    std::snprintf(line, sizeof line, "%8i%13i%13i%13i%11X", 0, 0, 5, 24, 0x107);
    InsertListItem(panel, SELECT_LIST, -1, line, 0);
    std::snprintf(line, sizeof line, "%8i%13i%13i%13i%11X", 0, 0, 12, 255, 0x107);
    InsertListItem(panel, SELECT_LIST, -1, line, 1);
  }
  DisplayPanel(panel);
  QWidget* window = nullptr;
  uitest::runUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed()) window = w;
    return window != nullptr;
  });
  uitest::settle();  // laid out and painted once
  if (!window || !window->grab().save(QString::fromLocal8Bit(argv[2]))) return 1;
  std::printf("%dx%d\n", window->width(), window->height());
  CloseCVIRTE();
  return 0;
}
