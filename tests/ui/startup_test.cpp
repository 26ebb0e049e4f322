// Starting and stopping the run-time.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ui/panel_runtime.h"

namespace {

struct ChildResult {
  bool exited;
  int initResult;  // 0 when InitCVIRTEEx returned 0
  std::string stderrText;
};

// Runs InitCVIRTEEx in a child process with the given display variables
// (nullptr: unset), so that a Qt abort would only take the child down.
ChildResult initInChild(const char* display, const char* wayland, const char* platform) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {false, -1, "pipe failed"};
  pid_t child = fork();
  if (child == 0) {
    auto put = [](const char* name, const char* value) {
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    };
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
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    result.exited = true;
    result.initResult = WEXITSTATUS(status);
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
      {nullptr, nullptr, "wayland"},  // Wayland asked for, no compositor named
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("DISPLAY=") + (c.display ? c.display : "-") +
                 " QT_QPA_PLATFORM=" + (c.platform ? c.platform : "-"));
    ChildResult r = initInChild(c.display, c.wayland, c.platform);
    ASSERT_TRUE(r.exited) << "the child was killed: " << r.stderrText;
    EXPECT_EQ(r.initResult, 0) << "InitCVIRTEEx did not return 0";
    EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << r.stderrText;
  }
  // A display-less platform starts.
  ChildResult offscreen = initInChild(nullptr, nullptr, "offscreen");
  ASSERT_TRUE(offscreen.exited);
  EXPECT_EQ(offscreen.initResult, 1);
}

TEST(UiStartup, InitTwiceSucceedsAtOnceAndCloseAllowsARestart) {
  EXPECT_EQ(LoadPanel(0, "orvex.uir", 2), UIE_NOT_INITIALIZED);
  EXPECT_EQ(MessagePopup("a", "b"), UIE_NOT_INITIALIZED);
  ASSERT_NE(InitCVIRTEEx(nullptr, nullptr, nullptr), 0);
  EXPECT_NE(InitCVIRTEEx(nullptr, nullptr, nullptr), 0);
  int panel = LoadPanel(0, "orvex.uir", 3);
  EXPECT_GT(panel, 0);
  CloseCVIRTE();
  EXPECT_EQ(DisplayPanel(panel), UIE_NOT_INITIALIZED);
  ASSERT_NE(InitCVIRTEEx(nullptr, nullptr, nullptr), 0);
  EXPECT_GT(LoadPanel(0, "orvex.uir", 3), 0);
  CloseCVIRTE();
}
