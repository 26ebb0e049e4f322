// Texts cross the run-time's interface in Windows-1251; the screen shows
// Unicode. These conversions are the only place where that changes.
#ifndef ORVEX_UI_CP1251_TEXT_H
#define ORVEX_UI_CP1251_TEXT_H

#include <QByteArray>
#include <QString>
#include <string>

namespace orvexui {

// Decodes a NUL-terminated Windows-1251 text; a null pointer gives "".
QString fromCp1251(const char* text);

// Decodes bytes in the named character set (any name iconv knows); false
// when the set is unknown. Bytes the set does not define become U+FFFD.
bool decodeCharset(const QByteArray& bytes, const char* charset, QString* text);

// Encodes for the caller; characters Windows-1251 lacks become '?'.
std::string toCp1251(const QString& text);

}  // namespace orvexui

#endif
