// The simulator's description parser on arbitrary text: it must accept a
// system or refuse it with one "name:line: reason" message, never crash; the
// message as printed is one line with no control character in it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "printable_text.h"
#include "system_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  visasim::VxiSystem system;
  std::string error;
  if (!visasim::parseSystemDescription(text, "fuzz.yaml", &system, &error)) {
    if (error.rfind("fuzz.yaml:", 0) != 0) std::abort();
    for (const char c : visasim::printableText(error)) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) std::abort();
    }
  }
  return 0;
}
