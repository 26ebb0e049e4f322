// Every test process gets per-user folders of its own, so the remembered
// settings and the command journal never reach the real home folder, and no
// test sees what another one left there. Tests that need particular folders
// set their own over these. The same for the VISA library.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class ScratchHome : public ::testing::Environment {
 public:
  void SetUp() override {
    // Run as on a desktop of that locale: the process takes it as programs do.
    if (const char* wanted = getenv("ORVEX_TEST_LOCALE")) {
      const char* taken = setlocale(LC_ALL, "");
      if (taken == nullptr || std::string(taken).find(wanted) == std::string::npos) {
        // A failure here would only skip the cases: the run must fail instead.
        std::fprintf(stderr, "the locale %s is not installed (scripts/setup generates it)\n",
                     wanted);
        std::exit(1);
      }
    }
    std::string pattern = ::testing::TempDir() + "orvex-home-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "no scratch folder for the test's home";
    folder_ = pattern;
    setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (folder_ + "/state").c_str(), 1);
    // The simulator beside the binding, whatever the machine's configuration
    // files or the caller's environment name; tests of the choice itself set
    // their own sources.
    setenv("ORVEX_VISA_LIBRARY", "sim", 1);
  }
  void TearDown() override {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
};

[[maybe_unused]] ::testing::Environment* const scratchHome =
    ::testing::AddGlobalTestEnvironment(new ScratchHome);

}  // namespace
