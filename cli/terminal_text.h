// The driver's texts are Windows-1251; a terminal shows its locale's encoding
// and JSON is UTF-8, so every text is converted on its way out.
#ifndef ORVEX_CLI_TERMINAL_TEXT_H
#define ORVEX_CLI_TERMINAL_TEXT_H

#include <string>

namespace orvexctl {

// From `from` to `to` (iconv names); characters `to` lacks are transliterated
// or become '?', as do bytes that are not valid in `from`.
std::string convertText(const std::string& text, const char* from, const std::string& to);

inline std::string fromCp1251(const std::string& text, const std::string& codeset) {
  return convertText(text, "CP1251", codeset);
}

// The encoding of the terminal's locale: nl_langinfo(CODESET), after
// setlocale(LC_ALL, "").
std::string terminalCodeset();

inline std::string cp1251ToTerminal(const std::string& text) {
  return fromCp1251(text, terminalCodeset());
}
inline std::string utf8ToTerminal(const std::string& text) {
  return convertText(text, "UTF-8", terminalCodeset());
}

inline std::string cp1251ToUtf8(const std::string& text) {
  return fromCp1251(text, "UTF-8");
}

}  // namespace orvexctl

#endif
