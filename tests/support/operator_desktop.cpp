#include "tests/support/operator_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <utility>

extern char** environ;

namespace testsupport {
namespace {

long long nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void pauseBriefly() { usleep(20000); }

// The test's environment with `env` on top; an empty value unsets a variable.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& env) {
  // Inherited entries named in `env` are dropped first, so no name appears twice:
  // {"WAYLAND_DISPLAY", ""} removes that variable and adds nothing back.
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!env.count(entry.substr(0, entry.find('=')))) out.push_back(entry);
  }
  for (const auto& [name, value] : env)
    if (!value.empty()) out.push_back(name + "=" + value);
  return out;
}

// Whether a locale's name says it is UTF-8 ("ru_RU.UTF-8", "C.utf8").
bool isUtf8Locale(const char* name) {
  if (name == nullptr) return false;
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// Starts argv with that environment; stdout and stderr to `outputFd` (or
// /dev/null for -1), `extraFd` as descriptor 3 when given.
pid_t spawnWith(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                int outputFd, int extraFd = -1) {
  // posix_spawn wants pointers to writable strings; the copy provides them and lives until the
  // call has returned.
  std::vector<std::string> envCopy = environment;
  std::vector<char*> envp, argv;
  for (std::string& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outputFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  // Has to follow the set-up of descriptor 1, since the actions run in order and this copies
  // whatever 1 is by then.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (extraFd >= 0) posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
  // A group of its own, so that ending it ends what it started too.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Asks the whole group to end, waits up to 3 s, then kills it; the waitpid calls collect the
// process so that no zombie stays. The guard matters: for a pid of -1, kill(pid) would signal
// every process the test may signal.
void endProcess(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  kill(pid, SIGTERM);
  const long long deadline = nowMs() + 3000;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (nowMs() > deadline) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    pauseBriefly();
  }
}

}  // namespace

OperatorDesktop::OperatorDesktop(DesktopTools tools) : tools_(std::move(tools)) {}

// Programs go first, while their display still exists, and the server goes last.
OperatorDesktop::~OperatorDesktop() {
  for (pid_t pid : programs_) endProcess(pid);
  endProcess(windowManager_);
  endProcess(server_);
}

bool OperatorDesktop::start(std::string* why) {
  // Another X server of the machine may take the display number handed out in
  // the same moment: a desktop that does not come up is tried again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (startOnce(why)) return true;
    endProcess(windowManager_);
    endProcess(server_);
    // Cleared so that neither the next attempt nor the destructor signals a process number that
    // has already been collected.
    windowManager_ = server_ = -1;
    // Depends on the wording in startOnce(): only the message about a tool holds "missing". Trying
    // again would not make the tool appear, so the loop stops there.
    if (why->find("missing") != std::string::npos) return false;
  }
  return false;
}

