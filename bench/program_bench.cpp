// The whole program for the start-up, idle and memory figures: the real
// WinMain, run-time, driver and simulated system, started as the program
// starts. Only the moment it stops differs:
//   --startup       quits as soon as the event loop runs;
//   --idle SECONDS  opens the polling gate with one manual command on channel
//                   1, waits a second, then lets the 100 ms timer poll for
//                   SECONDS and prints the CPU seconds (user + system) those
//                   SECONDS cost;
//   --probe         prints the main panel's width, height and widget count
//                   (what the floor program copies), then quits.
#include <sys/resource.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/orvex.h"
#include "ui/panel_runtime.h"
#include "tests/support/runtime_testing.h"

namespace {

// WinMain loads the main panel first; the run-time numbers handles from 1.
constexpr int kMainPanel = 1;
// Start-up work still in flight is left out of the idle window.
constexpr int kSettleMs = 1000;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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
      QTimer::singleShot(kSettleMs, [idleSeconds] {
        const double idleStart = cpuSeconds();
        QTimer::singleShot(idleSeconds * 1000, [idleStart] {
          std::printf("%.4f\n", cpuSeconds() - idleStart);
          QuitUserInterface(0);
        });
      });
    });
  } else if (std::strcmp(mode, "--probe") == 0) {
    uitest::setStartHook([] {
      printMainPanel();
      QuitUserInterface(0);
    });
  } else {
    uitest::setStartHook([] { QuitUserInterface(0); });
  }

  char commandLine[] = "";
  const int result = WinMain(&instance, nullptr, commandLine, 1);
  CloseCVIRTE();
  return popups != 0 ? 3 : result;
}
