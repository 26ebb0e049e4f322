// Discovery cost per instrument: FindVISAinstruments of the real module over
// generated simulated systems of 16, 64 and 256 instruments. The module keeps
// what it found in static storage and searches once per run, so each
// measurement is one search in a fresh child process; the description is
// read before the clock starts.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/orvex.h"
#include "visa/visa.h"

namespace {

// Mainframes of a slot-0 controller and twelve instruments, every fourth an
// ORVEX-2; a new interface every 240 logical addresses. `count` INSTR
// resources in all, controllers included.
std::string describeSystem(int count) {
  std::string yaml = "interfaces:\n";
  int made = 0;
  for (int intf = 0; made < count; intf++) {
    yaml += "  - type: VXI\n    number: " + std::to_string(intf) + "\n    mainframes:\n";
    for (int la = 0; la < 240 && made < count; la += 13) {
      yaml += "      - la: " + std::to_string(la) + "\n        devices:\n";
      for (int slot = 0; slot <= 12 && made < count; slot++, made++) {
        const char* kind = slot == 0 ? "controller" : slot % 4 == 1 ? "orvex2" : "instrument";
        yaml += "          - {la: " + std::to_string(la + slot) +
                ", slot: " + std::to_string(slot) + ", kind: " + kind + "}\n";
      }
    }
  }
  return yaml;
}

// One search in a child; its time in nanoseconds, or -1.
long long timeOneSearch(int expected) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    close(fds[0]);
    ViSession rm = 0;
    long long ns = -1;
    if (viOpenDefaultRM(&rm) >= 0) {  // reads the description
      const auto start = std::chrono::steady_clock::now();
      const ViInt32 kept = FindVISAinstruments();
      const auto stop = std::chrono::steady_clock::now();
      // Slot-0 controllers are found but not kept.
      if (kept == expected)
        ns = std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count();
      else
        std::fprintf(stderr, "kept %d instruments, expected %d\n", static_cast<int>(kept),
                     expected);
    }
    const ssize_t written = write(fds[1], &ns, sizeof ns);
    _exit(written == sizeof ns ? 0 : 1);
  }
  close(fds[1]);
  long long ns = -1;
  if (read(fds[0], &ns, sizeof ns) != sizeof ns) ns = -1;
  close(fds[0]);
  int wstatus = 0;
  waitpid(child, &wstatus, 0);
  return ns;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::string dir = argc > 2 ? argv[2] : "/tmp";
  std::printf("instruments,median_ns,ns_per_instrument\n");
  for (int count : {16, 64, 256}) {
    const std::string path = dir + "/orvex-bench-system-" + std::to_string(count) + ".yaml";
    std::ofstream(path) << describeSystem(count);
    setenv("ORVEX_SIM_SYSTEM", path.c_str(), 1);
    const int controllers = (count + 12) / 13;
    std::vector<long long> times;
    for (int i = 0; i < runs; i++) {
      const long long ns = timeOneSearch(count - controllers);
      if (ns < 0) return 1;
      times.push_back(ns);
    }
    std::sort(times.begin(), times.end());
    const long long median = times[times.size() / 2];
    std::printf("%d,%lld,%.1f\n", count, median, static_cast<double>(median) / count);
  }
  return 0;
}
