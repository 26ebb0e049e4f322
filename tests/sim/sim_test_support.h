// Shared set-up for tests that use the built simulator through its VISA entry points.
#ifndef ORVEX_TESTS_SIM_TEST_SUPPORT_H
#define ORVEX_TESTS_SIM_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/sim_control.h"
#include "visa/visa.h"

// Runs `body` in a child process and gives its exit status and what it wrote
// on stderr. A body that blocks is ended by an alarm after a few seconds, so a
// hang fails the test instead of stalling the suite.
struct ChildRun {
  int status = -1;
  std::string err;
};

// A machine busy with builds can run out of processes for a moment: a fork
// that fails with EAGAIN is tried again for a few seconds, and one that
// cannot be made at all is said as such, not as a child that blocked.
template <class Body>
ChildRun inChild(Body body) {
  ChildRun run;
  int fds[2];
  if (pipe(fds) != 0) {
    run.err = std::string("cannot make a pipe: ") + std::strerror(errno);
    return run;
  }
  pid_t child = fork();
  for (int retry = 0; child < 0 && errno == EAGAIN && retry < 100; ++retry) {
    usleep(50 * 1000);
    child = fork();
  }
  if (child < 0) {
    run.err = std::string("cannot fork: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return run;
  }
  if (child == 0) {
    close(fds[0]);
    dup2(fds[1], 2);
    alarm(5);
    _exit(body());
  }
  close(fds[1]);
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    run.err.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(child, &run.status, 0);
  return run;
}

// Every test starts from a fresh default system of its own with the real clock,
// and has a scratch folder of its own that is removed with everything in it.
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Back to the built-in system, with no trace.
  void useDefaultSystem();
  // Writes `yaml` to a new file and makes it the system the next resource
  // manager sees. Returns the file's path.
  std::string useDescription(const std::string& yaml);
  // Makes the file at `path` the system description.
  void useDescriptionFile(const std::string& path);
  // A new path in the test's scratch folder (nothing is created there).
  std::string tempPath(const char* suffix);

  ViSession openRm();
  ViSession openInstr(ViSession rm, const char* name);

 private:
  std::string scratch_;
  int serial_ = 0;
};

// Puts a file of the segment's size that is no simulated system in its place,
// by a rename, as another program could.
inline void replaceByAForeignFileOfItsSize(const std::filesystem::path& segment) {
  namespace fs = std::filesystem;
  const fs::path other = segment.string() + ".other";
  std::ofstream(other, std::ios::binary) << std::string(fs::file_size(segment), 'x');
  fs::permissions(other, fs::perms::owner_read | fs::perms::owner_write);
  fs::rename(other, segment);
}

#endif
