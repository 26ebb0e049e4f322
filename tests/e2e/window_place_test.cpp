// Where the main window comes up on a real desktop (Xvfb with openbox): where
// the operator left it, start after start, with the window manager's frame
// taken into account; and never partly off the screen, whatever was saved.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/operator_desktop.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

const char* const kMainWindow = "^ORVEX-2 — программная панель управления";
constexpr int kScreenWidth = 1280, kScreenHeight = 1024;  // the desktop's screen

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class WindowPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.made());
    std::string why;
    ASSERT_TRUE(desktop_.start(&why)) << why;
    fs::create_directories(scratch_.path() / "config" / "orvex");
  }
  fs::path settings() const { return scratch_.path() / "config" / "orvex" / "orvex.ini"; }

  // Starts the program; its main window, "" when none showed.
  std::string start() {
    pid_ = desktop_.startProgram({ORVEX_PROGRAM},
                                 {{"ORVEX_SIM_SYSTEM", ""},
                                  {"XDG_RUNTIME_DIR", scratch_.path().string()},
                                  {"XDG_CONFIG_HOME", (scratch_.path() / "config").string()},
                                  {"XDG_STATE_HOME", (scratch_.path() / "state").string()}},
                                 scratch_.file("output"));
    return desktop_.waitForWindow(kMainWindow, 20000);  // a loaded machine starts slowly
  }
  // Ends it as a session's end does (SIGTERM) and waits for it to go.
  void stop() {
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      ADD_FAILURE() << "the program did not end on SIGTERM";
    }
  }

  testsupport::ScratchDir scratch_;
  testsupport::OperatorDesktop desktop_{{ORVEX_XVFB, ORVEX_OPENBOX, ORVEX_XDOTOOL}};
  pid_t pid_ = -1;
};

TEST_F(WindowPlace, TheMainWindowComesUpWhereItWasLeftStartAfterStart) {
  std::string window = start();
  ASSERT_FALSE(window.empty()) << readFile(scratch_.file("output"));
  // The place is written once it has settled: where the window manager put
  // it, then where the operator moved it.
  auto placeWritten = [this] {
    const std::string text = readFile(settings());
    const size_t at = text.find("place=");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
  };
  for (int i = 0; i < 1000 && placeWritten().empty(); ++i) usleep(10000);
  const std::string first = placeWritten();
  ASSERT_FALSE(first.empty()) << readFile(settings());
  desktop_.xdotool({"windowmove", "--sync", window, "140", "90"});
  const testsupport::WindowGeometry left = desktop_.geometry(window);
  for (int i = 0; i < 1000 && placeWritten() == first; ++i) usleep(10000);
  ASSERT_NE(placeWritten(), first) << "the move was not remembered";
  stop();
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("start " + std::to_string(run + 1));
    window = start();
    ASSERT_FALSE(window.empty()) << readFile(scratch_.file("output"));
    const testsupport::WindowGeometry at = desktop_.geometry(window);
    EXPECT_EQ(at.x, left.x);
    EXPECT_EQ(at.y, left.y) << readFile(settings());
    stop();
  }
}

TEST_F(WindowPlace, APlaceOffTheScreenIsNotUsed) {
  std::ofstream(settings()) << "[mainPanel]\nplace=5000 -300\n";
  const std::string window = start();
  ASSERT_FALSE(window.empty()) << readFile(scratch_.file("output"));
  const testsupport::WindowGeometry at = desktop_.geometry(window);
  EXPECT_GE(at.x, 0);
  EXPECT_GE(at.y, 0);
  EXPECT_LE(at.x + at.width, kScreenWidth);
  EXPECT_LE(at.y + at.height, kScreenHeight);
  stop();
}

}  // namespace
