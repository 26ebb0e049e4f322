// Диаграмма каналов following live on a real X server. A tick's columns are
// drawn straight into the window's picture there as well, and an X server
// moves what a jump scrolls on its own side: the view's own scenarios (the
// screen matching a whole drawing across jumps, a state change shown with its
// read, Пауза and Home) run again with the picture read back from the server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "program_process.h"
#include "tests/support/operator_desktop.h"

namespace {

TEST(ChannelTimelineOnAnXServer, TheScreenMatchesAWholeDrawingAcrossTicksAndJumps) {
  testsupport::OperatorDesktop desktop{{ORVEX_XVFB, ORVEX_OPENBOX, ORVEX_XDOTOOL}};
  std::string why;
  ASSERT_TRUE(desktop.start(&why)) << why;
  ProgramStart start;
  start.argv = {ORVEX_TIMELINE_VIEW_TEST, "--gtest_filter=FollowingLive.*"};
  start.env = {{"DISPLAY", desktop.display()}, {"QT_QPA_PLATFORM", "xcb"}};
  // Under the address sanitizer: libxkbcommon-x11 hands strndup a buffer that
  // is not terminated within the length, which the strict string check takes
  // for an overflow; the X connection is not what this test is about.
  if (const char* asan = std::getenv("ASAN_OPTIONS"))
    start.env["ASAN_OPTIONS"] = std::string(asan) + ":strict_string_checks=0";
  start.deadlineSeconds = 30;
  const ProgramRun run = runProgram(start);
  EXPECT_TRUE(run.exited && run.status == 0) << run.out << run.err;
  // The scenarios ran (a filter that matched nothing would pass as well).
  EXPECT_NE(run.out.find("[       OK ] FollowingLive."), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("[  FAILED  ]"), std::string::npos) << run.out;
}

}  // namespace
