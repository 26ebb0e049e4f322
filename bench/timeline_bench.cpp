// What the channel timeline costs while it follows live: the whole program
// (WinMain, the operator aids, run-time, driver, simulated module) polling at
// 10 Hz, with and without Диаграмма каналов open on an hour of history of 24
// busy lanes, side by side in alternating rounds. Everything but the window
// is the same in both; the window is opened from its menu item. Both sides run
// in this harness (WinMain with the operator aids installed, as app/main.cpp
// installs them, without its VISA choice and signal set-up), not in the
// shipped binary: the hour of history cannot be given to that one.
//
//   orvex_bench_timeline ROUNDS SECONDS   prints the medians and the median of
//                                         the per-round ratios (window / none)
//   orvex_bench_timeline --follow SECONDS [--window]   one run: prints the CPU
//                                         seconds of its SECONDS of following
//
// The hour of history is put into the timeline's model directly (an hour of
// reads every 100 ms, each lane changing every 0,5 to 2,8 s, a command every
// 10 s on each lane) rather than waited for; from then on the real reads add
// to it, and the window draws the last minute of it ten times a second.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/operator_aids.h"
#include "app/orvex.h"
#include "app/timeline_aid.h"
#include "tests/support/runtime_testing.h"
#include "ui/aids/channel_timeline.h"
#include "ui/aids/timeline_feed.h"
#include "ui/runtime/panel_runtime.h"

namespace {

constexpr int kMainPanel = 1;  // WinMain loads the main panel first

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A second after the first command (drawing done, the window open), the CPU
// of the next SECONDS alone is printed; then the program leaves.
void printCpuAfterSettling(int seconds) {
  QTimer::singleShot(1000, [seconds] {
    const double start = cpuSeconds();
    QTimer::singleShot(seconds * 1000, [start] {
      std::printf("%.4f\n", cpuSeconds() - start);
      std::fflush(stdout);
      QuitUserInterface(0);
    });
  });
}

int usage() {
  std::fprintf(stderr,
               "usage: orvex_bench_timeline ROUNDS SECONDS\n"
               "       orvex_bench_timeline --follow SECONDS [--window]\n");
  return 2;
}

void fillAnHourOfHistory() {
  orvexaids::TimelineFeed* feed = orvexaids::timelineFeed();
  // The model the feed owns; the bench alone writes to it from outside.
  auto& model = const_cast<orvexaids::TimelineModel&>(feed->model());
  const double start = feed->now() - 3600;
  std::uint16_t states[orvexaids::kTimelineChannels] = {};
  for (int tenth = 0; tenth < 36000; ++tenth) {
    for (int ch = 0; ch < orvexaids::kTimelineChannels; ++ch)
      states[ch] = static_cast<std::uint16_t>((tenth / (5 + ch)) % 2);
    model.addStatesRead(start + tenth / 10.0, states);
    if (tenth % 100 == 0) {
      orvexaids::TimelineCommand c;
      c.at = start + tenth / 10.0;
      c.kind = orvexaids::TimelineCommand::Kind::Timed;
      c.seconds = 1.5;
      for (int ch = 1; ch <= orvexaids::kTimelineChannels; ++ch) c.channels.push_back(ch);
      model.addCommand(c);
    }
  }
}

int followOnce(int seconds, bool window, char** argv) {
  static int instance;
  if (InitCVIRTEEx(&instance, argv, nullptr) == 0) return -1;
  orvexaids::installOperatorAids();
  static int failures = 0;
  uitest::setPopupResponder([](const uitest::PopupRequest& request) {
    std::fprintf(stderr, "pop-up: %s: %s\n", request.title.c_str(), request.text.c_str());
    failures++;
    QuitUserInterface(0);
    return 1;
  });
  uitest::setStartHook([seconds, window] {
    // Channel 1 ticked, manual command: the polling gate opens.
    if (uitest::click(kMainPanel, selCtrl[0]) != 0 ||
        uitest::click(kMainPanel, MAIN_MANUAL_COMMAND) != 0) {
      std::fprintf(stderr, "cannot give the first command\n");
      failures++;
      QuitUserInterface(0);
      return;
    }
    if (window) {
      fillAnHourOfHistory();
      if (uitest::triggerMenuItem(kMainPanel, "W_Timeline") != 0 || !orvexaids::timelineWindow() ||
          !orvexaids::timelineWindow()->isVisible() || !orvexaids::timelineWindow()->view()->live()) {
        std::fprintf(stderr, "the timeline did not open following live\n");
        failures++;
        QuitUserInterface(0);
        return;
      }
    }
    printCpuAfterSettling(seconds);
  });
  char commandLine[] = "";
  const int result = WinMain(&instance, nullptr, commandLine, 1);
  CloseCVIRTE();
  return failures != 0 ? 3 : result;
}

// One run of this program in a child process; its CPU seconds, or a negative number.
double runChild(const char* self, int seconds, bool window) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    const std::string s = std::to_string(seconds);
    if (window)
      execl(self, self, "--follow", s.c_str(), "--window", static_cast<char*>(nullptr));
    else
      execl(self, self, "--follow", s.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::atof(text.c_str());
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--follow") == 0) {
    const int seconds = std::atoi(argv[2]);
    if (seconds <= 0) return usage();
    return followOnce(seconds, argc >= 4 && std::strcmp(argv[3], "--window") == 0, argv);
  }
  if (argc != 3) return usage();
  const int rounds = std::atoi(argv[1]), seconds = std::atoi(argv[2]);
  if (rounds <= 0 || seconds <= 0) return usage();
  std::vector<double> without, with, ratios;
  for (int round = 0; round < rounds; ++round) {
    // The order turns round by round, so a slow spell weighs on both sides.
    const bool windowFirst = round % 2 == 1;
    const double a = runChild(argv[0], seconds, windowFirst);
    const double b = runChild(argv[0], seconds, !windowFirst);
    const double none = windowFirst ? b : a, window = windowFirst ? a : b;
    if (none <= 0 || window <= 0) {
      std::fprintf(stderr, "orvex_bench_timeline: a run failed\n");
      return 1;
    }
    without.push_back(none);
    with.push_back(window);
    ratios.push_back(window / none);
    std::printf("round %d: without %.4f s, with the timeline %.4f s, ratio %.3f\n", round + 1, none,
                window, window / none);
  }
  std::printf("median CPU over %d s: without %.4f s, with the timeline %.4f s; median ratio %.3f "
              "(goal <= 1.2)\n",
              seconds, median(without), median(with), median(ratios));
  return 0;
}
