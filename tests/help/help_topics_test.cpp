// The context-help file ORVEX.hlp, read by the run-time's own reader as the
// help pop-up reads it: the shipped file, and the reader on small files.
// Which control shows which topic is checked end to end (tests/e2e).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ui/help/help_file.h"

namespace {

TEST(HelpTopics, ShippedFileReadsAndEveryTopicSaysSomething) {
  std::map<unsigned, HelpTopic> topics;
  std::string error;
  ASSERT_TRUE(readHelpFile(ORVEX_HELP_HLP_PATH, topics, error)) << error;
  EXPECT_FALSE(topics.empty());
  for (const auto& [context, topic] : topics) {
    EXPECT_FALSE(topic.title.empty()) << "topic " << context;
    EXPECT_FALSE(topic.body.empty()) << "topic " << context << " " << topic.title;
  }
}

// Each test writes its files into a folder of its own, removed afterwards.
class HelpReader : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "orvex-help-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Reads `text` as a help file; on failure `error` names the file and line.
  bool read(const std::string& text, std::map<unsigned, HelpTopic>& topics, std::string& error) {
    path_ = folder_ + "/ORVEX.hlp";
    std::ofstream(path_, std::ios::binary) << text;
    return readHelpFile(path_, topics, error);
  }
  std::string path_;

 private:
  std::string folder_;
};

TEST_F(HelpReader, TopicsAndParagraphs) {
  struct Case {
    const char* what;
    std::string text;
  };
  const std::string plain =
      "# comment\n"
      "\n"
      "[7] Seven\n"
      "first\n"
      "\n"
      "second\n"
      "\n"
      "\n"
      "[12] Twelve\n"
      "only\n";
  std::string crlf;
  for (char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const Case cases[] = {
      {"plain", plain},
      {"a byte-order mark before the first line", "\xEF\xBB\xBF" + plain},
      {"a byte-order mark before a header", "\xEF\xBB\xBF" + plain.substr(plain.find('['))},
      {"Windows line ends", crlf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<unsigned, HelpTopic> topics;
    std::string error;
    ASSERT_TRUE(read(c.text, topics, error)) << error;
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_EQ(topics[7].title, "Seven");
    EXPECT_EQ(topics[7].body, "first\n\nsecond");
    EXPECT_EQ(topics[12].title, "Twelve");
    EXPECT_EQ(topics[12].body, "only");
  }
}

TEST_F(HelpReader, BrokenFilesAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    std::string expected;  // after "<path>:"
  };
  const Case cases[] = {
      {"stray\n[1] One\nbody\n", "1: text before the first topic"},
      {"[1] One\nbody\n[1x] Bad\n", "3: malformed topic header"},
      {"[1] One\nbody\n[] Empty\n", "3: malformed topic header"},
      {"[1] One\nbody\n[99999999999] Big\n", "3: malformed topic header"},
      {"[1] One\nbody\n[1] Again\nmore\n", "3: context 1 appears twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::map<unsigned, HelpTopic> topics{{5, {"left", "over"}}};
    std::string error;
    EXPECT_FALSE(read(c.text, topics, error));
    EXPECT_EQ(error, path_ + ":" + c.expected);
    EXPECT_TRUE(topics.empty());
  }
}

}  // namespace
