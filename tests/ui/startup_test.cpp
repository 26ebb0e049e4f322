// Starting and stopping the run-time.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "ui/platform/display_probe.h"
#include "ui/runtime/panel_runtime.h"

namespace {

struct ChildResult {
  bool exited;
  int initResult;  // 0 when InitCVIRTEEx returned 0
  std::string stderrText;
  int killedBy = 0;  // the signal that ended it, when it did not exit
};

// A null value removes the variable, which differs from setting it to an empty string.
void put(const char* name, const char* value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

// Puts the named variables back as they were when the test ends.
class SavedEnvironment {
 public:
  // Build this before the first put() of a test. Values are copied into strings because a later
  // setenv or unsetenv may invalidate the pointer getenv gave.
  explicit SavedEnvironment(std::vector<std::string> names) {
    for (std::string& name : names) {
      const char* value = std::getenv(name.c_str());
      saved_.push_back({std::move(name), value != nullptr, value ? value : ""});
    }
  }
  // Runs also when a failed ASSERT returns early from the test, so later tests in this process see
  // the old environment.
  ~SavedEnvironment() {
    for (const Saved& s : saved_) put(s.name.c_str(), s.set ? s.value.c_str() : nullptr);
  }

 private:
  struct Saved {
    std::string name;
    // Tells a variable that was unset from one that was set but empty; value is "" in both cases.
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// A listening Unix socket, as a compositor's, at `path`; -1 when none could be made.
int listenAt(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An equal length is refused too: the zeroed array must keep one byte for the closing NUL. With
  // the 108 bytes Linux has here, 107 characters is the longest path that fits.
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  // bind makes the socket file and listen lets connections queue. Nobody calls accept, as a
  // connect completes while the backlog has room. The caller owns the returned descriptor.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Runs InitCVIRTEEx in a child process with the given display variables
// (nullptr: unset) and an empty runtime folder, so that a Qt abort would only
// take the child down.
ChildResult initInChild(const char* display, const char* wayland, const char* platform) {
  ScratchFolder runtimeDir("orvex-runtime");
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {false, -1, "pipe failed"};
  pid_t child = fork();
  if (child == 0) {
    put("XDG_RUNTIME_DIR", runtimeDir.path().c_str());
    put("XDG_SESSION_TYPE", nullptr);
    put("WAYLAND_SOCKET", nullptr);
    put("DISPLAY", display);
    put("WAYLAND_DISPLAY", wayland);
    put("QT_QPA_PLATFORM", platform);
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    int rc = InitCVIRTEEx(nullptr, nullptr, nullptr);
    _exit(rc == 0 ? 0 : 1);
  }
  close(pipeFds[1]);
  ChildResult result{false, -1, std::string()};
  char buffer[256];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.stderrText.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child) {
    if (WIFEXITED(status)) {
      result.exited = true;
      result.initResult = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      result.killedBy = WTERMSIG(status);
    }
  }
  return result;
}

}  // namespace

TEST(UiStartup, WithoutADisplayInitReturnsZeroWithOneLine) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* platform;
  } cases[] = {
      {nullptr, nullptr, nullptr},  // nothing at all
      {":987", nullptr, nullptr},   // an X display nobody serves
      {nullptr, nullptr, "xcb"},    // X11 asked for, no display named
      {":987", nullptr, "xcb"},
      {nullptr, nullptr, "wayland"},    // Wayland asked for, no compositor named
      {nullptr, "wayland-9", nullptr},  // a stale compositor name: no socket behind it
      {nullptr, "wayland-9", "wayland"},
      {nullptr, "/nonexistent/wayland-0", nullptr},
      {nullptr, nullptr, "offscreenX"},  // names match whole, not by their start
      {nullptr, nullptr, "offscreenX;minimalX"},
      {nullptr, nullptr, "off"},
      {nullptr, nullptr, "xcbfoo"},
      {":987", nullptr, "offscreen-not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("DISPLAY=") + (c.display ? c.display : "-") +
                 " QT_QPA_PLATFORM=" + (c.platform ? c.platform : "-"));
    ChildResult r = initInChild(c.display, c.wayland, c.platform);
    ASSERT_TRUE(r.exited) << "the child was killed by signal " << r.killedBy << ": " << r.stderrText;
    EXPECT_EQ(r.initResult, 0) << "InitCVIRTEEx did not return 0";
    EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << r.stderrText;
  }
  // A display-less platform starts, also with options, in any case, or as a fallback.
  for (const char* platform : {"offscreen", "offscreen:fontengine=freetype", "OffScreen",
                               "xcb;offscreen", "nosuchplatform;offscreen"}) {
    SCOPED_TRACE(platform);
    ChildResult offscreen = initInChild(":987", nullptr, platform);
    ASSERT_TRUE(offscreen.exited) << offscreen.stderrText;
    EXPECT_EQ(offscreen.initResult, 1) << offscreen.stderrText;
  }
}

// An X server that listens and lets nobody in: it takes each connection and
// closes it (as one that refuses the program's credentials ends it).
class RefusingXServer {
 public:
  RefusingXServer() {
    for (int n = 6000 + getpid() % 1000; n < 7000 && fd_ < 0; ++n) {
      const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
      if (access(name.c_str(), F_OK) == 0) continue;  // a real server's file socket
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path + 1, name.data(), name.size());
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
          listen(fd, 8) == 0) {
        fd_ = fd;
        display_ = ":" + std::to_string(n);
      } else if (fd >= 0) {
        close(fd);
      }
    }
    if (fd_ >= 0)
      closer_ = std::thread([this] {
        while (!stop_) {
          const int client = accept(fd_, nullptr, nullptr);
          if (client >= 0)
            close(client);
          else
            usleep(1000);
        }
      });
  }
  ~RefusingXServer() {
    stop_ = true;
    if (closer_.joinable()) closer_.join();
    if (fd_ >= 0) close(fd_);
  }
  const std::string& display() const { return display_; }

 private:
  int fd_ = -1;
  std::string display_;
  std::atomic<bool> stop_{false};
  std::thread closer_;
};

