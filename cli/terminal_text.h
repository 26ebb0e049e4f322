// The driver's texts are Windows-1251; a terminal shows its locale's encoding
// and JSON is UTF-8, so every text is converted on its way out.
#ifndef ORVEX_CLI_TERMINAL_TEXT_H
#define ORVEX_CLI_TERMINAL_TEXT_H

#include <string>

namespace orvexctl {

// To `codeset` (an iconv name); characters it lacks are transliterated or
// become '?', so the result is always valid in it.
std::string fromCp1251(const std::string& text, const std::string& codeset);

// To the encoding of the terminal's locale (nl_langinfo(CODESET), after
// setlocale(LC_ALL, "")).
std::string cp1251ToTerminal(const std::string& text);

inline std::string cp1251ToUtf8(const std::string& text) {
  return fromCp1251(text, "UTF-8");
}

}  // namespace orvexctl

#endif
