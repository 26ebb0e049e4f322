// A strict reader of the context-help file format, for tests: it keeps every
// topic and lists every way in which the file breaks the format, so a test can
// show all problems at once instead of stopping at the first.
#ifndef ORVEX_TESTS_HELP_HLP_CHECKER_H
#define ORVEX_TESTS_HELP_HLP_CHECKER_H

#include <istream>
#include <map>
#include <string>
#include <vector>

struct HlpTopic {
  std::string title;
  std::vector<std::string> body;  // lines; trailing blank lines dropped
  int line = 0;                   // line of the header, 1-based
};

struct HlpContents {
  std::map<unsigned, HlpTopic> topics;
  std::vector<std::string> problems;  // "line N: what is wrong"
};

// Reads the whole stream. A topic header is "[N] Title", N decimal.
HlpContents checkHlp(std::istream& in);

// True when the text is well-formed UTF-8.
bool isValidUtf8(const std::string& text);

#endif
