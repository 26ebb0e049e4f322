// The labels floor: the least a Qt Widgets program can do in the same setting.
//   --startup W H N   one window of W x H with N labels, shown; leaves the
//                     event loop after the window's first paint;
//   --idle SECONDS W H  a window of W x H with 24 labels that a 100 ms timer
//                     rewrites with the same state the idle panel shows
//                     (every channel off); after a second, prints the CPU
//                     seconds (user + system) the next SECONDS cost.
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/cpu_seconds.h"
#include "bench/first_paint.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: orvex_bench_floor --startup W H N | --idle SECONDS W H\n");
  return 2;
}

std::vector<QLabel*> addLabels(QWidget& window, int count) {
  auto* grid = new QGridLayout(&window);
  std::vector<QLabel*> labels;
  const int columns = 12;
  for (int i = 0; i < count; i++) {
    auto* label = new QLabel(QString::number(i), &window);
    grid->addWidget(label, i / columns, i % columns);
    labels.push_back(label);
  }
  return labels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  QApplication app(argc, argv);
  QWidget window;
  if (std::strcmp(argv[1], "--startup") == 0) {
    if (argc < 5) return usage();
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), count = std::atoi(argv[4]);
    if (width <= 0 || height <= 0 || count <= 0) return usage();
    addLabels(window, count);
    window.resize(width, height);
    window.show();
    orvexbench::leaveAfterFirstPaint([] { QCoreApplication::exit(0); });
    return app.exec();
  }
  if (std::strcmp(argv[1], "--idle") == 0) {
    if (argc < 5) return usage();
    const int seconds = std::atoi(argv[2]), width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    if (seconds <= 0 || width <= 0 || height <= 0) return usage();
    std::vector<QLabel*> labels = addLabels(window, 24);
    window.resize(width, height);
    window.show();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      for (QLabel* label : labels) label->setText(QString::number(0));
    });
    timer.start(100);
    orvexbench::printIdleCpuAfterSettling(seconds);
    return app.exec();
  }
  return usage();
}
