// The driver's texts are Windows-1251; a terminal shows its locale's encoding
// and JSON is UTF-8, so every text is converted on its way out. Texts from
// outside (model names and resource names a VISA library gives, the operator's
// own arguments) are made valid UTF-8 first, and on a terminal their control
// characters are escaped, so they can neither split a line nor drive the
// terminal.
#ifndef ORVEX_CLI_TERMINAL_TEXT_H
#define ORVEX_CLI_TERMINAL_TEXT_H

#include <string>

#include "driver/cp1251_utf8.h"

namespace orvexctl {

// From `from` to `to` (iconv names); characters `to` lacks are transliterated
// or become '?', as do bytes that are not valid in `from`. A text that needs
// no change (valid UTF-8 to UTF-8, plain ASCII between encodings that hold
// ASCII as it is) is given back without opening a converter.
std::string convertText(const std::string& text, const char* from, const std::string& to);

// Windows-1251 read from the driver's own table (no conversion module is
// loaded for it); a byte with no character (0x98) becomes '?'.
inline std::string cp1251ToUtf8(const std::string& text) {
  return orvex::cp1251ToUtf8(text);
}

// The encoding of the terminal's locale: nl_langinfo(CODESET), the user's
// LC_CTYPE taken first (takeCharacterLocale).
std::string terminalCodeset();

// Plain ASCII is the same in every encoding a locale can name, so it goes out
// as it is, without the terminal's locale being loaded for it.
std::string utf8ToTerminal(const std::string& text);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool isUtf8(const std::string& text);

// A text a VISA library gave: kept when it is UTF-8, otherwise read as
// Windows-1251 (the encoding of that heritage), so the result is UTF-8.
std::string outsideToUtf8(const std::string& text);

// UTF-8 made safe for one field of one line: C0 controls (tab and line breaks
// among them), DEL, C1 controls, the Unicode line and paragraph separators and
// bytes that are not UTF-8 become \xNN, each byte of a sequence so; a
// backslash stays as it is.
std::string printableText(const std::string& utf8);

// UTF-8 text for the terminal: escaped, then in the terminal's encoding.
inline std::string terminalText(const std::string& utf8) {
  return utf8ToTerminal(printableText(utf8));
}

}  // namespace orvexctl

#endif
