#include "ui/platform/cp1251_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "driver/cp1251_utf8.h"

namespace orvexui {
namespace {

// Runs iconv over the whole input; a byte or character the target cannot hold
// is replaced by `replacement` and conversion goes on.
bool convert(const char* to, const char* from, const std::string& input,
             const std::string& replacement, size_t skipOnError, std::string& output) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char buffer[512];
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  while (inLeft > 0) {
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    output.append(buffer, sizeof buffer - outLeft);
    if (rc == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ / EINVAL: skip the offending input unit.
      output += replacement;
      size_t step = skipOnError;
      if (errno == EILSEQ && skipOnError > 1) {
        // A UTF-8 sequence: skip its lead byte and continuation bytes.
        step = 1;
        while (step < inLeft && (static_cast<unsigned char>(in[step]) & 0xC0) == 0x80) ++step;
      }
      if (step > inLeft) step = inLeft;
      in += step;
      inLeft -= step;
    }
  }
  iconv_close(cd);
  return true;
}

}  // namespace

QString fromCp1251(const char* text) {
  if (text == nullptr || *text == '\0') return QString();
  // From the table, not iconv: the panel reads the module's texts many times
  // a second, and iconv would load its conversion module at start-up. 0x98
  // is the one byte Windows-1251 leaves undefined.
  QString result;
  for (const char* p = text; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    const char16_t unit = byte < 0x80 ? char16_t{byte} : orvex::kCp1251High[byte - 0x80];
    result.append(unit != 0 ? QChar(unit) : QChar(QChar::ReplacementCharacter));
  }
  return result;
}

bool decodeCharset(const QByteArray& bytes, const char* charset, QString* text) {
  std::string utf8;
  if (!convert("UTF-8", charset, std::string(bytes.constData(), bytes.size()), "\xEF\xBF\xBD", 1,
               utf8))
    return false;
  *text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  return true;
}

std::string toCp1251(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  std::string cp1251;
  convert("CP1251", "UTF-8", std::string(utf8.constData(), utf8.size()), "?", 2, cp1251);
  return cp1251;
}

}  // namespace orvexui
