/*
 * Reads a help file in one pass and records each problem with its line number, then carries on. A
 * header ends the topic before it and starts the next; the lines that follow go to whichever topic
 * is current. Ending a topic trims its trailing blank lines and reports an empty body, so this
 * must also happen once after the last line.
 */
#include "hlp_checker.h"

#include <cstdint>

namespace {

bool isBlank(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

// "[N] Title" with N a decimal number below 2^32; false for anything else.
bool parseHeader(const std::string& line, unsigned* context, std::string* title) {
  size_t close = line.find(']');
  // A bracket at index 1 means an empty number, as in "[] Title".
  if (line.empty() || line[0] != '[' || close == std::string::npos || close == 1) return false;
  uint64_t n = 0;
  for (size_t i = 1; i < close; ++i) {
    char c = line[i];
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
    // Testing after each digit keeps n far from overflowing 64 bits: 4294967295 passes, 4294967296
    // is refused.
    if (n > UINT32_MAX) return false;
  }
  size_t start = line.find_first_not_of(' ', close + 1);
  *context = static_cast<unsigned>(n);
  *title = start == std::string::npos ? std::string() : line.substr(start);
  return true;
}

}  // namespace

bool isValidUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Lead bytes C0, C1 and F5..FF never occur; 80..BF only follow a lead byte.
    int follow = c < 0x80 ? 0 : c < 0xC2 ? -1 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF5 ? 3 : -1;
    if (follow < 0) return false;
    for (int k = 1; k <= follow; ++k) {
      // Each following byte must exist and have the form 10xxxxxx, so a sequence cut off by the
      // end of the text is refused.
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
        return false;
    }
    i += static_cast<size_t>(follow) + 1;
  }
  return true;
}

HlpContents checkHlp(std::istream& in) {
  HlpContents out;
  // Points into out.topics; std::map keeps its elements in place, so later insertions leave it
  // valid.
  HlpTopic* current = nullptr;
  unsigned currentContext = 0;
  auto problem = [&](int line, const std::string& what) {
    out.problems.push_back("line " + std::to_string(line) + ": " + what);
  };
  auto finish = [&]() {
    if (current == nullptr) return;
    while (!current->body.empty() && isBlank(current->body.back())) current->body.pop_back();
    if (current->body.empty())
      problem(current->line, "topic " + std::to_string(currentContext) + " has no text");
  };

  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!isValidUtf8(line)) problem(number, "not UTF-8");
    if (!line.empty() && line[0] == '[') {
      unsigned context = 0;
      std::string title;
      if (!parseHeader(line, &context, &title)) {
        problem(number, "malformed topic header '" + line + "'");
        // The previous topic stays current, so lines after a malformed header join its body.
        continue;
      }
      finish();
      if (title.empty()) problem(number, "topic " + std::to_string(context) + " has no title");
      auto [it, inserted] = out.topics.try_emplace(context);
      if (!inserted) {
        problem(number, "topic " + std::to_string(context) + " repeats the one of line " +
                            std::to_string(it->second.line));
        current = nullptr;  // the first one stands; this body is not kept
        continue;
      }
      it->second.title = title;
      it->second.line = number;
      current = &it->second;
      currentContext = context;
      continue;
    }
    if (current != nullptr) {
      // Blank lines are kept here because they separate paragraphs; finish() drops those at the
      // end.
      current->body.push_back(line);
    } else if (out.topics.empty() && !isBlank(line) && line[0] != '#') {
      problem(number, "text before the first topic");
    }
  }
  finish();
  return out;
}
