// A file of the fuzz target's own in a private folder under $TMPDIR (or /tmp),
// made on first use and removed with the folder when the target exits, so
// runs leave nothing behind in the temporary folder.
#ifndef ORVEX_TESTS_FUZZ_FUZZ_SCRATCH_FILE_H
#define ORVEX_TESTS_FUZZ_FUZZ_SCRATCH_FILE_H

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

inline std::string fuzzScratchFile(const std::string& name) {
  static std::string folder;
  if (folder.empty()) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orvex-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    folder = pattern;
    atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
  }
  return folder + "/" + name;
}

#endif
