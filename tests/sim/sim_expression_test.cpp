/*
 * Checks how resource expressions are compiled and matched and how resource names are parsed,
 * without opening a VISA session. An expression goes through compile() first, which accepts or
 * refuses it and can hand back a reason; matches() then answers for whole descriptors, and after a
 * refusal it answers false. Tables drive the tests, with a fresh object for each row so that
 * nothing carries over from the row before. The work of the matcher is bounded by a count of
 * entered states instead of elapsed time, so the result does not depend on the speed of the
 * machine.
 */
#include <gtest/gtest.h>

#include <string>

#include "resource_expression.h"
#include "resource_name.h"

namespace {

using visasim::ParsedResource;
using visasim::ResourceClass;
using visasim::ResourceExpression;

struct MatchCase {
  const char* expression;
  const char* descriptor;
  bool matches;
};

TEST(SimExpression, MatchesWholeDescriptorsWithoutRegardToCase) {
  // A question mark stands for any one character, while * and + repeat the item before them. So ?*
  // takes any run, but 2* takes only 2s: VXI0::2*::INSTR accepts an empty address and 222, not 24.
  // The match must cover the descriptor from end to end, which is why VXI?* refuses
  // GPIB-VXI0::MEMACC. Case is ignored in negated classes too: [^a-z] refuses the V of VXI0.
  const MatchCase cases[] = {
      {"?*VXI[0-9]*::?*INSTR", "VXI0::24::INSTR", true},
      {"?*VXI[0-9]*::?*INSTR", "GPIB-VXI0::24::INSTR", true},
      {"?*VXI[0-9]*::?*INSTR", "vxi12::5::instr", true},
      {"?*VXI[0-9]*::?*INSTR", "VXI0::MEMACC", false},
      {"?*VXI[0-9]*::?*INSTR", "VXI0::0::BACKPLANE", false},
      {"?*VXI[0-9]*::?*INSTR", "GPIB0::5::INSTR", false},
      {"VXI0::24::INSTR", "VXI0::24::INSTR", true},
      {"VXI0::24::INSTR", "VXI0::24::INSTRX", false},
      {"VXI0::24::INSTR", "XVXI0::24::INSTR", false},
      {"VXI?*", "VXI0::MEMACC", true},
      {"VXI?*", "GPIB-VXI0::MEMACC", false},
      {"VXI[^0]::?*", "VXI1::5::INSTR", true},
      {"VXI[^0]::?*", "VXI0::5::INSTR", false},
      {"VXI0::(24|32)::INSTR", "VXI0::32::INSTR", true},
      {"VXI0::(24|32)::INSTR", "VXI0::16::INSTR", false},
      {"VXI0::[0-9]+::INSTR", "VXI0::123::INSTR", true},
      {"VXI0::[0-9]+::INSTR", "VXI0::::INSTR", false},
      {"VXI0::2*::INSTR", "VXI0::::INSTR", true},
      {"VXI0::2*::INSTR", "VXI0::222::INSTR", true},
      {"VXI0::2*::INSTR", "VXI0::24::INSTR", false},
      {"(VXI|GPIB-VXI)0::?*", "GPIB-VXI0::24::INSTR", true},
      {"(ab)+", "ababab", true},
      {"(ab)+", "ababa", false},
      {"VXI0\\:\\:24::INSTR", "VXI0::24::INSTR", true},
      {"INSTR\\?", "INSTR?", true},
      {"INSTR\\?", "INSTRX", false},
      {"INSTR\\*", "INSTR*", true},
      {"[a-z]+0::?*", "VXI0::24::INSTR", true},
      {"[A-Z\\-]+0::?*", "gpib-vxi0::24::INSTR", true},
      {"[^a-z]?*", "VXI0::MEMACC", false},
      {"?*::MEMACC|?*::BACKPLANE", "VXI0::0::BACKPLANE", true},
      {"?*::MEMACC|?*::BACKPLANE", "VXI0::24::INSTR", false},
      {"((VXI)*)*0::24::INSTR", "VXIVXI0::24::INSTR", true},
      {"(?*)*x", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaay", false},
      // Repetitions of repetitions, found by fuzzing: these used to exhaust memory.
      {"?******************************INSTR", "VXI0::24::INSTR", true},
      {"?******************************INSTR", "VXI0::24::INSTX", false},
      {"((((((((((?*)*)*)*)*)*)*)*)*)*)*::MEMACC", "GPIB-VXI12::MEMACC", true},
      {"?++++++++++++++++++++++++++++++", "", false},
  };
  for (const MatchCase& c : cases) {
    ResourceExpression e;
    // Stops the test at an expression that does not compile, since the answer of matches() would
    // then say nothing about the row.
    ASSERT_TRUE(e.compile(c.expression, nullptr)) << c.expression;
    EXPECT_EQ(e.matches(c.descriptor), c.matches) << c.expression << " on " << c.descriptor;
  }
}

TEST(SimExpression, MalformedExpressionsAreRefusedWithAReason) {
  // The refusals cover unbalanced groups and classes, empty groups, classes and alternatives, a
  // repetition with nothing before it, a backslash with nothing after it, and a range that runs
  // backwards (9-0).
  const char* malformed[] = {"",   "(VXI",  "VXI)", "[0-9",  "[]",   "*VXI", "VXI|", "|VXI",
                             "()", "VXI\\", "+",    "[9-0]", "a||b", "VXI]", "[^]",  "(a|)b"};
  for (const char* m : malformed) {
    ResourceExpression e;
    std::string why;
    EXPECT_FALSE(e.compile(m, &why)) << m;
    EXPECT_FALSE(why.empty()) << m;
    // A refused expression must match nothing, so a caller that overlooks the result of compile()
    // does not select resources by accident.
    EXPECT_FALSE(e.matches("VXI0::24::INSTR")) << m;
  }
  // Deep nesting is refused instead of recursing without bound.
  std::string deep = std::string(100000, '(') + "a" + std::string(100000, ')');
  ResourceExpression e;
  // At 200001 characters this also exceeds the length limit. A short expression just one group too
  // deep is tried in the table of limits below.
  EXPECT_FALSE(e.compile(deep, nullptr));
}

// Needed for pieces of several characters, because the counting constructor of std::string repeats
// a single character only. Zero times gives an empty string.
std::string repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(SimExpression, ExpressionsBeyondTheLimitsAreRefused) {
  using E = ResourceExpression;
  // The prefix VXI0:: takes 6 characters, so the whole comes to exactly kMaxLength and one more
  // character must tip it over.
  const std::string longest = "VXI0::" + std::string(E::kMaxLength - 6, '?');
  const std::string run = "?" + std::string(E::kMaxRepetitionRun, '*');
  const std::string plusRun = "?" + std::string(E::kMaxRepetitionRun, '+');
  // Opens kMaxGroupDepth groups around one item and repeats each as it closes; the row that wraps
  // this in one more pair must be refused.
  const std::string deepest =
      std::string(E::kMaxGroupDepth, '(') + "?" + repeated(")*", E::kMaxGroupDepth);
  struct Case {
    std::string expression;
    const char* reason;  // nullptr: accepted
  };
  // Accepted rows sit exactly on a limit and refused ones beyond it. Positions count from 1: in
  // run + "*" the question mark is at 1, the 32 allowed stars at 2 to 33, and the offending one at
  // 34. A closing parenthesis ends a run, so 32 stars inside a group and 32 plus signs after it
  // are accepted. With 32000 stars both limits are broken, and the length is what gets reported.
  const Case cases[] = {
      {longest, nullptr},
      {longest + "?", "longer than 1024 characters"},
      {std::string(200000, '?'), "longer than 1024 characters"},
      {run, nullptr},
      {run + "*", "more than 32 repetition operators in a row at position 34"},
      {"?" + std::string(32000, '*'), "longer than"},
      {"(" + run + ")" + std::string(E::kMaxRepetitionRun, '+') + "::INSTR", nullptr},
      {plusRun + "+", "more than 32 repetition operators"},
      {deepest, nullptr},
      {"(" + deepest + ")", "groups nested too deeply"},
  };
  for (const Case& c : cases) {
    // Cut to 80 characters because one of the expressions is 200000 long and would flood a failure
    // message.
    SCOPED_TRACE(c.expression.substr(0, 80));
    ResourceExpression e;
    std::string why;
    EXPECT_EQ(e.compile(c.expression, &why), c.reason == nullptr) << why;
    if (c.reason != nullptr) {
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
  }
}

// Patterns at the limits that cost a backtracking or memoising matcher
// quadratic or exponential work (minutes for this table); each decides a
// descriptor of the longest length entering every state at most once per
// position.
TEST(SimExpression, PatternsAtTheLimitsDecideLongDescriptors) {
  const std::string longDescriptor = std::string(254, 'a');
  struct Case {
    std::string expression;
    std::string descriptor;
    bool matches;
  };
  // The repeat counts bring the longest rows close to the length limit: 510 times ?* plus one
  // character is 1021, and 146 times (a|aa)* plus one is 1023. Each question mark takes exactly
  // one character, so 254 of them fit the descriptor and 255 do not.
  const Case cases[] = {
      {repeated("?*", 510) + "x", longDescriptor, false},
      {repeated("?*", 510) + "a", longDescriptor, true},
      {repeated("(a|aa)*", 146) + "b", longDescriptor, false},
      {repeated("(a*)*", 204), longDescriptor, true},
      {std::string(64, '(') + "a" + repeated(")*", 64) + "b", longDescriptor, false},
      {std::string(64, '(') + "a" + repeated(")+", 64), longDescriptor, true},
      {repeated("?", 254), longDescriptor, true},
      {repeated("?", 255), longDescriptor, false},
      {"(" + repeated("a|", 300) + "b)+", longDescriptor, true},
      {"(" + repeated("a|", 300) + "b)+", longDescriptor + "c", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression.substr(0, 80));
    ResourceExpression e;
    std::string why;
    ASSERT_TRUE(e.compile(c.expression, &why)) << why;
    size_t entered = 0;
    EXPECT_EQ(e.matches(c.descriptor, &entered), c.matches);
    // Without this, a matcher that left the count at zero would pass the upper bound below.
    EXPECT_GT(entered, 0u);
    // A descriptor of n characters has n + 1 positions, counting the one after its end. For 254
    // characters and, say, 1000 states the bound is 255 * 1000 = 255000 entries.
    EXPECT_LE(entered, (c.descriptor.size() + 1) * e.stateCount());
  }
}

TEST(SimResourceName, ParsesTheVxiDescriptorForms) {
  struct Case {
    const char* name;
    ViUInt16 type;
    ViUInt16 number;
    ResourceClass cls;
    const char* canonical;
  };
  // Left-out parts get defaults: the interface number becomes 0, the class INSTR, and the address
  // of a backplane 0. So vxi::24 turns into VXI0::24::INSTR, and VXI::BACKPLANE into
  // VXI0::0::BACKPLANE. The canonical form is in upper case whatever the input was.
  const Case cases[] = {
      {"VXI0::24::INSTR", VI_INTF_VXI, 0, ResourceClass::Instr, "VXI0::24::INSTR"},
      {"vxi::24", VI_INTF_VXI, 0, ResourceClass::Instr, "VXI0::24::INSTR"},
      {"Gpib-Vxi1::7::instr", VI_INTF_GPIB_VXI, 1, ResourceClass::Instr, "GPIB-VXI1::7::INSTR"},
      {"VXI12::5::INSTR", VI_INTF_VXI, 12, ResourceClass::Instr, "VXI12::5::INSTR"},
      {"VXI0::MEMACC", VI_INTF_VXI, 0, ResourceClass::Memacc, "VXI0::MEMACC"},
      {"VXI::BACKPLANE", VI_INTF_VXI, 0, ResourceClass::Backplane, "VXI0::0::BACKPLANE"},
      {"VXI2::3::backplane", VI_INTF_VXI, 2, ResourceClass::Backplane, "VXI2::3::BACKPLANE"},
  };
  for (const Case& c : cases) {
    ParsedResource r;
    ASSERT_TRUE(visasim::parseResourceName(c.name, &r)) << c.name;
    EXPECT_EQ(r.interfaceType, c.type) << c.name;
    EXPECT_EQ(r.interfaceNumber, c.number) << c.name;
    EXPECT_EQ(r.cls, c.cls) << c.name;
    EXPECT_EQ(r.canonical, c.canonical) << c.name;
  }
  // Addresses end at 255, so 256 is refused, as is a negative one. MEMACC takes no address, a bare
  // VXI0 names neither an address nor a class, and a part after the class is an error instead of
  // being ignored.
  const char* invalid[] = {"",
                           "VXI0",
                           "VXI0::256::INSTR",
                           "VXI0::24::SOCKET",
                           "GPIB0::5::INSTR",
                           "VXIa::1::INSTR",
                           "VXI0::x::INSTR",
                           "VXI0::24::INSTR::X",
                           "VXI0::-1::INSTR",
                           "VXI0::24::MEMACC"};
  for (const char* name : invalid) {
    ParsedResource r;
    EXPECT_FALSE(visasim::parseResourceName(name, &r)) << name;
  }
}

}  // namespace
