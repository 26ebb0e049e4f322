// The harness: the real WinMain, run-time, driver and simulated system, but
// without the operator aids that app/main.cpp adds (VISA choice, status line,
// keyboard, tooltips, translations, settings, journal). It is not the program
// users run, so no figure of the program is taken from it:
//   (no option)  runs as the program runs until it is ended from outside (the
//                first-paint probe ends it): a breakdown of the start-up;
//   --locate     with the operator aids installed, as the program has them,
//                prints the main panel's size and the centres of the two
//                controls the idle runs click on the real program (channel
//                1's selection box and the manual command button), in the
//                window's own coordinates, then quits:
//                  WIDTH HEIGHT CHANNEL1_X CHANNEL1_Y COMMAND_X COMMAND_Y
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "app/operator_aids.h"
#include "app/orvex.h"
#include "tests/support/runtime_testing.h"
#include "ui/runtime/panel_runtime.h"

namespace {

// WinMain loads the main panel first; the run-time numbers handles from 1.
constexpr int kMainPanel = 1;

void printPlaces() {
  QWidget* box = uitest::controlWidget(kMainPanel, selCtrl[0]);
  QWidget* button = uitest::controlWidget(kMainPanel, MAIN_MANUAL_COMMAND);
  if (box == nullptr || button == nullptr) {
    std::printf("0 0 0 0 0 0\n");
    return;
  }
  QWidget* window = box->window();
  const QPoint a = box->mapTo(window, box->rect().center());
  const QPoint b = button->mapTo(window, button->rect().center());
  std::printf("%d %d %d %d %d %d\n", window->width(), window->height(), a.x(), a.y(), b.x(),
              b.y());
}

}  // namespace

int main(int argc, char** argv) {
  const bool locate = argc > 1 && std::strcmp(argv[1], "--locate") == 0;
  if (argc > 1 && !locate) {
    std::fprintf(stderr, "usage: orvex_bench_program [--locate]\n");
    return 2;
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
  if (locate) {
    orvexaids::installOperatorAids();
    uitest::setStartHook([] {
      printPlaces();
      QuitUserInterface(0);
    });
  }
  char commandLine[] = "";
  const int result = WinMain(&instance, nullptr, commandLine, 1);
  CloseCVIRTE();
  return popups != 0 ? 3 : result;
}
