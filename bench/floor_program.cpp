// The floor: the least a Qt Widgets program can do in the same setting.
//   --startup W H N   one window of W x H with N labels, shown; quits as soon
//                     as the event loop runs;
//   --idle SECONDS    a window with 24 labels that a 100 ms timer rewrites
//                     with the same state the idle panel shows (every
//                     channel off); after a second, prints the CPU seconds
//                     (user + system) the next SECONDS cost.
#include <sys/resource.h>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int usage() {
  std::fprintf(stderr, "usage: orvex_bench_floor --startup W H N | --idle SECONDS\n");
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
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
  }
  if (std::strcmp(argv[1], "--idle") == 0) {
    const int seconds = argc >= 3 ? std::atoi(argv[2]) : 0;
    if (seconds <= 0) return usage();
    std::vector<QLabel*> labels = addLabels(window, 24);
    window.show();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      for (QLabel* label : labels) label->setText(QString::number(0));
    });
    timer.start(100);
    // As in the program's run, the window opens a second after start-up.
    QTimer::singleShot(1000, [seconds] {
      const double idleStart = cpuSeconds();
      QTimer::singleShot(seconds * 1000, [idleStart] {
        std::printf("%.4f\n", cpuSeconds() - idleStart);
        QApplication::quit();
      });
    });
    return app.exec();
  }
  return usage();
}
