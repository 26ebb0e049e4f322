// A test's own home for the processes that share one simulated system: the
// runtime folder the system lives in (XDG_RUNTIME_DIR), and the configuration
// and state folders of the programs the test starts, all in a scratch folder
// removed with everything in it, segments included, when the test ends.
#ifndef ORVEX_TESTS_SUPPORT_SHARED_SYSTEM_FOLDER_H
#define ORVEX_TESTS_SUPPORT_SHARED_SYSTEM_FOLDER_H

#include <stdlib.h>

#include <filesystem>

#include "tests/support/scratch_dir.h"

namespace testsupport {

class SharedSystemFolder {
 public:
  SharedSystemFolder() {
    if (!scratch_.made()) return;
    std::filesystem::create_directory(runtime());
    std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
    setenv("HOME", path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path() / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (path() / "state").c_str(), 1);
    // Every test but these keeps its system to itself; these share theirs.
    unsetenv("ORVEX_SIM_PRIVATE");
    unsetenv("ORVEX_SIM_TRACE");
    unsetenv("ORVEX_VISA_LIBRARY");
  }
  ~SharedSystemFolder() { unsetenv("XDG_RUNTIME_DIR"); }
  SharedSystemFolder(const SharedSystemFolder&) = delete;
  SharedSystemFolder& operator=(const SharedSystemFolder&) = delete;

  bool made() const { return scratch_.made(); }
  const std::filesystem::path& path() const { return scratch_.path(); }
  std::filesystem::path runtime() const { return path() / "run"; }
  // Where the simulator keeps the segments.
  std::filesystem::path segments() const { return runtime() / "orvex-sim"; }

 private:
  ScratchDir scratch_;
};

}  // namespace testsupport

#endif
