/*
 * Scans the bytes left to right, copying printable ASCII and whole printable UTF-8 characters and
 * turning each remaining byte into a \xNN escape of its own.
 */
#include "ui/panels/one_line_text.h"

#include <cstdio>

namespace orvexpanels {

std::string oneLineText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    if (c >= 0xC2 && c <= 0xF4) {
      // A well-formed UTF-8 sequence of a printable code point stays as it is.
      length = c <= 0xDF ? 2 : c <= 0xEF ? 3 : 4;
      unsigned long code = c & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
      bool whole = i + length <= text.size();
      for (size_t k = 1; whole && k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        whole = (b & 0xC0u) == 0x80u;
        code = (code << 6) | (b & 0x3Fu);
      }
      // Indexed by length: the smallest code point that needs that many bytes. E0 80 AF decodes to
      // 0x2F, below 0x800, so this overlong form comes out as \xE0\x80\xAF.
      const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
      if (whole && code >= least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) &&
          code >= 0xA0 && code != 0x2028 && code != 0x2029) {
        out.append(text.substr(i, length));
        i += length;
        continue;
      }
      // Escape the lead byte alone and examine the next one afresh: C3 followed by 'A' gives
      // \xC3A.
      length = 1;
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
    out += escaped;
    i += length;
  }
  return out;
}

}  // namespace orvexpanels
