// The binding loads the library on the first call and reports what is missing.
#include "visa/visa_binding.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

TEST(VisaBinding, LibraryThatDoesNotExistGivesLibraryNotFound) {
  // No library chosen at all (an empty name would open the program itself).
  for (const char* library : {"/nonexistent/libvisa-none.so", ""}) {
    visaBindingUseLibrary(library);
    ViSession rm = 0;
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_LIBRARY_NFOUND) << library;
    EXPECT_EQ(viClose(1), VI_ERROR_LIBRARY_NFOUND) << library;
    EXPECT_EQ(rm, 0u);
  }
}

// Discovery and the driver need these; a library without any one of them is
// refused whole at its first call, before anything reaches it.
TEST(VisaBinding, LibraryLackingANeededEntryPointGivesSystemError) {
  struct Lacking {
    const char* entryPoint;
    const char* library;
  };
  const Lacking libraries[] = {LIBRARIES_LACKING_ONE};
  for (const Lacking& lacking : libraries) {
    SCOPED_TRACE(lacking.entryPoint);
    visaBindingUseLibrary(lacking.library);
    ViSession rm = 0;
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(rm, 0u);
    ViUInt16 value = 0;
    EXPECT_EQ(viIn16(99, VI_A16_SPACE, 0x0A, &value), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(value, 0u);
  }
  visaBindingUseLibrary(nullptr);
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
  // A block read it lacks is an operation it does not support: the caller
  // reads the registers one by one instead.
  ViUInt16 block[2] = {7, 7};
  EXPECT_EQ(viMoveIn16(99, VI_A16_SPACE, 0x0A, 2, block), VI_ERROR_NSUP_OPER);
  EXPECT_EQ(block[0], 7u);
}

TEST(VisaBinding, ReturningToTheDefaultGoesBackToTheSimulatorBesideTheBinding) {
  visaBindingUseLibrary(COMPLETE_LIBRARY);
  visaBindingUseLibrary(nullptr);
  // The simulator's resource manager, not the stand-in's 4242.
  ViSession rm = 0;
  ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
  EXPECT_NE(rm, 4242u);
}

// Pointed at itself or at the driver built on it (as a client of the driver
// may do), the binding would forward each call to itself for ever: it
// refuses them. Each runs in a child, so a binding that loops fails here in
// seconds.
TEST(VisaBinding, ItsOwnFileAndTheDriverAreRefused) {
  for (const char* library : {BINDING_LIBRARY, DRIVER_LIBRARY}) {
    SCOPED_TRACE(library);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(3);  // a loop ends the child with SIGALRM
      visaBindingUseLibrary(library);
      ViSession rm = 0;
      const bool refused = viOpenDefaultRM(&rm) == VI_ERROR_LIBRARY_NFOUND &&
                           std::string(visaBindingProblem()).find(": refused: it is the ") !=
                               std::string::npos;
      _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}
