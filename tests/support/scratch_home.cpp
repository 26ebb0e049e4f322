// Every test process gets per-user folders of its own, so the remembered
// settings and the command journal never reach the real home folder, and no
// test sees what another one left there. Tests that need particular folders
// set their own over these. The same for the VISA library.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

class ScratchHome : public ::testing::Environment {
 public:
  void SetUp() override {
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
