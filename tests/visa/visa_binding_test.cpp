// The binding loads the library on the first call and reports what is missing.
#include "visa/visa_binding.h"

#include <gtest/gtest.h>

TEST(VisaBinding, LibraryThatDoesNotExistGivesLibraryNotFound) {
  visaBindingUseLibrary("/nonexistent/libvisa-none.so");
  ViSession rm = 0;
  EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_LIBRARY_NFOUND);
  EXPECT_EQ(viClose(1), VI_ERROR_LIBRARY_NFOUND);
  EXPECT_EQ(rm, 0u);
}

TEST(VisaBinding, LibraryLackingAnEntryPointGivesSystemError) {
  visaBindingUseLibrary(PARTIAL_LIBRARY);
  ViSession rm = 0;
  EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_SYSTEM_ERROR);
  EXPECT_EQ(rm, 0u);
}

TEST(VisaBinding, CompleteLibraryReceivesEveryCall) {
  visaBindingUseLibrary(COMPLETE_LIBRARY);
  ViSession rm = 0;
  ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
  EXPECT_EQ(rm, 4242u);
  ViFindList list = 0;
  ViUInt32 count = 0;
  char desc[VI_FIND_BUFLEN] = {};
  ASSERT_EQ(viFindRsrc(rm, "?*", &list, &count, desc), VI_SUCCESS);
  EXPECT_EQ(count, 1u);
  EXPECT_STREQ(desc, "X");
  ViUInt16 value = 0;
  EXPECT_EQ(viIn16(99, VI_A16_SPACE, 0x0A, &value), VI_SUCCESS);
  EXPECT_EQ(value, 0x0B);
  EXPECT_EQ(viClose(99), VI_SUCCESS);
  // An optional entry point this library lacks fails on its own.
  EXPECT_EQ(viIn32(99, VI_A16_SPACE, 0, nullptr), VI_ERROR_SYSTEM_ERROR);
}

TEST(VisaBinding, ReturningToTheDefaultGoesBackToTheSimulatorBesideTheBinding) {
  visaBindingUseLibrary(COMPLETE_LIBRARY);
  visaBindingUseLibrary(nullptr);
  // The simulator's resource manager, not the stand-in's 4242.
  ViSession rm = 0;
  ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
  EXPECT_NE(rm, 4242u);
}
