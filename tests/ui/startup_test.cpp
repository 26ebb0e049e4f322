// Starting and stopping the run-time.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ui/panel_runtime.h"

TEST(UiStartup, WithoutADisplayInitReturnsZeroWithOneLine) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A child with no display at all: Qt would abort here if asked to connect.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    int rc = InitCVIRTEEx(nullptr, nullptr, nullptr);
    _exit(rc == 0 ? 0 : 1);
  }
  close(pipeFds[1]);
  std::string err;
  char buffer[256];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) err.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was killed: " << err;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "InitCVIRTEEx did not return 0";
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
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
