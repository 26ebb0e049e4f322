#include "cli/terminal_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>

namespace orvexctl {

std::string convertText(const std::string& text, const char* from, const std::string& target) {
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
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // A byte the source leaves undefined, or one the target cannot show.
      out += '?';
      ++in;
      --inLeft;
    }
  }
  char* to = buffer;
  size_t toLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &to, &toLeft);
  out.append(buffer, static_cast<size_t>(to - buffer));
  iconv_close(cd);
  return out;
}

std::string terminalCodeset() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && *codeset != '\0' ? codeset : "ASCII";
}

}  // namespace orvexctl