TEST(UiStartup, AnXServerThatLetsTheProgramNotInIsSaidInOneLineWithoutAnAbort) {
  RefusingXServer server;
  ASSERT_FALSE(server.display().empty()) << "no free display number";
  // It listens: the quick look at its socket counts it as there.
  {
    SavedEnvironment saved({"DISPLAY"});
    setenv("DISPLAY", server.display().c_str(), 1);
    EXPECT_TRUE(orvexui::x11DisplayReachable());
  }
  ChildResult r = initInChild(server.display().c_str(), nullptr, "xcb");
  // Killed by SIGABRT is Qt's abort; by SIGPIPE, a write to the server that
  // closed the connection (a race with the closing: about one start in 150
  // on a loaded machine lost it before the run-time ignored SIGPIPE).
  ASSERT_TRUE(r.exited) << "the child was killed by signal " << r.killedBy << ": " << r.stderrText;
  EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << r.stderrText;
  EXPECT_NE(r.stderrText.find("no display to show the panels on"), std::string::npos)
      << r.stderrText;
}

TEST(UiStartup, AWaylandDisplayCountsOnlyWhenItsSocketAnswers) {
  SavedEnvironment saved({"WAYLAND_SOCKET", "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY"});
  ScratchFolder dir("orvex-wayland");
  const std::string live = (dir.path() / "wayland-live").string();
  // The listener stays open through the whole table, so the rows differ only in how the
  // environment leads to it.
  const int listener = listenAt(live);
  ASSERT_GE(listener, 0);
  const std::string runtime = dir.path().string();
  struct Case {
    const char* runtimeDir;
    const char* wayland;
    bool reachable;
  } cases[] = {
      {runtime.c_str(), "wayland-live", true},
      {runtime.c_str(), live.c_str(), true},      // an absolute name
      {runtime.c_str(), "wayland-stale", false},  // nothing there
      {runtime.c_str(), nullptr, false},          // the default, wayland-0, is absent
      {nullptr, "wayland-live", false},           // a relative name needs the runtime folder
      {"/nonexistent", "wayland-live", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("XDG_RUNTIME_DIR=") + (c.runtimeDir ? c.runtimeDir : "-") +
                 " WAYLAND_DISPLAY=" + (c.wayland ? c.wayland : "-"));
    // Cleared because libwayland takes WAYLAND_SOCKET as an already open connection, which would
    // bypass the two variables under test.
    put("WAYLAND_SOCKET", nullptr);
    put("XDG_RUNTIME_DIR", c.runtimeDir);
    put("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(orvexui::waylandDisplayReachable(), c.reachable);
  }
  // Closing does not unlink the socket file. The path that was reachable above still exists but
  // refuses connections, so a probe that only looked for the file would fail here.
  close(listener);
  put("XDG_RUNTIME_DIR", runtime.c_str());
  put("WAYLAND_DISPLAY", "wayland-live");
  EXPECT_FALSE(orvexui::waylandDisplayReachable()) << "the compositor has gone";
}

TEST(UiStartup, PlatformCandidatesAreWholeNamesWithoutOptions) {
  SavedEnvironment saved(
      {"QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP"});
  struct Case {
    const char* platform;
    const char* session;
    // Compared as a whole vector, so order counts as well as content: "wayland;xcb" must give
    // wayland first, and the empty parts of ";;minimal;" must leave no entries.
    std::vector<std::string> names;
  } cases[] = {
      {"offscreenX", nullptr, {"offscreenX"}},
      {"offscreen:fontengine=freetype", nullptr, {"offscreen"}},
      {"wayland;xcb", nullptr, {"wayland", "xcb"}},
      {";;minimal;", nullptr, {"minimal"}},
      {nullptr, nullptr, {"xcb"}},
      {nullptr, "wayland", {"wayland"}},
      {nullptr, "x11", {"xcb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform ? c.platform : "-");
    put("QT_QPA_PLATFORM", c.platform);
    put("XDG_SESSION_TYPE", c.session);
    // Both desktop names are unset so that the session the tests run in cannot sway the result;
    // only the two columns of the table vary.
    put("XDG_CURRENT_DESKTOP", nullptr);
    put("XDG_SESSION_DESKTOP", nullptr);
    EXPECT_EQ(orvexui::qtPlatformCandidates(), c.names);
  }
}

TEST(UiStartup, InitTwiceSucceedsAtOnceAndCloseAllowsARestart) {
  // Needs a process where the run-time has not been started yet. The tests above keep to that by
  // calling InitCVIRTEEx only in forked children.
  EXPECT_EQ(LoadPanel(0, "orvex.uir", 2), UIE_NOT_INITIALIZED);
  EXPECT_EQ(MessagePopup("a", "b"), UIE_NOT_INITIALIZED);
  ASSERT_NE(InitCVIRTEEx(nullptr, nullptr, nullptr), 0);
  EXPECT_NE(InitCVIRTEEx(nullptr, nullptr, nullptr), 0);
  int panel = LoadPanel(0, "orvex.uir", 3);
  EXPECT_GT(panel, 0);
  // One close ends the run-time although init was called twice, so the calls are not counted.
  CloseCVIRTE();
  // The handle was valid a moment ago; the error is about the closed run-time, not about the
  // panel.
  EXPECT_EQ(DisplayPanel(panel), UIE_NOT_INITIALIZED);
  ASSERT_NE(InitCVIRTEEx(nullptr, nullptr, nullptr), 0);
  EXPECT_GT(LoadPanel(0, "orvex.uir", 3), 0);
  CloseCVIRTE();
}
