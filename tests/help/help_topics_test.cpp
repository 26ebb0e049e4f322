// The context-help file: every control that has a help context number must
// find a topic that says something, and the file must read cleanly.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "hlp_checker.h"
#include "ui/help/help_file.h"

namespace {

// Every non-zero context number that the panels' controls ask for.
const std::set<unsigned> kPanelContexts = {106, 107, 108, 112, 113, 119, 125, 126,
                                           127, 128, 129, 150, 171, 172, 173, 174,
                                           176, 177, 178, 179, 180, 181, 182, 188};

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

HlpContents shippedFile() {
  std::ifstream in(ORVEX_HELP_HLP_PATH, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << ORVEX_HELP_HLP_PATH;
  return checkHlp(in);
}

TEST(HelpTopics, ShippedFileFollowsTheFormat) {
  HlpContents hlp = shippedFile();
  EXPECT_TRUE(hlp.problems.empty()) << joined(hlp.problems);
  EXPECT_FALSE(hlp.topics.empty());
}

TEST(HelpTopics, EveryPanelContextHasATopicWithText) {
  // Read by the panel run-time's own reader, as the help pop-up reads it.
  std::map<unsigned, HelpTopic> topics;
  std::string error;
  ASSERT_TRUE(readHelpFile(ORVEX_HELP_HLP_PATH, topics, error)) << error;
  for (unsigned context : kPanelContexts) {
    SCOPED_TRACE("context " + std::to_string(context));
    auto it = topics.find(context);
    ASSERT_NE(it, topics.end());
    EXPECT_FALSE(it->second.title.empty());
    EXPECT_FALSE(it->second.body.empty());
  }
}

TEST(HelpTopics, NoTopicThatNoControlAsksFor) {
  // A mistyped context number leaves a topic nobody can reach.
  for (const auto& [context, topic] : shippedFile().topics) {
    EXPECT_TRUE(kPanelContexts.count(context))
        << "topic " << context << " '" << topic.title << "' at line " << topic.line;
  }
}

TEST(HelpTopics, CheckerReadsTopicsAndParagraphs) {
  std::istringstream in(
      "# comment\n"
      "\n"
      "[7] Seven\n"
      "first\n"
      "\n"
      "second\n"
      "\n"
      "\n"
      "[12] Twelve\n"
      "only\n");
  HlpContents hlp = checkHlp(in);
  EXPECT_TRUE(hlp.problems.empty()) << joined(hlp.problems);
  ASSERT_EQ(hlp.topics.size(), 2u);
  EXPECT_EQ(hlp.topics[7].title, "Seven");
  EXPECT_EQ(hlp.topics[7].body, (std::vector<std::string>{"first", "", "second"}));
  EXPECT_EQ(hlp.topics[12].body, (std::vector<std::string>{"only"}));
}

TEST(HelpTopics, CheckerReportsEachKindOfBrokenFile) {
  struct Case {
    const char* text;
    const char* expected;  // part of the one problem reported
  };
  const Case cases[] = {
      {"stray\n[1] One\nbody\n", "line 1: text before the first topic"},
      {"[1] One\nbody\n[1x] Bad\n", "line 3: malformed topic header"},
      {"[1] One\nbody\n[] Empty\n", "line 3: malformed topic header"},
      {"[1] One\nbody\n[99999999999] Big\n", "line 3: malformed topic header"},
      {"[1]\nbody\n", "line 1: topic 1 has no title"},
      {"[1] One\n\n\n[2] Two\nbody\n", "line 1: topic 1 has no text"},
      {"[1] One\nbody\n[1] Again\nmore\n", "line 3: topic 1 repeats the one of line 1"},
      {"[1] One\nbad \xE0\xAF byte\n", "line 2: not UTF-8"},
      {"[1] One\n\xC0\xAF\n", "line 2: not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    HlpContents hlp = checkHlp(in);
    ASSERT_EQ(hlp.problems.size(), 1u) << joined(hlp.problems);
    EXPECT_NE(hlp.problems[0].find(c.expected), std::string::npos) << hlp.problems[0];
  }
}

}  // namespace
