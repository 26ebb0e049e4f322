// A program that defines names the driver uses inside itself (here: checks
// that accept any time and any flags) must not change what the driver does:
// the driver's own calls never leave the library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tests/driver/simulated_system.h"

namespace orvex {
// Same names and signatures as the driver's internal checks; this program
// exports them, so a driver calling through its PLT would land here.
bool ticksFromSeconds(double, uint32_t* ticks) {
  *ticks = 1;
  return true;
}
bool maskFromFlags(const int16_t[], uint32_t* mask, int*) {
  *mask = 1;
  return true;
}
}  // namespace orvex

TEST(DriverInterposition, TheDriversChecksHoldAgainstAProgramsOwnDefinitions) {
  driver_test::SimulatedSystem system(oneOrvexSystem());
  const ViSession vi = driver_test::openOrvex();
  ViInt16 badFlags[TLORVEX_CHANNELS] = {};
  badFlags[3] = 7;
  EXPECT_LT(tlorvex_command(vi, 1, -5.0), 0);
  EXPECT_LT(tlorvex_command(vi, 1, std::nan("")), 0);
  EXPECT_LT(tlorvex_set_cmd_time(vi, 2, -1.0), 0);
  EXPECT_LT(tlorvex_group_command(vi, 1.0, badFlags), 0);
  EXPECT_LT(tlorvex_manual_group_cmd(vi, TLORVEX_ON, badFlags), 0);
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
}
