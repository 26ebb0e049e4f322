/*
 * Validates, escapes and re-encodes text on its way to a terminal or to JSON. One strict UTF-8
 * decoder serves both the validity test, which walks a text with it, and the escaper, which uses
 * it to tell whole characters from stray bytes. Conversion opens iconv only when neither short cut
 * applies. Escaping has to come before conversion, because the escaper reads UTF-8 and would take
 * another encoding's bytes for broken sequences.
 */
#include "cli/terminal_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdio>

#include "cli/user_locale.h"

namespace orvexctl {

namespace {

// The length of the well-formed UTF-8 sequence at `at` and its code point, or
// 0 when the bytes there are not one.
size_t utf8Sequence(const std::string& s, size_t at, unsigned long* code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  // C0 and C1 could begin only overlong two-byte forms, and F5 and above would pass U+10FFFF, so
  // neither is accepted as a lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    *code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    *code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    *code = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > s.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    *code = (*code << 6) | (byte(at + i) & 0x3Fu);
  }
  // Indexed by length: E0 80 AF decodes to 0x2F, below the 0x800 a three-byte form must reach, so
  // it is refused.
  const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (*code < least[length] || *code > 0x10FFFF) return 0;  // overlong or too large
  if (*code >= 0xD800 && *code <= 0xDFFF) return 0;         // surrogates
  return length;
}

bool printable(unsigned long code) {
  if (code < 0x20 || code == 0x7F) return false;      // C0 controls and DEL
  if (code >= 0x80 && code < 0xA0) return false;      // C1 controls, the 8-bit CSI among them
  return code != 0x2028 && code != 0x2029;            // line and paragraph separators
}

// An encoding's name as iconv compares them: upper case, without '-' and '_'.
std::string encodingKey(const char* name) {
  std::string key;
  // Stopping at '/' keeps an iconv suffix such as //TRANSLIT out of the key.
  for (const char* p = name; *p != '\0' && *p != '/'; ++p) {
    const char c = *p;
    if (c == '-' || c == '_') continue;
    key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return key;
}

// The encodings a locale names that keep the 128 ASCII characters as they are.
bool holdsAsciiAsIs(const std::string& key) {
  // Matched as prefixes of an encodingKey() result: ISO-8859-5 becomes ISO88595 and matches
  // ISO8859. An encoding missing here only loses the short cut and goes through iconv.
  static constexpr const char* kPrefixes[] = {
      "UTF8", "ANSIX3.41968", "ASCII", "USASCII", "ISO8859", "KOI8", "CP125", "WINDOWS125",
      "CP866", "IBM866", "GB2312", "GBK", "GB18030", "EUCJP", "EUCKR", "EUCTW", "BIG5"};
  for (const char* prefix : kPrefixes)
    if (key.rfind(prefix, 0) == 0) return true;
  return false;
}

bool isAscii(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

bool isUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    unsigned long code = 0;
    const size_t n = utf8Sequence(text, i, &code);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string outsideToUtf8(const std::string& text) {
  // The text is judged whole: one malformed byte sends all of it through the Windows-1251 table.
  return isUtf8(text) ? text : cp1251ToUtf8(text);
}

std::string printableText(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    unsigned long code = 0;
    size_t n = utf8Sequence(utf8, i, &code);
    if (n != 0 && printable(code)) {
      out.append(utf8, i, n);
      i += n;
      continue;
    }
    // A stray byte is escaped alone and decoding resumes at the next, so a broken sequence cannot
    // swallow a good character after it. A valid but unprintable one is escaped whole: U+2028
    // gives \xE2\x80\xA8.
    if (n == 0) n = 1;
    for (size_t k = 0; k < n; ++k) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(utf8[i + k]));
      out += escaped;
    }
    i += n;
  }
  return out;
}

std::string convertText(const std::string& text, const char* from, const std::string& target) {
  const std::string fromKey = encodingKey(from), toKey = encodingKey(target.c_str());
  // Equal encodings are not enough: malformed UTF-8 must still go through iconv to have its bad
  // bytes replaced.
  if (fromKey == "UTF8" && toKey == "UTF8" && isUtf8(text)) return text;
  if (isAscii(text) && holdsAsciiAsIs(fromKey) && holdsAsciiAsIs(toKey)) return text;
  iconv_t cd = iconv_open((target + "//TRANSLIT").c_str(), from);
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("ASCII//TRANSLIT", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;  // no iconv at all: as it is
  std::string out;
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char buffer[1024];
  while (inLeft > 0) {
    char* to = buffer;
    size_t toLeft = sizeof buffer;
    const size_t r = iconv(cd, &in, &inLeft, &to, &toLeft);
    out.append(buffer, static_cast<size_t>(to - buffer));
    // E2BIG only means the buffer filled; its contents are already appended, so the loop continues
    // with it empty. Any other error steps over one input byte, which guarantees the loop ends.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // A byte the source leaves undefined, or one the target cannot show.
      out += '?';
      ++in;
      --inLeft;
    }
  }
  // A null input makes iconv emit what it still holds, such as the shift back to a stateful
  // encoding's initial state.
  char* to = buffer;
  size_t toLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &to, &toLeft);
  out.append(buffer, static_cast<size_t>(to - buffer));
  iconv_close(cd);
  return out;
}

std::string utf8ToTerminal(const std::string& text) {
  return isAscii(text) ? text : convertText(text, "UTF-8", terminalCodeset());
}

std::string terminalCodeset() {
  // Must come first: nl_langinfo reports the current LC_CTYPE, which is the C locale's until it is
  // taken.
  takeCharacterLocale();
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && *codeset != '\0' ? codeset : "ASCII";
}

}  // namespace orvexctl
