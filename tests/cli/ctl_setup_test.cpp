// orvexctl and setup files: the command lines that name one, the programmed
// start a setup gives, and what setup show prints.
#include "cli/ctl_setup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/setup_file.h"
#include "tests/support/scratch_dir.h"

namespace {

using orvexctl::CtlOptions;
using orvexctl::Verb;

// Follows a setup file from the command line to its use: the parser stores the file name,
// programOfSetup() turns the file's ticked channels into a program, and showSetup() prints the
// file or refuses it. Files are written to a scratch directory, apart from one shipped example,
// and are read back through the same functions the commands use. Refusals are checked through the
// Outcome, by exit code and text.
TEST(CtlSetup, CommandLinesThatNameASetup) {
  struct Case {
    std::vector<std::string> args;
    bool valid;
    Verb verb;
    std::string file;
  };
  const Case cases[] = {
      {{"program", "--setup", "a.setup.json"}, true, Verb::Program, "a.setup.json"},
      {{"--setup=a.setup.json", "program"}, true, Verb::Program, "a.setup.json"},
      {{"setup", "show", "b.setup.json"}, true, Verb::SetupShow, "b.setup.json"},
      {{"program", "--setup", "a.setup.json", "1=2"}, false, Verb::Program, ""},
      {{"pulse", "1", "--time", "1", "--setup", "a.setup.json"}, false, Verb::Pulse, ""},
      {{"program", "--setup="}, false, Verb::Program, ""},
      {{"setup", "b.setup.json"}, false, Verb::SetupShow, ""},
      {{"setup", "show"}, false, Verb::SetupShow, ""},
      {{"setup", "show", "b", "c"}, false, Verb::SetupShow, ""},
  };
  for (const Case& c : cases) {
    CtlOptions o;
    std::string error;
    const bool parsed = orvexctl::parseCommandLine(c.args, &o, &error);
    EXPECT_EQ(parsed, c.valid) << c.args[0] << " " << c.args.size() << ": " << error;
    // For refused lines the verb and file in the table are only fillers and are not compared.
    if (!parsed || !c.valid) continue;
    EXPECT_EQ(o.verb, c.verb);
    EXPECT_EQ(o.setupFile, c.file);
  }
}

TEST(CtlSetup, TheStartOfASetupIsItsTickedChannelsLowestFirst) {
  testsupport::ScratchDir dir;
  ASSERT_TRUE(dir.made());
  orvexsetup::PanelSetup s;
  // Channels left unticked are written to the file too, so they also need a time within the range
  // the reader accepts.
  s.times.fill(1);
  // Indexes count from 0 and channels from 1, so these are channels 10 and 3, which must come out
  // as 3 and then 10.
  s.ticked[9] = s.ticked[2] = true;
  s.times[9] = 0.25;
  s.times[2] = 16777.215;
  std::string reason;
  ASSERT_TRUE(orvexsetup::writeSetupFile(dir.file("two.setup.json"), s, &reason)) << reason;
  CtlOptions o;
  o.verb = Verb::Program;
  o.setupFile = dir.file("two.setup.json");
  orvexctl::Outcome refusal;
  ASSERT_TRUE(orvexctl::programOfSetup(&o, &refusal)) << refusal.err;
  ASSERT_EQ(o.program.size(), 2u);
  EXPECT_EQ(o.program[0].channel, 3);
  // Compared exactly: the time must survive the trip through the file's decimal text unchanged.
  EXPECT_EQ(o.program[0].seconds, 16777.215);
  EXPECT_EQ(o.program[1].channel, 10);
  EXPECT_EQ(o.program[1].seconds, 0.25);

  // None ticked: nothing to start, as the panel refuses to start nothing.
  s.ticked.fill(false);
  ASSERT_TRUE(orvexsetup::writeSetupFile(dir.file("none.setup.json"), s, &reason)) << reason;
  o.setupFile = dir.file("none.setup.json");
  EXPECT_FALSE(orvexctl::programOfSetup(&o, &refusal));
  EXPECT_EQ(refusal.exitCode, orvexctl::kExitUsage);
  EXPECT_NE(refusal.err.find("ticks no channel"), std::string::npos) << refusal.err;
}

TEST(CtlSetup, ShowPrintsTheExampleSetupAndNamesARefusedFile) {
  CtlOptions o;
  o.verb = Verb::SetupShow;
  // The directory is a string literal macro, joined to the file name at compile time.
  o.setupFile = ORVEX_EXAMPLES_DIR "/staggered-pulses.setup.json";
  const orvexctl::Outcome shown = orvexctl::showSetup(o);
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  // Each of the two lines is 15 characters with its line break, hence 30.
  EXPECT_EQ(shown.out.substr(0, 30), "1 ticked 0.250\n2 ticked 0.500\n");
  EXPECT_NE(shown.out.find("\n5 - 1.000\n"), std::string::npos);
  EXPECT_NE(shown.out.find("\ncommon time 1.500\nmanual switch off\n"), std::string::npos);

  testsupport::ScratchDir dir;
  ASSERT_TRUE(dir.made());
  // The version stands on the second line so that the refusal has a line other than 1 to name. The
  // temporary stream closes at the end of the statement, so the file is complete before it is
  // read.
  std::ofstream(dir.file("bad.setup.json")) << "{\"format\": \"orvex-setup\",\n\"version\": 7}\n";
  o.setupFile = dir.file("bad.setup.json");
  // With JSON asked for, the plain message must still be in err while out carries the error
  // object.
  o.json = true;
  const orvexctl::Outcome refused = orvexctl::showSetup(o);
  EXPECT_EQ(refused.exitCode, orvexctl::kExitUsage);
  EXPECT_NE(refused.err.find(o.setupFile + ": line 2: "), std::string::npos) << refused.err;
  const nlohmann::json error = nlohmann::json::parse(refused.out, nullptr, false);
  EXPECT_EQ(error["error"]["kind"], "setup") << refused.out;
  EXPECT_TRUE(error["error"]["message"].is_string()) << refused.out;
  EXPECT_EQ(error["schema"], 1) << refused.out;
}

}  // namespace
