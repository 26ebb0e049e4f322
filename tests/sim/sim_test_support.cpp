/*
 * Gives each test its own simulator settings and scratch folder. The description and trace
 * variables are set or cleared first, and visasim_reset_system() follows so that the next resource
 * manager starts from them.
 */
#include "sim_test_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

void SimTest::SetUp() {
  // Each test has a system of its own, never one another test left behind.
  setenv("ORVEX_SIM_PRIVATE", "1", 1);
  useDefaultSystem();
  visasim_clock_manual(0);
  // mkdtemp replaces the X's in place, so the pattern has to be a writable string.
  std::string pattern = ::testing::TempDir() + "visasim-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
  scratch_ = pattern;
}

void SimTest::TearDown() {
  visasim_reset_system();  // closes the trace file before its folder goes
  unsetenv("ORVEX_SIM_SYSTEM");
  unsetenv("ORVEX_SIM_TRACE");
  // Still empty when mkdtemp failed, because ASSERT_NE left SetUp before the assignment.
  if (!scratch_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
}

void SimTest::useDefaultSystem() {
  unsetenv("ORVEX_SIM_SYSTEM");
  unsetenv("ORVEX_SIM_TRACE");
  visasim_reset_system();
}

std::string SimTest::tempPath(const char* suffix) {
  return scratch_ + "/" + std::to_string(++serial_) + suffix;
}

std::string SimTest::useDescription(const std::string& yaml) {
  std::string path = tempPath(".yaml");
  // The temporary stream closes at the end of this statement, before the reset.
  std::ofstream(path, std::ios::binary) << yaml;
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
