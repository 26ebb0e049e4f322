// The command line of orvexctl: what is taken, and what is a usage error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/ctl_options.h"

namespace {

using orvexctl::CtlOptions;
using orvexctl::Verb;

// Checks the text-to-options step of the command line without running a command. Times are tried
// on parseSeconds() alone, both for the value and for the wording of a refusal, and whole lines go
// through parseCommandLine(). Accepted lines are compared field by field, while refused ones need
// only give a one-line error. asksForJson() is checked separately, because it must answer for
// lines the parser refuses.
struct SecondsCase {
  const char* text;
  bool valid;
  double seconds;
};

class CtlSeconds : public ::testing::TestWithParam<SecondsCase> {};

TEST_P(CtlSeconds, TakesDecimalsWithEitherSeparatorWithinTheCounter) {
  const SecondsCase& c = GetParam();
  // No valid time is negative, so a value that was accepted but never stored would show.
  double seconds = -1;
  EXPECT_EQ(orvexctl::parseSeconds(c.text, &seconds), c.valid) << c.text;
  if (c.valid) {
    EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.text;
  }
}

// The range is tried on both edges: 0.001 and 16777.215 pass, 0.0009 and 16777.216 do not.
// Trailing zeros do not count as decimals, so "1,2500" is 1.25 while "1,0005" is refused. Above
// 16384 s only some milliseconds pass: 16500.002 does, 16500.001 does not. Exponents, hexadecimal,
// nan and inf are refused although strtod would read them.
INSTANTIATE_TEST_SUITE_P(
    Cli, CtlSeconds,
    ::testing::Values(SecondsCase{"1.5", true, 1.5}, SecondsCase{"1,5", true, 1.5},
                      SecondsCase{"0.001", true, 0.001}, SecondsCase{"0,001", true, 0.001},
                      SecondsCase{"16777.215", true, 16777.215}, SecondsCase{"2", true, 2},
                      SecondsCase{"3.", true, 3}, SecondsCase{".25", true, 0.25},
                      SecondsCase{"0.0009", false, 0}, SecondsCase{"0", false, 0},
                      SecondsCase{"16777.216", false, 0}, SecondsCase{"99999999", false, 0},
                      SecondsCase{"-1", false, 0}, SecondsCase{"+1", true, 1},
                      SecondsCase{"1e2", false, 0}, SecondsCase{"1.5.0", false, 0},
                      SecondsCase{"1,5.0", false, 0}, SecondsCase{" 1 ", true, 1},
                      SecondsCase{"1,0005", false, 0}, SecondsCase{"1,2500", true, 1.25},
                      SecondsCase{"16384", true, 16384}, SecondsCase{"16384.001", false, 0},
                      SecondsCase{"16500.001", false, 0}, SecondsCase{"16500.002", true, 16500.002},
                      SecondsCase{"1 000", false, 0},
                      SecondsCase{"1s", false, 0}, SecondsCase{"nan", false, 0},
                      SecondsCase{"inf", false, 0}, SecondsCase{"0x10", false, 0},
                      SecondsCase{"", false, 0}, SecondsCase{".", false, 0}));

// The refusal says why in one line, and for a time the module cannot be sent
// exactly, the nearest that it can.
TEST(CtlSecondsRefusal, SaysWhyAndNamesTheNearestTimesThatCanBeSent) {
  // The text is quoted as typed, comma included, while the suggested times are written with a
  // point.
  const struct {
    const char* text;
    const char* why;
  } rows[] = {
      {"20000", "time '20000' is not 0.001 to 16777.215 seconds"},
      {"1,0005", "time '1,0005' has more than 3 decimals: the module counts whole milliseconds"},
      {"16500,001",
       "time '16500,001' cannot be sent exactly (above 16384 s not every millisecond can be); "
       "the nearest that can are 16500.000 and 16500.002 seconds"},
  };
  for (const auto& row : rows) {
    double seconds = -1;
    std::string why;
    EXPECT_FALSE(orvexctl::parseSeconds(row.text, &seconds, &why));
    EXPECT_EQ(why, row.why);
    // A refusal leaves the caller's value as it was.
    EXPECT_EQ(seconds, -1);
  }
  // The same reason must come through the whole command line unaltered. "2=1" is in order, so the
  // error has to name the second argument.
  orvexctl::CtlOptions o;
  std::string error;
  EXPECT_FALSE(orvexctl::parseCommandLine({"program", "2=1", "5=16777,001"}, &o, &error));
  EXPECT_EQ(error,
            "time '16777,001' cannot be sent exactly (above 16384 s not every millisecond can "
            "be); the nearest that can are 16777.000 and 16777.002 seconds");
}

bool parse(const std::vector<std::string>& args, CtlOptions* o, std::string* error) {
  return orvexctl::parseCommandLine(args, o, error);
}

// One CtlOptions is used for all the parses, so each must also clear what the one before it left:
// "off 24 1" has to end with no resource and no library although the line before gave both.
TEST(CtlCommandLine, OptionsGoAnywhereAndEachCommandGetsItsArguments) {
  CtlOptions o;
  std::string error;
  // The options stand between the two channels on purpose: 3 and 5 must still be gathered into one
  // list, with "1,5" taken as the time and not as a channel.
  ASSERT_TRUE(parse({"pulse", "3", "--json", "5", "--time", "1,5", "-r", "VXI0::32::INSTR",
                     "--visa=sim"},
                    &o, &error))
      << error;
  EXPECT_EQ(o.verb, Verb::Pulse);
  EXPECT_EQ(o.channels, (std::vector<int>{3, 5}));
  EXPECT_DOUBLE_EQ(o.seconds, 1.5);
  EXPECT_EQ(o.resource, "VXI0::32::INSTR");
  EXPECT_TRUE(o.json);
  // The journal is on unless --no-journal is given.
  EXPECT_TRUE(o.journal);
  ASSERT_TRUE(o.visa.has_value());
  EXPECT_EQ(*o.visa, "sim");

  ASSERT_TRUE(parse({"--visa", "/opt/visa/libvisa.so", "--no-journal", "program", "2=0,5",
                     "24=16777.215", "--resource=GPIB-VXI0::24::INSTR"},
                    &o, &error))
      << error;
  EXPECT_EQ(o.verb, Verb::Program);
  // Fatal on failure, because the elements are indexed next.
  ASSERT_EQ(o.program.size(), 2u);
  EXPECT_EQ(o.program[0].channel, 2);
  EXPECT_DOUBLE_EQ(o.program[0].seconds, 0.5);
  EXPECT_EQ(o.program[1].channel, 24);
  EXPECT_DOUBLE_EQ(o.program[1].seconds, 16777.215);
  EXPECT_EQ(*o.visa, "/opt/visa/libvisa.so");
  EXPECT_EQ(o.resource, "GPIB-VXI0::24::INSTR");
  EXPECT_FALSE(o.journal);

  ASSERT_TRUE(parse({"off", "24", "1"}, &o, &error)) << error;
  EXPECT_EQ(o.verb, Verb::Off);
  // Channels stay in the order given; they are not sorted.
  EXPECT_EQ(o.channels, (std::vector<int>{24, 1}));
  EXPECT_TRUE(o.resource.empty());
  EXPECT_FALSE(o.visa.has_value());

  // The options still hold channels 24 and 1 from the parse above, so the empty lists show that
  // they were cleared.
  for (const char* verb : {"list", "state", "selftest", "reset", "revision"}) {
    ASSERT_TRUE(parse({verb}, &o, &error)) << verb << ": " << error;
    EXPECT_TRUE(o.channels.empty() && o.program.empty()) << verb;
  }
  ASSERT_TRUE(parse({"state", "--help"}, &o, &error));
  // --help wins over the command it is given with.
  EXPECT_EQ(o.verb, Verb::Help);

  ASSERT_TRUE(parse({"list", "--all"}, &o, &error)) << error;
  EXPECT_TRUE(o.all);
  ASSERT_TRUE(parse({"state", "--watch"}, &o, &error)) << error;
  EXPECT_TRUE(o.watch);
  // 0.1 is the interval when none is given.
  EXPECT_DOUBLE_EQ(o.interval, 0.1);
  ASSERT_TRUE(parse({"--interval=0,5", "state", "--watch"}, &o, &error)) << error;
  EXPECT_DOUBLE_EQ(o.interval, 0.5);
  // 3600 is the longest interval taken; "3600,001" is among the usage errors below.
  ASSERT_TRUE(parse({"state", "--watch", "--interval", "3600"}, &o, &error)) << error;
  EXPECT_DOUBLE_EQ(o.interval, 3600);
}

// Whether a usage error is to be given as JSON, read from any command line.
TEST(CtlCommandLine, AsksForJsonWhereverItStandsButNotAsAValue) {
  // An option that takes a separate value swallows the next word, so after -r, --resource or
  // --time the word --json is that value. "--resource=x" already has its value, so the --json
  // after it counts. Nothing after "--" is an option. An unknown command or a doubled --json makes
  // the line a usage error, yet that error must still come as JSON.
  const struct {
    std::vector<std::string> args;
    bool json;
  } cases[] = {
      {{"--json"}, true},
      {{"blink", "--json"}, true},
      {{"state", "--json", "--json"}, true},
      {{"state"}, false},
      {{"state", "-r", "--json"}, false},
      {{"state", "--resource", "--json"}, false},
      {{"pulse", "1", "--time", "--json"}, false},
      {{"state", "--visa=--json"}, false},
      {{"state", "--resource=x", "--json"}, true},
      {{"--", "--json"}, false},
      {{"--jsonx"}, false},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(orvexctl::asksForJson(c.args), c.json) << joined;
  }
}

// The rows cover missing and unknown commands, channels outside 1 to 24 or given twice, bad or
// missing values, repeated options and options that belong to another command. Only the presence
// and shape of the error are checked, not its wording.
TEST(CtlCommandLine, EverythingElseIsAUsageErrorWithOneLine) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--json"},
      {"blink", "3"},
      {"on"},
      {"on", "0"},
      {"on", "25"},
      {"on", "3x"},
      {"on", "3", "3"},
      {"pulse", "3"},
      {"pulse", "3", "--time"},
      {"pulse", "3", "--time", "0"},
      {"pulse", "3", "--time", "1e3"},
      {"pulse", "--time", "1"},
      {"on", "3", "--time", "1"},
      {"program"},
      {"program", "3"},
      {"program", "3=abc"},
      {"program", "25=1"},
      {"program", "3=1", "3=2"},
      {"state", "3"},
      {"list", "-r", "VXI0::24::INSTR"},
      {"state", "-r"},
      {"state", "-r", ""},
      {"state", "-r", std::string(256, 'V')},
      {"state", "--visa="},
      {"state", "--visa"},
      {"state", "--verbose"},
      {"state", "--visadir=x"},
      // An option given twice is a mistake, whichever was meant.
      {"pulse", "1", "--time", "1", "--time", "2"},
      {"pulse", "1", "--time=1", "--time", "1"},
      {"state", "--json", "--json"},
      {"state", "--no-journal", "--no-journal"},
      {"state", "-r", "VXI0::24::INSTR", "--resource=VXI0::24::INSTR"},
      {"state", "--visa=sim", "--visa", "sim"},
      {"list", "--all", "--all"},
      {"state", "--watch", "--watch"},
      {"state", "--watch", "--interval", "1", "--interval", "1"},
      // Options of one command given to another.
      {"state", "--all"},
      {"list", "--watch"},
      {"on", "1", "--watch"},
      {"state", "--interval", "1"},
      {"state", "--watch", "--interval"},
      {"state", "--watch", "--interval", "0,001"},
      {"state", "--watch", "--interval", "3600,001"},
      {"state", "--watch", "--interval", "-1"},
  };
  for (const auto& args : bad) {
    std::string joined;
    for (const auto& a : args) joined += "[" + a + "]";
    // Fresh for each row, so no error text can be left over from the row before.
    CtlOptions o;
    std::string error;
    EXPECT_FALSE(parse(args, &o, &error)) << joined;
    EXPECT_FALSE(error.empty()) << joined;
    // The message must not hold a line break, not even at its end.
    EXPECT_EQ(error.find('\n'), std::string::npos) << joined << ": " << error;
  }
}

}  // namespace
