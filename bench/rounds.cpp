// Start-up side by side: runs each command once per round, the order turning
// round by round, for ROUNDS rounds after WARMUP unrecorded ones, and prints
// the medians of each command's wall time and peak resident memory and the
// medians of the per-round ratios between commands (so a slow spell of the
// machine weighs on both sides of a ratio alike).
//   orvex_bench_rounds ROUNDS WARMUP "COMMAND ARGS..." "COMMAND ARGS..." ...
// Output lines: "time I MS", "rss I KIB", "time-ratio I J R", "rss-ratio I J R".
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kRunSeconds = 30;

struct Sample {
  double ms = 0;
  double rssKib = 0;
};

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::vector<std::string> words(const std::string& command) {
  std::istringstream in(command);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool runOnce(const std::vector<std::string>& argv, Sample& sample) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const double start = now();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDOUT_FILENO), dup2(devNull, STDERR_FILENO);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // A run that never ends fails the benchmark in seconds, not never.
  alarm(kRunSeconds);
  const pid_t ended = wait4(pid, &status, 0, &usage);
  alarm(0);
  if (ended != pid) {
    std::fprintf(stderr, "orvex_bench_rounds: a run did not end in %u s\n", kRunSeconds);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
  }
  sample.ms = now() - start;
  sample.rssKib = static_cast<double>(usage.ru_maxrss);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The alarm only interrupts the wait.
  struct sigaction wake {};
  wake.sa_handler = [](int) {};
  sigaction(SIGALRM, &wake, nullptr);
  if (argc < 4) {
    std::fprintf(stderr, "usage: orvex_bench_rounds ROUNDS WARMUP COMMAND...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]), warmup = std::atoi(argv[2]);
  if (rounds <= 0 || warmup < 0) return 2;
  std::vector<std::vector<std::string>> commands;
  for (int i = 3; i < argc; i++) commands.push_back(words(argv[i]));
  const size_t n = commands.size();
  std::vector<std::vector<Sample>> samples(n);
  // A round in which a run fails or hangs is dropped and said; more than one
  // in ten dropped fails the benchmark.
  int dropped = 0;
  for (int round = -warmup; round < rounds; round++) {
    std::vector<Sample> thisRound(n);
    bool whole = true;
    for (size_t k = 0; k < n && whole; k++) {
      const size_t i = (static_cast<size_t>(round + warmup) + k) % n;
      if (!runOnce(commands[i], thisRound[i])) {
        std::string line;
        for (const std::string& w : commands[i]) line += " " + w;
        std::fprintf(stderr, "orvex_bench_rounds: round %d dropped:%s failed\n", round, line.c_str());
        whole = false;
      }
    }
    if (!whole) {
      if (++dropped * 10 > rounds) return 1;
      continue;
    }
    if (round < 0) continue;
    for (size_t i = 0; i < n; i++) samples[i].push_back(thisRound[i]);
  }
  if (samples[0].empty()) return 1;
  std::printf("dropped %d\n", dropped);
  for (size_t i = 0; i < n; i++) {
    std::vector<double> ms, rss;
    for (const Sample& s : samples[i]) ms.push_back(s.ms), rss.push_back(s.rssKib);
    std::printf("time %zu %.2f\nrss %zu %.0f\n", i, median(ms), i, median(rss));
  }
  for (size_t i = 0; i < n; i++) {
    for (size_t j = 0; j < n; j++) {
      if (i == j) continue;
      std::vector<double> t, r;
      for (size_t s = 0; s < samples[i].size(); s++) {
        t.push_back(samples[i][s].ms / samples[j][s].ms);
        r.push_back(samples[i][s].rssKib / samples[j][s].rssKib);
      }
      std::printf("time-ratio %zu %zu %.3f\nrss-ratio %zu %zu %.3f\n", i, j, median(t), i, j,
                  median(r));
    }
  }
  return 0;
}
