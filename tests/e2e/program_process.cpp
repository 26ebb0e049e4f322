/*
 * Starts a program with its own environment, drains its standard output and error through two
 * pipes, and reports how it ended. The environment and argument arrays are built before the fork.
 * The parent then polls both pipes until they close, the awaited text shows up or the deadline
 * passes. Last, it waits for the child, killing it first if it is still running.
 */
#include "tests/e2e/program_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace {

long long monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// Changed names are dropped from the inherited list first, and only those with a value are added
// back, so a nullopt leaves the name unset.
std::vector<std::string> childEnvironment(
    const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; e++) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (changes.count(name) == 0) env.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value) env.push_back(name + "=" + *value);
  return env;
}

}  // namespace

ProgramRun runProgram(const ProgramStart& start) {
  ProgramRun run;
  int outPipe[2], errPipe[2];
  // dup2 clears close-on-exec on the copies at 1 and 2, so the program keeps those and loses the
  // original pipe ends.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return run;
  std::vector<std::string> env = childEnvironment(start.env);
  std::vector<char*> argv, envp;
  for (const std::string& a : start.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    if (!start.workingDirectory.empty() && chdir(start.workingDirectory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held a write end, read would never report the end of that output.
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return run;
  }

  const long long deadline = monotonicMs() + start.deadlineSeconds * 1000LL;
  int fds[2] = {outPipe[0], errPipe[0]};
  std::string* sinks[2] = {&run.out, &run.err};
  bool awaited = false;
  while ((fds[0] >= 0 || fds[1] >= 0) && !awaited) {
    const long long left = deadline - monotonicMs();
    if (left <= 0) break;
    // poll ignores a negative descriptor, so a closed pipe can keep its slot.
    pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (poll(polled, 2, static_cast<int>(left)) < 0) break;
    for (int i = 0; i < 2; i++) {
      if (fds[i] < 0 || (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i], buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i]);
        fds[i] = -1;
      }
    }
    awaited = !start.awaitOnStderr.empty() && run.err.find(start.awaitOnStderr) != std::string::npos;
  }
  run.sawAwaited = awaited;
  // Both outputs closed: the child is ending; it gets what is left of the deadline.
  int raw = 0;
  pid_t ended = 0;
  while (!awaited && (ended = waitpid(pid, &raw, WNOHANG)) == 0 && monotonicMs() < deadline)
    usleep(10 * 1000);
  // A killed child is still waited for, or it would stay a zombie; exited stays false and status
  // -1.
  if (ended != pid) {
    kill(pid, SIGKILL);
    waitpid(pid, &raw, 0);
  } else if (WIFEXITED(raw)) {
    run.exited = true;
    run.status = WEXITSTATUS(raw);
  }
  for (int fd : fds)
    if (fd >= 0) close(fd);
  return run;
}
