// The real program on the simulator, told to stop from outside: by a signal,
// or by the death of its X server. Either way the module's session is closed
// as the exit closes it (the simulator's trace shows it), and the program ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

extern char** environ;

namespace {

long long nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A child process with the test's environment and some variables changed
// (an empty value unsets one); its output goes to files.
pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const std::string& outputPath, int extraFd = -1) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!env.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
  }
  for (const auto& [name, value] : env)
    if (!value.empty()) environment.push_back(name + "=" + value);
  std::vector<char*> envp, argv;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (extraFd >= 0) posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The wait status, or -1 when the child was still running after `boundMs`
// (it is killed then).
int waitExit(pid_t pid, int boundMs) {
  const long long deadline = nowMs() + boundMs;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (nowMs() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(10000);
  }
  return status;
}

// The instrument session the driver opened on the module: the handle of
// the last viOpen of its resource.
std::string moduleSession(const std::string& trace) {
  static const std::regex open(
      R"re(viOpen\(0x[0-9A-F]+, "VXI0::24::INSTR", [^&]*&(0x[0-9A-F]+)\) = 0x00000000)re");
  std::string handle;
  for (auto it = std::sregex_iterator(trace.begin(), trace.end(), open);
       it != std::sregex_iterator(); ++it)
    handle = (*it)[1];
  return handle;
}

bool sessionClosed(const std::string& trace) {
  const std::string handle = moduleSession(trace);
  if (handle.empty()) return false;
  const size_t opened = trace.rfind("&" + handle + ")");
  return trace.find("viClose(" + handle + ") = 0x00000000", opened) != std::string::npos;
}

// Waits until the driver has talked to the module (start-up is well past
// the run-time's initialisation then), failing fast when the child ends.
bool waitForModule(pid_t pid, const std::string& tracePath) {
  const long long deadline = nowMs() + 10000;
  while (nowMs() < deadline) {
    const std::string trace = readFile(tracePath);
    const std::string handle = moduleSession(trace);
    if (!handle.empty() && trace.find("viIn16(" + handle) != std::string::npos) return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    usleep(10000);
  }
  return false;
}

class ProgramTermination : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch.made()); }
  std::map<std::string, std::string> environment(const std::string& platform) {
    return {{"ORVEX_SIM_TRACE", trace()},
            {"ORVEX_SIM_SYSTEM", ""},
            {"QT_QPA_PLATFORM", platform},
            {"XDG_RUNTIME_DIR", scratch.path().string()}};
  }
  std::string trace() const { return scratch.file("trace"); }
  std::string output() const { return scratch.file("output"); }
  testsupport::ScratchDir scratch;
};

}  // namespace

TEST_F(ProgramTermination, ASignalClosesTheSessionAndEndsTheProgramByIt) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    std::remove(trace().c_str());
    const pid_t pid = spawn({ORVEX_PROGRAM}, environment("offscreen"), output());
    ASSERT_GT(pid, 0);
    const bool up = waitForModule(pid, trace());
    kill(pid, signal);
    const int status = waitExit(pid, 5000);
    ASSERT_TRUE(up) << "the program did not open the module:\n" << readFile(output());
    ASSERT_NE(status, -1) << "still running after the signal:\n" << readFile(output());
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << "wait status " << status << "\n"
        << readFile(output());
    EXPECT_TRUE(sessionClosed(readFile(trace()))) << readFile(trace());
    EXPECT_NE(readFile(output()).find("signal " + std::to_string(signal) + ": closing"),
              std::string::npos)
        << readFile(output());
  }
}

