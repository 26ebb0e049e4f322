// Bare data-file names resolve beside the executable, then in ../share/orvex
// relative to it, and never in the working directory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/orvex.h"
#include "tests/support/data_file_override.h"
#include "tests/support/scratch_folder.h"
#include "ui/platform/data_file_path.h"
#include "ui/runtime/panel_runtime.h"

namespace fs = std::filesystem;

namespace {

class DataFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"bin", "share/orvex", "work"}) fs::create_directories(scratch_ / dir);
  }
  void TearDown() override {
    testsupport::restoreDataFileFolders();
    std::error_code ec;
    fs::current_path(before_, ec);
  }
  void touch(const fs::path& file) { std::ofstream(file) << "x"; }

  ScratchFolder folder_{"orvex-data"};
  const fs::path scratch_ = folder_.path();
  const fs::path before_ = fs::current_path();
};

TEST_F(DataFiles, ABareNameIsFoundBesideTheProgramThenInItsShareFolderNeverHere) {
  const std::vector<std::string> folders = orvexui::dataFileFoldersOf((scratch_ / "bin").string());
  ASSERT_EQ(folders, (std::vector<std::string>{(scratch_ / "bin").string(),
                                               (scratch_ / "share" / "orvex").string()}));
  fs::current_path(scratch_ / "work");
  const std::string beside = (scratch_ / "bin" / "f").string();
  const std::string shared = (scratch_ / "share" / "orvex" / "f").string();
  struct Case {
    bool inBin, inShare, inWork;
    std::string expected;
  };
  const Case cases[] = {
      {true, true, true, beside},
      {false, true, true, shared},
      // Found nowhere it belongs: the name beside the program, for the message.
      {false, false, true, beside},
  };
  for (const Case& c : cases) {
    for (const auto& [present, file] : {std::pair{c.inBin, beside}, std::pair{c.inShare, shared},
                                        std::pair{c.inWork, (scratch_ / "work" / "f").string()}}) {
      if (present) touch(file);
      else fs::remove(file);
    }
    EXPECT_EQ(orvexui::resolveDataFileIn("f", folders), c.expected);
  }
  // An absolute name is taken as it is.
  EXPECT_EQ(orvexui::resolveDataFileIn("/x/f", folders), "/x/f");
  // Without the program's folder (/proc/self/exe unreadable) nothing is found.
  EXPECT_EQ(orvexui::dataFileFoldersOf(""), std::vector<std::string>{});
  EXPECT_EQ(orvexui::resolveDataFileIn("f", {}), "");
}

TEST_F(DataFiles, ThePanelFileIsLoadedFromTheDataFoldersNotTheWorkingDirectory) {
  ASSERT_NE(InitCVIRTEEx(nullptr, nullptr, nullptr), 0);
  // The working directory holds a good panel file; the data folder none.
  fs::copy_file(DATA_DIR "/orvex.uir", scratch_ / "work" / "orvex.uir");
  fs::current_path(scratch_ / "work");
  testsupport::overrideDataFileFolders({(scratch_ / "share" / "orvex").string()});
  EXPECT_EQ(LoadPanel(0, "orvex.uir", PANEL_MAIN), UIE_FILE_NOT_FOUND);
  testsupport::overrideDataFileFolders({});
  EXPECT_EQ(LoadPanel(0, "orvex.uir", PANEL_MAIN), UIE_FILE_NOT_FOUND);
  fs::copy_file(DATA_DIR "/orvex.uir", scratch_ / "share" / "orvex" / "orvex.uir");
  testsupport::overrideDataFileFolders({(scratch_ / "share" / "orvex").string()});
  EXPECT_GT(LoadPanel(0, "orvex.uir", PANEL_MAIN), 0);
  CloseCVIRTE();
}

}  // namespace
