// A program started as a child process that a test talks to while it runs:
// its standard output read line by line as it comes, each read with a
// deadline, signals sent to it, its end awaited within a bound. A child still
// running when the object goes is killed, so a failing test leaves nothing.
#ifndef ORVEX_TESTS_SUPPORT_RUNNING_CHILD_H
#define ORVEX_TESTS_SUPPORT_RUNNING_CHILD_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"

class RunningChild {
 public:
  explicit RunningChild(const std::vector<std::string>& args) {
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
      close(outPipe[0]);
      close(outPipe[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
    if (spawned != 0) pid_ = -1;
  }
  ~RunningChild() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  bool started() const { return pid_ > 0; }

  // The next line of its standard output (without the line feed); false when
  // none came within `boundMs` or the output ended first.
  bool nextLine(std::string* line, int boundMs = 4000) {
    const long long deadline = childClockMs() + boundMs;
    for (;;) {
      const size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        *line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return true;
      }
      const long long left = deadline - childClockMs();
      if (left <= 0 || out_ < 0 || !readInto(out_, &pending_, static_cast<int>(left))) return false;
    }
  }

  // Stops reading its standard output, as a reader that has gone.
  void closeOutput() {
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

  void signal(int number) {
    if (pid_ > 0 && !ended_) kill(pid_, number);
  }

  // Waits for its end within `boundMs`: its exit status, or -1 when it did
  // not end (it is then killed) or ended by a signal. The rest of its
  // standard error is in err() afterwards.
  int wait(int boundMs = 4000) {
    const long long deadline = childClockMs() + boundMs;
    int status = 0;
    while (!ended_) {
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        ended_ = true;
        break;
      }
      if (childClockMs() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        ended_ = true;
        drainError();
        return -1;
      }
      drainError(20);
    }
    drainError();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& err() const { return errText_; }
  // What it wrote to standard output that nextLine() has not taken.
  std::string restOfOutput() {
    while (out_ >= 0 && readInto(out_, &pending_, 0)) {
    }
    return pending_;
  }

 private:
  // Reads what is there within `ms`; false at the end of the output or on time-out.
  bool readInto(int& fd, std::string* sink, int ms) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      close(fd);
      fd = -1;
      return false;
    }
    sink->append(buffer, static_cast<size_t>(n));
    return true;
  }
  void drainError(int ms = 0) {
    while (err_ >= 0 && readInto(err_, &errText_, ms)) ms = 0;
  }

  pid_t pid_ = -1;
  bool ended_ = false;
  int out_ = -1, err_ = -1;
  std::string pending_, errText_;
};

#endif
