/*
 * Turns the raw bytes of a manual page into text. decodePage tries a byte-order mark first, then
 * the name declaredCharset finds in the lower-cased start of the page, and falls back to UTF-8
 * when there is no usable name or decodeCharset refuses it. A style sheet's rule and an HTML
 * page's meta tags are looked for separately, so a page that opens with the rule is not searched
 * for tags.
 */
#include "ui/help/page_charset.h"

#include <QStringDecoder>
#include <algorithm>

#include "ui/platform/cp1251_text.h"

namespace orvexui {
namespace {

// Browsers look for the declaration in the first 1024 bytes; so does this.
constexpr qsizetype kPrescanBytes = 1024;
constexpr qsizetype kMaxNameLength = 40;

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
         c == ':';
}

// The name after "charset" (then optional blanks, '=', optional quote) at `at`.
QByteArray nameAfterCharset(const QByteArray& text, qsizetype at) {
  at += 7;  // "charset"
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at >= text.size() || text[at] != '=') return QByteArray();
  ++at;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '"' ||
                              text[at] == '\''))
    ++at;
  qsizetype end = at;
  while (end < text.size() && isNameChar(text[end]) && end - at <= kMaxNameLength) ++end;
  // The scan stops at 41 characters, one past the limit, so an overlong name is refused whole
  // instead of being cut to 40.
  if (end - at > kMaxNameLength) return QByteArray();
  return text.mid(at, end - at);
}

}  // namespace

QByteArray declaredCharset(const QByteArray& page) {
  const QByteArray head = page.left(kPrescanBytes).toLower();
  if (head.startsWith("@charset")) {
    const qsizetype quote = head.indexOf('"');
    // For a page starting @charset "utf-8" the quotes are at 9 and 15, which leaves a name of 5
    // characters.
    const qsizetype close = quote < 0 ? -1 : head.indexOf('"', quote + 1);
    if (close > quote + 1 && close - quote - 1 <= kMaxNameLength) {
      const QByteArray name = head.mid(quote + 1, close - quote - 1);
      if (std::all_of(name.begin(), name.end(), isNameChar)) return name;
    }
    return QByteArray();
  }
  for (qsizetype meta = head.indexOf("<meta"); meta >= 0; meta = head.indexOf("<meta", meta + 5)) {
    const qsizetype end = head.indexOf('>', meta);
    // A tag cut off by the end of the prescan has no '>', and the length -1 then takes all that is
    // left.
    const QByteArray tag = head.mid(meta, end < 0 ? -1 : end - meta);
    const qsizetype at = tag.indexOf("charset");
    if (at < 0) continue;
    const QByteArray name = nameAfterCharset(tag, at);
    if (!name.isEmpty()) return name;
  }
  return QByteArray();
}

QString decodePage(const QByteArray& page) {
  if (auto bom = QStringConverter::encodingForData(page)) {
    QStringDecoder decoder(*bom);
    return decoder(page);
  }
  const QByteArray charset = declaredCharset(page);
  QString text;
  if (!charset.isEmpty() && charset != "utf-8" && charset != "utf8" &&
      decodeCharset(page, charset.constData(), &text))
    return text;
  return QString::fromUtf8(page);
}

}  // namespace orvexui
