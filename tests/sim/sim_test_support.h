// Shared set-up for tests that use the built simulator through its VISA entry points.
#ifndef ORVEX_TESTS_SIM_TEST_SUPPORT_H
#define ORVEX_TESTS_SIM_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "sim/sim_control.h"
#include "visa/visa.h"

// Every test starts from a fresh default system of its own with the real clock.
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `yaml` to a new file and makes it the system the next resource
  // manager sees. Returns the file's path.
  std::string useDescription(const std::string& yaml);
  // Makes the file at `path` the system description.
  void useDescriptionFile(const std::string& path);
  // A new file path in the test's temporary folder.
  std::string tempPath(const char* suffix);

  ViSession openRm();
  ViSession openInstr(ViSession rm, const char* name);
};

#endif
