// Reader of ORVEX.hlp, the context-help file: UTF-8 text; '#' lines before
// the first topic are comments; a topic starts with a header line
// "[N] Title" (N decimal) and its body runs to the next header, blank lines
// separating paragraphs, trailing blank lines dropped. A line
// "Руководство: page.html" in a topic names the manual's page that tells more
// (a plain file name of ORVEX.chm); it is not part of the text.
#ifndef ORVEX_UI_HELP_HELP_FILE_H
#define ORVEX_UI_HELP_HELP_FILE_H

#include <map>
#include <string>

struct HelpTopic {
  std::string title;  // UTF-8
  std::string body;   // UTF-8, lines joined by '\n'
  std::string page;   // the manual's page the topic points to ("commands.html"), or empty
};

// Reads every topic of the file at `path` into `topics` (replacing what it
// held). Returns false with a one-line reason in `error` when the file cannot
// be read or is malformed (text before the first header, a bad or repeated
// context number, a manual page that is no plain .html name or is named twice).
bool readHelpFile(const std::string& path, std::map<unsigned, HelpTopic>& topics,
                  std::string& error);

#endif
