// The whole program for the start-up, idle and memory figures: the real
// WinMain, run-time, driver and simulated system, started as the program
// starts. Only the moment it stops differs:
//   --startup       leaves once the main panel has been painted;
//   --idle SECONDS  opens the polling gate with one manual command on channel
//                   1, waits a second, then lets the 100 ms timer poll for
//                   SECONDS and prints the CPU seconds (user + system) those
//                   SECONDS cost;
//   --probe         prints the main panel's width, height and widget count
//                   (what the floor program copies), then quits.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/orvex.h"
#include "bench/cpu_seconds.h"
#include "bench/first_paint.h"
#include "ui/runtime/panel_runtime.h"
#include "tests/support/runtime_testing.h"

namespace {

// WinMain loads the main panel first; the run-time numbers handles from 1.
constexpr int kMainPanel = 1;

int usage() {
  std::fprintf(stderr, "usage: orvex_bench_program --startup | --idle SECONDS | --probe\n");
  return 2;
}

void printMainPanel() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->parentWidget() != nullptr) continue;
    std::printf("%d %d %lld\n", w->width(), w->height(),
                static_cast<long long>(w->findChildren<QWidget*>().size()));
    return;
  }
  std::printf("0 0 0\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const char* mode = argv[1];
  int idleSeconds = 0;
  if (std::strcmp(mode, "--idle") == 0) {
    if (argc < 3 || (idleSeconds = std::atoi(argv[2])) <= 0) return usage();
  } else if (std::strcmp(mode, "--startup") != 0 && std::strcmp(mode, "--probe") != 0) {
    return usage();
  }

  static int instance;
  if (InitCVIRTEEx(&instance, argv, nullptr) == 0) return -1;
  // Nobody is there to answer a pop-up; a pop-up in a bench run is a failure.
  static int popups = 0;
  uitest::setPopupResponder([](const uitest::PopupRequest& request) {
    std::fprintf(stderr, "pop-up: %s: %s\n", request.title.c_str(), request.text.c_str());
    popups++;
    QuitUserInterface(0);
    return 1;
  });

  if (idleSeconds > 0) {
    uitest::setStartHook([idleSeconds] {
      // Channel 1 ticked, manual command: the gate opens and polling starts.
      if (uitest::click(kMainPanel, selCtrl[0]) != 0 ||
          uitest::click(kMainPanel, MAIN_MANUAL_COMMAND) != 0) {
        std::fprintf(stderr, "cannot give the first command\n");
        popups++;
        QuitUserInterface(0);
        return;
      }
      // The window opens a second later, once the panel has been drawn and
      // the command has been answered.
      orvexbench::printIdleCpuAfterSettling(idleSeconds, [] { QuitUserInterface(0); });
    });
  } else if (std::strcmp(mode, "--probe") == 0) {
    uitest::setStartHook([] {
      printMainPanel();
      QuitUserInterface(0);
    });
  } else {
    orvexbench::leaveAfterFirstPaint([] { QuitUserInterface(0); });
  }

  char commandLine[] = "";
  const int result = WinMain(&instance, nullptr, commandLine, 1);
  CloseCVIRTE();
  return popups != 0 ? 3 : result;
}
