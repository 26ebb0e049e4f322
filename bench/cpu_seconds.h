// The idle window every idle run measures: it opens a second after start-up
// (drawing and the first command are done by then) and lasts SECONDS; the CPU
// time of that window alone is printed, then the event loop is left.
#ifndef ORVEX_BENCH_CPU_SECONDS_H
#define ORVEX_BENCH_CPU_SECONDS_H

#include <sys/resource.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace orvexbench {

inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

constexpr int kSettleMs = 1000;

inline void printIdleCpuAfterSettling(
    int seconds, std::function<void()> leave = [] { QCoreApplication::exit(0); }) {
  QTimer::singleShot(kSettleMs, [seconds, leave] {
    const double idleStart = cpuSeconds();
    QTimer::singleShot(seconds * 1000, [idleStart, leave] {
      std::printf("%.4f\n", cpuSeconds() - idleStart);
      std::fflush(stdout);
      leave();
    });
  });
}

}  // namespace orvexbench

#endif