bool OperatorDesktop::startOnce(std::string* why) {
  for (const std::string* tool : {&tools_.xvfb, &tools_.openbox, &tools_.xdotool}) {
    if (tool->empty() || access(tool->c_str(), X_OK) != 0) {
      *why = "a desktop tool is missing (scripts/setup installs Xvfb, openbox and xdotool): '" +
             *tool + "'";
      return false;
    }
  }
  int displayPipe[2];
  if (pipe2(displayPipe, O_CLOEXEC) != 0) {
    *why = "pipe failed";
    return false;
  }
  server_ = spawnWith({tools_.xvfb, "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                       "1280x1024x24"},
                      environmentWith({}), -1, displayPipe[1]);
  // With the parent's copy closed, a server that dies early ends the pipe, and the wait below
  // stops at once instead of after 10 s.
  close(displayPipe[1]);
  // The server writes its display number once it listens.
  std::string number;
  const long long deadline = nowMs() + 10000;
  pollfd p{displayPipe[0], POLLIN, 0};
  // The number may arrive in pieces, so only the line feed shows that it is complete: "1" then
  // "02\n" gives ":102".
  while (nowMs() < deadline && number.find('\n') == std::string::npos) {
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(displayPipe[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<size_t>(n));
  }
  close(displayPipe[0]);
  if (number.find('\n') == std::string::npos) {
    *why = "Xvfb gave no display within 10 s";
    return false;
  }
  display_ = ":" + number.substr(0, number.find('\n'));
  // openbox runs its start-up command once it manages the screen.
  std::string folder = (std::filesystem::temp_directory_path() / "orvex-desktop-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    *why = "no scratch folder";
    return false;
  }
  const std::string ready = folder + "/ready";
  // The file appears only when openbox runs its start-up command, so its presence is the sign that
  // the window manager is up.
  windowManager_ = spawnWith({tools_.openbox, "--startup", "touch " + ready},
                             environmentWith({{"DISPLAY", display_}}), -1);
  bool managed = false;
  for (const long long until = nowMs() + 10000; nowMs() < until && !managed; pauseBriefly())
    managed = access(ready.c_str(), F_OK) == 0;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (!managed) *why = "openbox did not start within 10 s";
  return managed;
}

pid_t OperatorDesktop::startProgram(const std::vector<std::string>& argv,
                                    const std::map<std::string, std::string>& env,
                                    const std::string& outputPath) {
  std::map<std::string, std::string> all = {
      {"DISPLAY", display_}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", ""}};
  // A desktop session's locale is a UTF-8 one: under plain C the X library
  // cannot write the program's Russian window titles into the title property
  // window tools read, and no title would be found. The test's own locale is
  // kept when it is a UTF-8 one (ru_RU.UTF-8, say); a test may name another.
  if (!isUtf8Locale(std::getenv("LC_ALL"))) all["LC_ALL"] = "C.UTF-8";
  // Under the address sanitizer: libxkbcommon-x11 hands strndup a buffer that
  // is not terminated within the length, which the strict string check takes
  // for an overflow; the X connection is not what these tests are about.
  if (const char* asan = std::getenv("ASAN_OPTIONS"))
    all["ASAN_OPTIONS"] = std::string(asan) + ":strict_string_checks=0";
  for (const auto& [name, value] : env) all[name] = value;
  const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = spawnWith(argv, environmentWith(all), out);
  if (out >= 0) close(out);
  if (pid > 0) programs_.push_back(pid);
  return pid;
}

std::string OperatorDesktop::xdotool(const std::vector<std::string>& args, bool* ok) {
  std::vector<std::string> argv = {tools_.xdotool};
  argv.insert(argv.end(), args.begin(), args.end());
  int outPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) {
    if (ok) *ok = false;
    return {};
  }
  // xdotool matches window titles (Russian, UTF-8) through the C library's
  // multibyte functions: under the C locale a title with a Cyrillic letter
  // matches nothing. The tool runs in C.UTF-8, whatever the test runs in.
  const pid_t pid = spawnWith(argv,
                              environmentWith({{"DISPLAY", display_}, {"LC_ALL", "C.UTF-8"}}),
                              outPipe[1]);
  close(outPipe[1]);
  std::string out;
  const long long deadline = nowMs() + 5000;
  pollfd p{outPipe[0], POLLIN, 0};
  while (pid > 0 && nowMs() < deadline) {
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(outPipe[0], buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  close(outPipe[0]);
  int status = -1;
  if (pid > 0) {
    while (waitpid(pid, &status, WNOHANG) == 0 && nowMs() < deadline) pauseBriefly();
    if (nowMs() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
    }
  }
  if (ok) *ok = status == 0;
  return out;
}

// Searches at least once, even with a bound of 0. The bound is checked between searches, so a slow
// last search can run past it.
std::string OperatorDesktop::waitForWindow(const std::string& titleRegex, int boundMs) {
  const long long deadline = nowMs() + boundMs;
  do {
    bool found = false;
    const std::string ids = xdotool({"search", "--onlyvisible", "--name", titleRegex}, &found);
    if (found && !ids.empty()) return ids.substr(0, ids.find('\n'));
    pauseBriefly();
  } while (nowMs() < deadline);
  return {};
}

bool OperatorDesktop::waitUntilNoWindow(const std::string& titleRegex, int boundMs) {
  const long long deadline = nowMs() + boundMs;
  do {
    bool found = false;
    const std::string ids = xdotool({"search", "--onlyvisible", "--name", titleRegex}, &found);
    // xdotool's search exits with a failure when nothing matches, so a failed call counts as no
    // window.
    if (!found || ids.empty()) return true;
    pauseBriefly();
  } while (nowMs() < deadline);
  return false;
}

// Parses lines of the form NAME=value: "WIDTH=640" sets width to 640. Names not handled here are
// skipped, and a field whose line does not come stays 0.
WindowGeometry OperatorDesktop::geometry(const std::string& window) {
  WindowGeometry g;
  std::istringstream lines(xdotool({"getwindowgeometry", "--shell", window}));
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (name == "X") g.x = value;
    if (name == "Y") g.y = value;
    if (name == "WIDTH") g.width = value;
    if (name == "HEIGHT") g.height = value;
  }
  return g;
}

void OperatorDesktop::key(const std::string& keys) { xdotool({"key", "--clearmodifiers", keys}); }

void OperatorDesktop::click(int x, int y) {
  // The pointer has to be in place first, because the click command presses the button wherever
  // the pointer is.
  xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  xdotool({"click", "1"});
}

}  // namespace testsupport
