// The driver's texts in UTF-8: tlorvex_error_message's Windows-1251 text,
// converted by the C library's iconv.
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "driver/entry_points.h"
#include "driver/tlorvex.h"

ViStatus tlorvex_error_message_utf8(ViSession vi, ViStatus status, char* message, size_t size) {
  if (message == nullptr) return VI_ERROR_PARAMETER3;
  if (size == 0) return VI_ERROR_PARAMETER4;
  message[0] = '\0';
  ViChar text[256] = {};
  const ViStatus s = entry::tlorvex_error_message(vi, status, text);
  if (s < VI_SUCCESS) return s;

  iconv_t convert = iconv_open("UTF-8", "CP1251");
  if (convert == reinterpret_cast<iconv_t>(-1)) return VI_ERROR_SYSTEM_ERROR;
  char* in = text;
  size_t inLeft = std::strlen(text);
  char* out = message;
  size_t outLeft = size - 1;  // room for the terminator
  // A buffer too small stops the conversion after the last whole character
  // that fits (E2BIG), so the text is cut, never split inside a character.
  const size_t done = iconv(convert, &in, &inLeft, &out, &outLeft);
  const bool cut = done == static_cast<size_t>(-1) && errno == E2BIG;
  iconv_close(convert);
  *out = '\0';
  if (done == static_cast<size_t>(-1) && !cut) {
    message[0] = '\0';
    return VI_ERROR_SYSTEM_ERROR;
  }
  return VI_SUCCESS;
}
