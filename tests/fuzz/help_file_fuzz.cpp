// The ORVEX.hlp reader on arbitrary bytes: every outcome is a set of topics
// or a one-line reason.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "tests/fuzz/fuzz_scratch_file.h"
#include "ui/help/help_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzScratchFile("ORVEX.hlp");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  std::map<unsigned, HelpTopic> topics;
  std::string error;
  if (!readHelpFile(path, topics, error)) {
    if (error.empty() || !topics.empty()) std::abort();
  }
  return 0;
}
