// One polling tick: teimer through the real driver, simulated module and
// run-time (offscreen), repaint included, against the floor of 24 plain
// QLabel writes and their repaint. The program runs as it does for the
// operator; the benchmarks run from inside its event loop once the first
// command has opened the polling gate.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QWidget>
#include <cstdio>
#include <vector>

#include "app/orvex.h"
#include "ui/runtime/panel_runtime.h"
#include "ui/runtime/runtime.h"
#include "tests/support/runtime_testing.h"

namespace {

constexpr int kMainPanel = 1;
constexpr int kTimerControl = 130;

void BM_TeimerTick(benchmark::State& state) {
  for (auto _ : state) {
    if (teimer(kMainPanel, kTimerControl, EVENT_TIMER_TICK, nullptr, 0, 0) != 0) {
      state.SkipWithError("the tick failed");
      break;
    }
    QCoreApplication::processEvents();
  }
}

void BM_FloorLabelWrites(benchmark::State& state) {
  QWidget window;
  auto* grid = new QGridLayout(&window);
  std::vector<QLabel*> labels;
  for (int i = 0; i < kChannels; i++) {
    labels.push_back(new QLabel(QStringLiteral("0"), &window));
    grid->addWidget(labels.back(), i / 12, i % 12);
  }
  window.show();
  QCoreApplication::processEvents();
  const unsigned short shown[kChannels] = {};  // every channel off, as on the idle panel
  for (auto _ : state) {
    for (int i = 0; i < kChannels; i++) labels[i]->setText(QString::number(shown[i]));
    QCoreApplication::processEvents();
  }
}

BENCHMARK(BM_TeimerTick);
BENCHMARK(BM_FloorLabelWrites);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  static int instance;
  if (InitCVIRTEEx(&instance, argv, nullptr) == 0) return 1;
  int failed = 0;
  uitest::setPopupResponder([&failed](const uitest::PopupRequest& request) {
    std::fprintf(stderr, "pop-up: %s: %s\n", request.title.c_str(), request.text.c_str());
    failed = 1;
    return 1;
  });
  uitest::setStartHook([&failed] {
    // The panel's own timer would add ticks of its own to the measurement.
    if (orvexui::Panel* panel = orvexui::Runtime::instance()->panel(kMainPanel))
      for (auto& timer : panel->timers) timer->timer->stop();
    if (uitest::click(kMainPanel, selCtrl[0]) != 0 ||
        uitest::click(kMainPanel, MAIN_MANUAL_COMMAND) != 0 || failed) {
      std::fprintf(stderr, "cannot give the first command\n");
      failed = 1;
    } else {
      benchmark::RunSpecifiedBenchmarks();
    }
    QuitUserInterface(0);
  });
  char commandLine[] = "";
  WinMain(&instance, nullptr, commandLine, 1);
  CloseCVIRTE();
  benchmark::Shutdown();
  return failed;
}
