// The driver's texts in UTF-8: tlorvex_error_message's Windows-1251 text,
// converted from the driver's own table (no conversion module is loaded).
#include <cstring>

#include "driver/cp1251_utf8.h"
#include "driver/entry_points.h"
#include "driver/tlorvex.h"

ViStatus tlorvex_error_message_utf8(ViSession vi, ViStatus status, char* message, size_t size) {
  if (message == nullptr) return VI_ERROR_PARAMETER3;
  if (size == 0) return VI_ERROR_PARAMETER4;
  message[0] = '\0';
  ViChar text[256] = {};
  const ViStatus s = entry::tlorvex_error_message(vi, status, text);
  if (s < VI_SUCCESS) return s;
  text[sizeof text - 1] = '\0';

  // A buffer too small ends the text after the last whole character that
  // fits (room is kept for the terminator), never inside a character.
  size_t used = 0;
  for (const char* in = text; *in != '\0'; ++in) {
    char bytes[3];
    const size_t n = orvex::cp1251ByteToUtf8(static_cast<unsigned char>(*in), bytes);
    if (n == 0) {  // a byte with no character: no text rather than a wrong one
      message[0] = '\0';
      return VI_ERROR_SYSTEM_ERROR;
    }
    if (used + n > size - 1) break;
    std::memcpy(message + used, bytes, n);
    used += n;
  }
  message[used] = '\0';
  return VI_SUCCESS;
}
