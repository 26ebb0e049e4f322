// Runs a program as a child process with the test's environment and collects
// what it writes, within a bound: a child that hangs is killed and reported,
// so a test fails in seconds instead of waiting for the suite's time-out.
#ifndef ORVEX_TESTS_SUPPORT_CHILD_PROCESS_H
#define ORVEX_TESTS_SUPPORT_CHILD_PROCESS_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

struct ChildResult {
  bool started = false;
  bool timedOut = false;  // killed after the bound
  int exitCode = -1;      // when it exited
  int signal = 0;         // when a signal ended it
  std::string out, err;
};

inline long long childClockMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Passes argv[0] to posix_spawn, which does not search PATH, so args needs at least one entry and
// the first must be a path. When a pipe or the spawn fails, the result comes back with started
// false and exitCode still -1.
inline ChildResult runChild(const std::vector<std::string>& args, int boundMs = 5000) {
  ChildResult r;
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) return r;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies at 1 and 2 stay open in the child, while the pipe ends themselves close on exec
  // because of O_CLOEXEC.
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its write ends; otherwise the reads below would never see the end of the
  // output and each run would last until the deadline.
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return r;
  }
  r.started = true;
  const long long deadline = childClockMs() + boundMs;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  while (open > 0) {
    const long long left = deadline - childClockMs();
    if (left <= 0) {
      r.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    // The time left is worked out anew in each round, so an interrupted poll or a slow trickle of
    // output cannot extend the bound: with 5000 ms and 1200 used, poll waits 3800 at most.
    if (poll(fds, 2, static_cast<int>(left)) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        // End of output or a read error. poll skips a negative descriptor and leaves its revents
        // at 0, so the other pipe goes on alone.
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int waitStatus = 0;
  // A child can close both outputs and still run, so the same deadline holds here too. After the
  // kill the loop goes on until waitpid has collected the child.
  while (waitpid(pid, &waitStatus, WNOHANG) == 0) {
    if (childClockMs() >= deadline && !r.timedOut) {
      r.timedOut = true;
      kill(pid, SIGKILL);
    }
    usleep(5000);
  }
  if (WIFEXITED(waitStatus)) r.exitCode = WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) r.signal = WTERMSIG(waitStatus);
  return r;
}

#endif
