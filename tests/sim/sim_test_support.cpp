#include "sim_test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

void SimTest::SetUp() {
  unsetenv("ORVEX_SIM_SYSTEM");
  unsetenv("ORVEX_SIM_TRACE");
  // Each test has a system of its own, never one another test left behind.
  setenv("ORVEX_SIM_PRIVATE", "1", 1);
  visasim_reset_system();
  visasim_clock_manual(0);
}

void SimTest::TearDown() {
  visasim_reset_system();
}

std::string SimTest::tempPath(const char* suffix) {
  static int serial = 0;
  return ::testing::TempDir() + "visasim-" + std::to_string(getpid()) + "-" +
         std::to_string(++serial) + suffix;
}

std::string SimTest::useDescription(const std::string& yaml) {
  std::string path = tempPath(".yaml");
  std::ofstream(path) << yaml;
  useDescriptionFile(path);
  return path;
}

void SimTest::useDescriptionFile(const std::string& path) {
  setenv("ORVEX_SIM_SYSTEM", path.c_str(), 1);
  visasim_reset_system();
}

ViSession SimTest::openRm() {
  ViSession rm = 0;
  EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
  return rm;
}

ViSession SimTest::openInstr(ViSession rm, const char* name) {
  ViSession s = 0;
  EXPECT_EQ(viOpen(rm, name, VI_NO_LOCK, 0, &s), VI_SUCCESS) << name;
  return s;
}