TEST_F(ProgramTermination, ALostDisplayClosesTheSession) {
  ASSERT_FALSE(std::string(ORVEX_XVFB).empty()) << "no Xvfb (scripts/setup installs it)";
  // A display number Xvfb hands out can be taken by another X server of the
  // machine in the same moment; such a start is tried again with a new server,
  // at most three times. Any other failure to start fails at once.
  pid_t server = -1;
  pid_t pid = -1;
  bool up = false;
  for (int attempt = 0; attempt < 3 && !up; ++attempt) {
    int displayPipe[2];
    ASSERT_EQ(pipe(displayPipe), 0);
    server =
        spawn({ORVEX_XVFB, "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
              {}, scratch.file("xvfb.log"), displayPipe[1]);
    close(displayPipe[1]);
    ASSERT_GT(server, 0);
    std::string display;
    char c;
    while (read(displayPipe[0], &c, 1) == 1 && c != '\n') display += c;
    close(displayPipe[0]);
    if (display.empty()) {
      kill(server, SIGKILL);
      waitExit(server, 5000);
      FAIL() << "Xvfb gave no display:\n" << readFile(scratch.file("xvfb.log"));
    }
    auto env = environment("xcb");
    // Under the address sanitizer: libxkbcommon-x11 hands strndup a buffer that
    // is not terminated within the length, which the strict string check takes
    // for an overflow; the X connection is not what this test is about.
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
      env["ASAN_OPTIONS"] = std::string(asan) + ":strict_string_checks=0";
    env["DISPLAY"] = ":" + display;
    env["WAYLAND_DISPLAY"] = "";
    std::remove(trace().c_str());
    pid = spawn({ORVEX_PROGRAM}, env, output());
    ASSERT_GT(pid, 0);
    up = waitForModule(pid, trace());
    if (up) break;
    kill(pid, SIGKILL);
    waitExit(pid, 5000);
    kill(server, SIGKILL);
    waitExit(server, 5000);
    ASSERT_NE(readFile(output()).find("could not connect to display"), std::string::npos)
        << "the program did not open the module:\n"
        << readFile(output());
  }
  ASSERT_TRUE(up) << "the program did not open the module:\n" << readFile(output());
  kill(server, SIGKILL);  // the X server dies
  waitExit(server, 5000);
  const int status = waitExit(pid, 5000);
  ASSERT_NE(status, -1) << "still running without its display:\n" << readFile(output());
  EXPECT_TRUE(sessionClosed(readFile(trace()))) << readFile(trace()) << readFile(output());
  EXPECT_NE(readFile(output()).find("the display lost?): closing"), std::string::npos)
      << readFile(output());
}

// The first signal ends the program also while a start-up pop-up waits for an
// answer (no instrument found: the demo-mode message).
TEST_F(ProgramTermination, ASignalDuringAStartUpPopUpEndsTheProgram) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    std::remove(trace().c_str());
    auto env = environment("offscreen");
    env["ORVEX_SIM_SYSTEM"] = std::string(ORVEX_EXAMPLES_DIR) + "/no-instruments.yaml";
    const pid_t pid = spawn({ORVEX_PROGRAM}, env, output());
    ASSERT_GT(pid, 0);
    // Discovery has searched: the run-time is up and the message comes next.
    const long long deadline = nowMs() + 10000;
    while (readFile(trace()).find("viFindRsrc(") == std::string::npos && nowMs() < deadline)
      usleep(10000);
    kill(pid, signal);
    const int status = waitExit(pid, 5000);
    ASSERT_NE(status, -1) << "still running after the signal:\n" << readFile(output());
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << "wait status " << status << "\n"
        << readFile(output());
  }
}

// Made to end with channels on, the program says which on stderr: nobody is
// there to ask, and the outputs stay as they are.
TEST_F(ProgramTermination, ASignalWithChannelsOnSaysWhichAreOn) {
  auto env = environment("offscreen");
  env["ORVEX_SIM_PRIVATE"] = "";  // one system for the panel and the script
  const pid_t pid = spawn({ORVEX_PROGRAM}, env, output());
  ASSERT_GT(pid, 0);
  const bool up = waitForModule(pid, trace());
  const pid_t script = spawn({ORVEXCTL, "--visa=sim", "on", "2", "3"}, env, scratch.file("ctl"));
  const int scriptStatus = waitExit(script, 5000);
  kill(pid, SIGTERM);
  const int status = waitExit(pid, 5000);
  ASSERT_TRUE(up) << readFile(output());
  ASSERT_TRUE(WIFEXITED(scriptStatus) && WEXITSTATUS(scriptStatus) == 0)
      << readFile(scratch.file("ctl"));
  ASSERT_NE(status, -1) << "still running after the signal:\n" << readFile(output());
  EXPECT_NE(readFile(output()).find("orvex: Включены каналы 2, 3.\n"), std::string::npos)
      << readFile(output());
  EXPECT_TRUE(sessionClosed(readFile(trace()))) << readFile(trace());
}
