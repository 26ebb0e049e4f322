// What the journal costs a command, and what its listener costs a state read,
// in process against the simulated module as the program uses it (the shared
// system, in a runtime folder of the benchmark's own): alternating rounds of
// the same calls with the journal closed and open (a listener of the panel's
// kind counting what it is told), the median of the per-round ratios.
//   orvex_bench_journal [ROUNDS [CALLS]]
// Goal: a journaled command at most 4x an unjournaled one.
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/tlorvex.h"
#include "driver/tlorvex_journal.h"

namespace {

double nowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A listener that, like the panel's, looks at the record's status and states.
unsigned long heard;
void listen(int, const TlorvexJournalRecord* r, void*) {
  heard += static_cast<unsigned long>(r->status == VI_SUCCESS);
  if (r->states != nullptr) heard += r->states[0];
}

// Microseconds per call of `call`, over `count` calls.
template <typename Call>
double perCall(int count, Call call) {
  const double start = nowUs();
  for (int i = 0; i < count; ++i) call();
  return (nowUs() - start) / count;
}

// The system calls an entry cannot do without (a lock pair, the file's size,
// one write of a line of the same length), alone: the floor of what
// journaling can cost on this machine.
double syscallFloorUs(const std::string& path, int count) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  const std::string line(150, 'x');
  struct stat st {};
  const double us = perCall(count, [&] {
    flock(fd, LOCK_EX | LOCK_NB);
    fstat(fd, &st);
    if (write(fd, line.data(), line.size()) < 0) return;
    flock(fd, LOCK_UN);
  });
  close(fd);
  unlink(path.c_str());
  return us;
}

struct Figures {
  std::vector<double> plain, journaled, ratio;
};

void report(const char* what, const Figures& f, double goal) {
  const double r = median(f.ratio);
  printf("%-28s %8.2f us %8.2f us %6.2fx  goal <= %.1fx: %s\n", what, median(f.journaled),
         median(f.plain), r, goal, r <= goal ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? atoi(argv[1]) : 21;
  const int calls = argc > 2 ? atoi(argv[2]) : 2000;
  char folder[] = "/tmp/orvex-journal-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string journal = std::string(folder) + "/journal.jsonl";
  // The shared system, as the panel and orvexctl use it, made in this run's
  // own folder; a private system (a test seam) would make a plain command
  // cheaper than any user's.
  const std::string runtime = std::string(folder) + "/runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  unsetenv("ORVEX_SIM_PRIVATE");
  unsetenv("ORVEX_SIM_SYSTEM");

  ViSession vi = VI_NULL;
  if (tlorvex_init(const_cast<ViRsrc>("VXI0::24::INSTR"), VI_TRUE, VI_TRUE, &vi) != VI_SUCCESS) {
    fprintf(stderr, "orvex_bench_journal: no simulated ORVEX-2\n");
    return 1;
  }
  auto command = [vi] { tlorvex_command(vi, 3, 0.5); };
  ViUInt16 states[TLORVEX_CHANNELS];
  auto read = [vi, &states] { tlorvex_state(vi, states); };
  auto journalOn = [&] {
    tlorvex_journal_open(journal.c_str());
    tlorvex_journal_listen(listen, nullptr);
  };
  auto journalOff = [] {
    tlorvex_journal_listen(nullptr, nullptr);
    tlorvex_journal_close();
  };

  Figures commands, reads;
  std::vector<double> floors;
  for (int round = 0; round < rounds; ++round) {
    // Alternate which goes first, so neither always runs on a warmer cache.
    const bool onFirst = round % 2 == 1;
    double plain = 0, journaled = 0, plainRead = 0, heardRead = 0;
    for (int pass = 0; pass < 2; ++pass) {
      if ((pass == 0) == onFirst) {
        journalOn();
        journaled = perCall(calls, command);
        heardRead = perCall(calls, read);
        journalOff();
      } else {
        plain = perCall(calls, command);
        plainRead = perCall(calls, read);
      }
    }
    commands.plain.push_back(plain);
    commands.journaled.push_back(journaled);
    commands.ratio.push_back(journaled / plain);
    reads.plain.push_back(plainRead);
    reads.journaled.push_back(heardRead);
    reads.ratio.push_back(heardRead / plainRead);
    floors.push_back(syscallFloorUs(std::string(folder) + "/floor", calls));
    // Keep the file small, so that no round pays for a rotation.
    std::filesystem::remove(journal);
  }
  tlorvex_close(vi);
  std::filesystem::remove_all(folder);

  printf("%-28s %11s %11s %7s  (medians of %d alternating rounds of %d calls)\n", "", "journaled",
         "plain", "ratio", rounds, calls);
  report("command", commands, 4.0);
  report("state read with listener", reads, 1.5);
  const double floor = median(floors);
  printf("(an entry's system calls alone: %.2f us, %.2fx a plain command; journaling adds %.2f us)\n",
         floor, floor / median(commands.plain), median(commands.journaled) - median(commands.plain));
  return heard == 0;
}
