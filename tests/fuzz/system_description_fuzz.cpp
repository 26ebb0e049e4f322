// The simulator's description parser on arbitrary text: it must accept a
// system or refuse it with one "name:line: reason" message, never crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "system_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  visasim::VxiSystem system;
  std::string error;
  if (!visasim::parseSystemDescription(text, "fuzz.yaml", &system, &error)) {
    if (error.rfind("fuzz.yaml:", 0) != 0) std::abort();
  }
  return 0;
}
