// The main panel fits the screen it opens on at any scale: on a real desktop
// (Xvfb 1280×1024 with openbox) at QT_SCALE_FACTOR 1.5 and 2 the whole window,
// its title bar and its status line included, is on the screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/operator_desktop.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool onScreen(const testsupport::WindowGeometry& g) {
  // The inside of the window; its title bar lies above it, so y > 0.
  return g.width > 0 && g.x >= 0 && g.y > 0 && g.x + g.width <= 1280 && g.y + g.height <= 1024;
}

class PanelOnAScaledDesktop : public ::testing::TestWithParam<const char*> {};

TEST_P(PanelOnAScaledDesktop, FitsTheScreenWithItsTitleAndStatusLine) {
  testsupport::ScratchDir scratch;
  ASSERT_TRUE(scratch.made());
  testsupport::OperatorDesktop desktop{{ORVEX_XVFB, ORVEX_OPENBOX, ORVEX_XDOTOOL}};
  std::string why;
  ASSERT_TRUE(desktop.start(&why)) << why;
  const std::string output = scratch.file("output");
  desktop.startProgram({ORVEX_PROGRAM},
                       {{"ORVEX_SIM_SYSTEM", ""},
                        {"QT_SCALE_FACTOR", GetParam()},
                        {"XDG_RUNTIME_DIR", scratch.path().string()}},
                       output);
  const std::string window =
      desktop.waitForWindow("^ORVEX-2 — программная панель управления", 20000);
  ASSERT_FALSE(window.empty()) << "no main window:\n" << readFile(output);
  // Fitted when shown and again once the window manager has framed it.
  testsupport::WindowGeometry g;
  for (int i = 0; i < 150; ++i) {
    g = desktop.geometry(window);
    if (onScreen(g)) break;
    usleep(20000);
  }
  EXPECT_TRUE(onScreen(g)) << g.x << "," << g.y << " " << g.width << "x" << g.height;
}

INSTANTIATE_TEST_SUITE_P(Scales, PanelOnAScaledDesktop, ::testing::Values("1.5", "2"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param[0] == '2' ? "Twice" : "OneAndAHalf");
                         });

}  // namespace
