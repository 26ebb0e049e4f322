// The built program itself, started as a process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

int exitCodeOf(const std::string& command) {
  const int raw = std::system(command.c_str());
  if (raw == -1 || !WIFEXITED(raw)) return -1000;
  return WEXITSTATUS(raw);
}

}  // namespace

TEST(ProgramBinary, WithoutADisplayItExitsWithMinusOne) {
  const std::string command =
      "timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
      "-u ORVEX_SIM_SYSTEM '" ORVEX_PROGRAM "' >/dev/null 2>&1";
  EXPECT_EQ(exitCodeOf(command), 255);  // -1 as an exit status
}

TEST(ProgramBinary, WithoutItsPanelFileItExitsWithMinusOne) {
  // A copy of the program in a folder without orvex.uir beside it.
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "orvex-no-uir";
  fs::create_directories(dir);
  const fs::path copy = dir / "orvex";
  fs::copy_file(ORVEX_PROGRAM, copy, fs::copy_options::overwrite_existing);
  ASSERT_FALSE(fs::exists(dir / "orvex.uir"));
  const std::string command =
      "cd / && timeout 60 env -u ORVEX_SIM_SYSTEM QT_QPA_PLATFORM=offscreen '" + copy.string() +
      "' >/dev/null 2>&1";
  EXPECT_EQ(exitCodeOf(command), 255);
}
