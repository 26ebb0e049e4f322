// The built program itself, started as a process: its command line, and what
// it does without a display, without its panel file, or without its VISA library.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/program_process.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

class ProgramBinary : public ::testing::Test {
 protected:
  // A run with no display, no simulated system description, no VISA choice of
  // the machine's, and scratch configuration and state folders (the program
  // keeps its settings and its command journal there).
  ProgramStart start(std::vector<std::string> args, const std::string& program = ORVEX_PROGRAM) {
    ProgramStart s;
    s.argv = {program};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.env = {{"DISPLAY", std::nullopt},
             {"WAYLAND_DISPLAY", std::nullopt},
             {"QT_QPA_PLATFORM", std::nullopt},
             {"ORVEX_SIM_SYSTEM", std::nullopt},
             {"ORVEX_VISA_LIBRARY", std::nullopt},
             {"XDG_CONFIG_HOME", scratch_ / "config"},
             {"XDG_STATE_HOME", scratch_ / "state"}};
    return s;
  }

  ScratchFolder folder_{"orvex-binary"};
  const fs::path scratch_ = folder_.path();
};

TEST_F(ProgramBinary, WithoutADisplayItExitsWithMinusOne) {
  const ProgramRun run = runProgram(start({}));
  ASSERT_TRUE(run.exited) << run.err;
  EXPECT_EQ(run.status, 255);  // -1 as an exit status
}

TEST_F(ProgramBinary, HelpAndVersionPrintWithoutADisplay) {
  const ProgramRun help = runProgram(start({"--help"}));
  ASSERT_TRUE(help.exited);
  EXPECT_EQ(help.status, 0);
  for (const char* part : {"--visa=PATH", "--visa=sim", "--visa=system", "libvisa.so, libvisa.so.0",
                           "librsvisa.so", "/usr/local/vxipnp/linux/lib64", "/opt/keysight/iolibs",
                           "/usr/lib64", "ORVEX_VISA_LIBRARY", "/etc/orvex/orvex.conf"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  EXPECT_EQ(help.err, "");

  const ProgramRun version = runProgram(start({"x", "--version"}));
  ASSERT_TRUE(version.exited);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "orvex 1.0.2\n");
}

TEST_F(ProgramBinary, AnUnknownOptionIsOneLineAndStatusTwo) {
  for (const char* arg : {"--bogus", "-x", "--visa", "--visa="}) {
    const ProgramRun run = runProgram(start({arg}));
    ASSERT_TRUE(run.exited) << arg;
    EXPECT_EQ(run.status, 2) << arg;
    EXPECT_EQ(run.out, "") << arg;
    EXPECT_EQ(run.err.rfind("orvex: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

// A library that does not load, or a choice refused, is one line on stderr;
// the program goes on in demo mode (started from a desktop entry, nobody
// would see an exit status).
TEST_F(ProgramBinary, AVisaLibraryMissingOrRefusedIsNamedAndTheProgramGoesOn) {
  const fs::path conf = scratch_ / "config" / "orvex" / "orvex.conf";
  fs::create_directories(conf.parent_path());
  struct Case {
    std::vector<std::string> args;
    const char* environment;
    const char* file;
    std::string said;
  };
  const std::string driver = ORVEX_DRIVER_LIBRARY;
  const std::string refusedDriver = ": refused: it is the ORVEX-2 driver (libtlorvex)";
  const Case cases[] = {
      {{}, "/nonexistent/libvisa.so", "", "cannot load /nonexistent/libvisa.so"},
      {{}, nullptr, "visa = /nonexistent/from-conf/libvisa.so\n",
       "cannot load /nonexistent/from-conf/libvisa.so"},
      {{}, nullptr, "\xEF\xBB\xBFvisa = 'sim\n", conf.string() + ":1: the quote ' is not closed"},
      // The option in both its forms.
      {{"--visa=" + driver}, nullptr, "", "orvex: --visa=" + driver + refusedDriver},
      {{"--visa", driver}, nullptr, "", "orvex: --visa=" + driver + refusedDriver},
  };
  for (const Case& c : cases) {
    std::ofstream(conf) << c.file;
    ProgramStart s = start(c.args);
    s.env["QT_QPA_PLATFORM"] = "offscreen";
    if (c.environment) s.env["ORVEX_VISA_LIBRARY"] = c.environment;
    s.awaitOnStderr = c.said;
    // Discovery fails and the program waits on its demo-mode message.
    const ProgramRun run = runProgram(s);
    EXPECT_TRUE(run.sawAwaited) << run.err;
    EXPECT_FALSE(run.exited) << run.err;
    EXPECT_EQ(run.err.rfind("orvex: ", 0), 0u) << run.err;
  }
}

TEST_F(ProgramBinary, WithoutItsPanelFileItExitsWithMinusOne) {
  // A copy of the program in a tree of its own, with its libraries but
  // without orvex.uir; the working directory holds one, which is never read.
  const fs::path bin = scratch_ / "tree" / "bin";
  fs::create_directories(bin);
  fs::copy_file(ORVEX_PROGRAM, bin / "orvex");
  fs::create_directories(scratch_ / "tree" / "lib");
  fs::create_directory_symlink(ORVEX_LIBRARY_DIR, scratch_ / "tree" / "lib" / "orvex");
  fs::create_directories(scratch_ / "work");
  fs::copy_file(ORVEX_PANEL_FILE, scratch_ / "work" / "orvex.uir");

  ProgramStart s = start({"--visa=sim"}, (bin / "orvex").string());
  s.env["QT_QPA_PLATFORM"] = "offscreen";
  s.workingDirectory = (scratch_ / "work").string();
  const ProgramRun run = runProgram(s);
  ASSERT_TRUE(run.exited) << "the program found a panel file and ran: " << run.err;
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.err.find("not found: " + (bin / "orvex.uir").string()), std::string::npos)
      << run.err;
}

}  // namespace
