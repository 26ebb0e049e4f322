/*
 * Parses the context-help text into a map from context number to topic. The file is first read
 * whole into memory, then walked line by line, with `current` pointing at the topic being filled.
 * A header line trims the topic before it and starts the next one; other lines either set that
 * topic's manual page or extend its body. On failure the map is left empty and the error names the
 * path, with the line number when the text is malformed.
 */
#include "ui/help/help_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

bool isBlank(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

// "[N] Title" -> N and Title; false when the line is not a well-formed header.
bool parseHeader(const std::string& line, unsigned& context, std::string& title) {
  if (line.empty() || line[0] != '[') return false;
  size_t close = line.find(']');
  if (close == std::string::npos || close == 1) return false;
  std::string digits = line.substr(1, close - 1);
  // Checking the characters first keeps out the signs and spaces strtoul would accept. Ten digits
  // are enough for the largest context, 4294967295; 4294967296 also has ten and is left to the
  // range check below.
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 10)
    return false;
  errno = 0;
  unsigned long value = std::strtoul(digits.c_str(), nullptr, 10);
  if (errno != 0 || value > 0xFFFFFFFFul) return false;
  context = static_cast<unsigned>(value);
  size_t start = line.find_first_not_of(" \t", close + 1);
  title = start == std::string::npos ? std::string() : line.substr(start);
  while (!title.empty() && (title.back() == '\r' || title.back() == ' ')) title.pop_back();
  return true;
}

// "Руководство: page.html": the page a topic points to in the manual.
const std::string kManualPage = "Руководство:";

// A page is a plain file name of the manual: letters, digits, '-' and '_',
// ending in ".html", so it can never climb out of the file or be a URL.
bool isPageName(const std::string& name) {
  const std::string suffix = ".html";
  // A bare ".html" is refused, as at least one character must precede the suffix. For "a.html" the
  // loop below checks just the "a".
  if (name.size() <= suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  for (size_t i = 0; i + suffix.size() < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_'))
      return false;
  }
  return true;
}

void finishTopic(HelpTopic& topic) {
  while (!topic.body.empty() &&
         (topic.body.back() == '\n' || topic.body.back() == '\r' || topic.body.back() == ' '))
    topic.body.pop_back();
}

// The whole file, read with plain calls: the program reads it once, after its
// first paint, and a stream would bring the C++ locale machinery in with it.
bool readWholeFile(const std::string& path, std::string* bytes) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the S_ISREG check then
  // refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char chunk[16384];
  while (ok) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero is the end of the file; a negative count is a real error, and the bytes gathered so
      // far are not to be used.
      ok = n == 0;
      break;
    }
    bytes->append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}

}  // namespace

bool readHelpFile(const std::string& path, std::map<unsigned, HelpTopic>& topics,
                  std::string& error) {
  topics.clear();
  std::string bytes;
  if (!readWholeFile(path, &bytes)) {
    error = path + ": cannot open the help file";
    return false;
  }
  std::string line;
  HelpTopic* current = nullptr;
  int lineNo = 0;
  for (size_t at = 0; at < bytes.size();) {
    // A last line without a newline makes find() return npos, which min() turns into the end of
    // the text; `at` then passes the size and the loop ends.
    const size_t lineEnd = std::min(bytes.find('\n', at), bytes.size());
    line.assign(bytes, at, lineEnd - at);
    at = lineEnd + 1;
    ++lineNo;
    // A byte order mark left in place would hide a '[' or '#' that starts the first line.
    if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    unsigned context = 0;
    std::string title;
    if (!line.empty() && line[0] == '[') {
      if (!parseHeader(line, context, title)) {
        error = path + ":" + std::to_string(lineNo) + ": malformed topic header";
        topics.clear();
        return false;
      }
      if (current) finishTopic(*current);
      auto [it, inserted] = topics.emplace(context, HelpTopic{title, std::string()});
      if (!inserted) {
        error = path + ":" + std::to_string(lineNo) + ": context " + std::to_string(context) +
                " appears twice";
        topics.clear();
        return false;
      }
      // Map nodes do not move on insertion, so the pointer stays valid while later topics are
      // added.
      current = &it->second;
      continue;
    }
    if (!current) {
      // '#' marks a comment only up to the first header; inside a topic such a line is body text.
      if (line.empty() || line[0] == '#' || isBlank(line)) continue;
      // No topic has been stored yet, so the map is already empty and needs no clearing.
      error = path + ":" + std::to_string(lineNo) + ": text before the first topic";
      return false;
    }
    if (line.rfind(kManualPage, 0) == 0) {
      const size_t start = line.find_first_not_of(" \t", kManualPage.size());
      const size_t end = line.find_last_not_of(" \t");
      const std::string page =
          start == std::string::npos ? std::string() : line.substr(start, end - start + 1);
      const std::string where = path + ":" + std::to_string(lineNo) + ": ";
      if (!isPageName(page)) {
        error = where + "the manual's page must be a plain name ending in .html";
        topics.clear();
        return false;
      }
      if (!current->page.empty()) {
        error = where + "the topic names a second manual page";
        topics.clear();
        return false;
      }
      current->page = page;
      continue;
    }
    // Later blank lines are kept: an empty one gives the "\n\n" at which firstSentence cuts off
    // the first paragraph.
    if (current->body.empty() && isBlank(line)) continue;  // leading blank lines
    current->body += line;
    current->body += '\n';
  }
  // No header follows the last topic to trigger its trimming, so it is done here.
  if (current) finishTopic(*current);
  return true;
}
