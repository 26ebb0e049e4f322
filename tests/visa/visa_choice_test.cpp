// The VISA library is chosen at start from --visa, ORVEX_VISA_LIBRARY, the
// user's and the system's configuration files, then the default; `system`
// finds a vendor's library and never the simulator. Every place the choice
// reads is a scratch folder here, never the machine's own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/support/scratch_folder.h"
#include "visa/visa_binding.h"
#include "visa/visa_choice.h"
#include "visa/visa_search.h"

namespace fs = std::filesystem;
using orvexvisa::VisaChoice;
using orvexvisa::VisaChoiceInputs;

namespace {

class VisaChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    userConf_ = scratch_ / "home" / "orvex" / "orvex.conf";
    systemConf_ = scratch_ / "etc" / "orvex" / "orvex.conf";
    inputs_.configFiles = {userConf_.string(), systemConf_.string()};
    inputs_.simulator = SIMULATOR_LIBRARY;
    inputs_.search.names = {"libvisa.so", "librsvisa.so"};
    inputs_.search.folders = {(scratch_ / "vendor1").string(), (scratch_ / "vendor2").string()};
    inputs_.search.onLoaderPath = [this](const std::string& name) {
      auto it = onLoaderPath_.find(name);
      return it == onLoaderPath_.end() ? std::string() : it->second;
    };
  }
  static void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // A copy of a library under another name, as a vendor would install it.
  fs::path place(const char* library, const fs::path& where) {
    fs::create_directories(where.parent_path());
    fs::copy_file(library, where, fs::copy_options::overwrite_existing);
    return where;
  }
  bool choose(VisaChoice* choice, std::string* error) {
    return orvexvisa::chooseVisaLibraryFrom(inputs_, choice, error);
  }

  ScratchFolder folder_{"visa-choice"};
  const fs::path scratch_ = folder_.path();
  fs::path userConf_, systemConf_;
  VisaChoiceInputs inputs_;
  std::map<std::string, std::string> onLoaderPath_;
};

TEST_F(VisaChoiceTest, EachSourceOverridesTheOnesAfterIt) {
  const std::string vendor = place(COMPLETE_LIBRARY, scratch_ / "vendor1" / "libvisa.so");
  struct Case {
    const char* option;
    const char* environment;
    const char* userFile;
    const char* systemFile;
    std::string path;
    std::string source;
  };
  const Case cases[] = {
      {"/opt/a/libvisa.so", "/opt/b/libvisa.so", "visa = /opt/c.so", "visa = /opt/d.so",
       "/opt/a/libvisa.so", "--visa"},
      {nullptr, "/opt/b/libvisa.so", "visa = /opt/c.so", "visa = /opt/d.so", "/opt/b/libvisa.so",
       "ORVEX_VISA_LIBRARY"},
      // An empty variable counts as unset.
      {nullptr, "", "visa = /opt/c.so", "visa = /opt/d.so", "/opt/c.so", userConf_.string()},
      // A user's file without the setting leaves it to the system's file.
      {nullptr, nullptr, "# nothing\nother = 1\n", "visa = /opt/d.so", "/opt/d.so",
       systemConf_.string()},
      // The file is shared with the remembered settings: their sections are theirs.
      {nullptr, nullptr, "[General]\nvisa=/opt/c.so\n[mainPanel]\nposition=@Point(1 2)\n",
       "visa = /opt/d.so", "/opt/c.so", userConf_.string()},
      {nullptr, nullptr, "[journal]\nvisa=/opt/c.so\n", "visa = /opt/d.so", "/opt/d.so",
       systemConf_.string()},
      {nullptr, nullptr, nullptr, "visa=system", vendor, systemConf_.string()},
      {nullptr, nullptr, nullptr, nullptr, SIMULATOR_LIBRARY, "default"},
  };
  for (const Case& c : cases) {
    fs::remove(userConf_);
    fs::remove(systemConf_);
    if (c.userFile) write(userConf_, c.userFile);
    if (c.systemFile) write(systemConf_, c.systemFile);
    inputs_.optionValue = c.option;
    inputs_.environmentValue = c.environment;
    VisaChoice choice;
    std::string error;
    ASSERT_TRUE(choose(&choice, &error)) << error;
    EXPECT_EQ(choice.path, c.path) << c.source;
    EXPECT_EQ(choice.source, c.source);
  }
}

TEST_F(VisaChoiceTest, ValuesNameTheSimulatorTheSystemOrAFile) {
  const std::string vendor = place(COMPLETE_LIBRARY, scratch_ / "vendor2" / "librsvisa.so");
  const std::string simulatorCopy =
      place(SIMULATOR_LIBRARY, scratch_ / "elsewhere" / "libvisasim.so");
  write(userConf_, "[General]\n  visa = \"lib/vendor.so\"  \n");
  onLoaderPath_["libvendor-visa.so"] = COMPLETE_LIBRARY;
  struct Case {
    const char* option;
    std::string path;
    bool simulator;
  };
  const Case cases[] = {
      {"sim", SIMULATOR_LIBRARY, true},
      {"system", vendor, false},
      {COMPLETE_LIBRARY, COMPLETE_LIBRARY, false},
      // The simulator is known by what it exports, wherever it lies.
      {simulatorCopy.c_str(), simulatorCopy, true},
      // A bare name is the loader's to find; the full path is what is shown.
      {"libvendor-visa.so", COMPLETE_LIBRARY, false},
      {"libvisa.so.0", "libvisa.so.0", false},
      // A relative path in a configuration file is taken from its folder.
      {nullptr, (userConf_.parent_path() / "lib" / "vendor.so").string(), false},
  };
  for (const Case& c : cases) {
    inputs_.optionValue = c.option;
    VisaChoice choice;
    std::string error;
    ASSERT_TRUE(choose(&choice, &error)) << error;
    EXPECT_EQ(choice.path, c.path);
    EXPECT_EQ(choice.simulator, c.simulator) << c.path;
  }
}

TEST_F(VisaChoiceTest, ARelativePathOnTheCommandLineIsTakenFromTheWorkingDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(scratch_);
  inputs_.optionValue = "./vendor/libvisa.so";
  VisaChoice choice;
  std::string error;
  const bool chosen = choose(&choice, &error);
  fs::current_path(before);
  ASSERT_TRUE(chosen) << error;
  EXPECT_EQ(choice.path, (fs::canonical(scratch_) / "vendor" / "libvisa.so").string());
}

// A bench whose VISA is missing today still starts (demo mode): `system` that
// finds nothing leaves no library chosen and says what it looked for.
TEST_F(VisaChoiceTest, SystemThatFindsNothingChoosesNoLibraryAndSaysWhy) {
  struct Case {
    const char* option;
    const char* userFile;
    std::string expected;  // part of the line said
  };
  const Case cases[] = {
      {"system", nullptr, "--visa=system: no VISA library of the system found"},
      {nullptr, "visa = system\n", userConf_.string() + ":1: visa = system: no VISA library"},
  };
  for (const Case& c : cases) {
    fs::remove(userConf_);
    if (c.userFile) write(userConf_, c.userFile);
    inputs_.optionValue = c.option;
    VisaChoice choice{"stale", true, ""};
    std::string error;
    ASSERT_TRUE(choose(&choice, &error)) << c.expected;
    EXPECT_EQ(choice.path, "");
    EXPECT_FALSE(choice.simulator);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST_F(VisaChoiceTest, UnusableValuesAndFilesAreRefusedInOneLineThatSaysWhere) {
  struct Case {
    const char* option;
    const char* userFile;
    std::string expected;  // part of the error line
  };
  const Case cases[] = {
      {"", nullptr, "--visa=: no library given"},
      {nullptr, "visa = sim\nvisa = system\n", userConf_.string() + ":2: visa is set a second"},
      {nullptr, "visa\n", userConf_.string() + ":1: expected key = value"},
      {nullptr, "visa =\n", userConf_.string() + ":1: visa = : no library given"},
  };
  for (const Case& c : cases) {
    fs::remove(userConf_);
    if (c.userFile) write(userConf_, c.userFile);
    inputs_.optionValue = c.option;
    VisaChoice choice;
    std::string error;
    EXPECT_FALSE(choose(&choice, &error)) << c.expected;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  // A configuration file that is no regular file, or is far too large.
  fs::remove(userConf_);
  fs::create_directories(userConf_);
  VisaChoice choice;
  std::string error;
  EXPECT_FALSE(choose(&choice, &error));
  EXPECT_EQ(error, userConf_.string() + ": not a regular file");
  fs::remove(userConf_);
  write(userConf_, std::string(100 * 1024, '#'));
  EXPECT_FALSE(choose(&choice, &error));
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

TEST_F(VisaChoiceTest, TheSystemSearchTakesTheLoaderFirstThenTheFoldersAndNeverTheSimulator) {
  // Nothing anywhere: the line lists what was looked for.
  std::string whyNot;
  EXPECT_EQ(orvexvisa::findSystemVisa(inputs_.search, &whyNot), "");
  EXPECT_NE(whyNot.find("libvisa.so, librsvisa.so"), std::string::npos) << whyNot;
  EXPECT_NE(whyNot.find((scratch_ / "vendor1").string()), std::string::npos) << whyNot;

  // The simulator under a vendor's name, and a file that is no library, are
  // passed over with the reason; the next candidate is taken.
  const fs::path disguised = place(SIMULATOR_LIBRARY, scratch_ / "vendor1" / "libvisa.so");
  write(scratch_ / "vendor1" / "librsvisa.so", "not a library");
  const std::string vendor = place(COMPLETE_LIBRARY, scratch_ / "vendor2" / "libvisa.so");
  EXPECT_EQ(orvexvisa::findSystemVisa(inputs_.search, &whyNot), vendor);

  // The loader's own search comes before the folders, but not its simulator.
  onLoaderPath_["libvisa.so"] = SIMULATOR_LIBRARY;
  onLoaderPath_["librsvisa.so"] = COMPLETE_LIBRARY;
  EXPECT_EQ(orvexvisa::findSystemVisa(inputs_.search, &whyNot), COMPLETE_LIBRARY);

  onLoaderPath_.clear();
  fs::remove(scratch_ / "vendor2" / "libvisa.so");
  EXPECT_EQ(orvexvisa::findSystemVisa(inputs_.search, &whyNot), "");
  EXPECT_NE(whyNot.find(disguised.string() + " is the simulator"), std::string::npos) << whyNot;
  EXPECT_NE(whyNot.find("librsvisa.so does not load"), std::string::npos) << whyNot;
}

TEST_F(VisaChoiceTest, TheDefaultIsTheSimulatorInABuildTreeAndTheSystemsVisaWhenInstalled) {
  const std::string vendor = place(COMPLETE_LIBRARY, scratch_ / "vendor1" / "libvisa.so");
  struct Case {
    bool installed;
    bool vendorPresent;
    std::string path;
  };
  const Case cases[] = {
      {false, true, SIMULATOR_LIBRARY},
      {true, true, vendor},
      {true, false, SIMULATOR_LIBRARY},
  };
  for (const Case& c : cases) {
    if (!c.vendorPresent) fs::remove(vendor);
    inputs_.installed = c.installed;
    VisaChoice choice;
    std::string error;
    ASSERT_TRUE(choose(&choice, &error)) << error;
    EXPECT_EQ(choice.path, c.path);
    EXPECT_EQ(choice.simulator, c.path == SIMULATOR_LIBRARY);
    EXPECT_EQ(choice.source, "default");
  }
}

TEST_F(VisaChoiceTest, TheLoaderSearchGivesTheFullPathOfWhatItFinds) {
  // The binding is loaded already, so the loader finds it by its name alone.
  const std::string name = fs::path(BINDING_LIBRARY).filename().string();
  const std::string found = orvexvisa::findOnLoaderPath(name);
  ASSERT_NE(found, "");
  EXPECT_EQ(fs::canonical(found), fs::canonical(BINDING_LIBRARY));
  EXPECT_EQ(orvexvisa::findOnLoaderPath("libvisa-no-such-library.so"), "");
}

TEST_F(VisaChoiceTest, ConfigurationFilesAreTheUsersThenTheSystems) {
  const char* savedXdg = getenv("XDG_CONFIG_HOME");
  const char* savedHome = getenv("HOME");
  const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";
  const std::string etc = (scratch_ / "etc").string();
  setenv("XDG_CONFIG_HOME", (scratch_ / "xdg").c_str(), 1);
  setenv("HOME", (scratch_ / "home").c_str(), 1);
  const auto withXdg = orvexvisa::configurationFiles(etc);
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
  setenv("XDG_CONFIG_HOME", "relative", 1);
  const auto withHome = orvexvisa::configurationFiles(etc);
  unsetenv("HOME");
  unsetenv("XDG_CONFIG_HOME");
  const auto withNeither = orvexvisa::configurationFiles(etc);
  if (savedXdg) setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  if (savedHome) setenv("HOME", home.c_str(), 1);
  const std::string system = (scratch_ / "etc" / "orvex" / "orvex.conf").string();
  EXPECT_EQ(withXdg, (std::vector<std::string>{
                         (scratch_ / "xdg" / "orvex" / "orvex.conf").string(), system}));
  EXPECT_EQ(withHome, (std::vector<std::string>{
                          (scratch_ / "home" / ".config" / "orvex" / "orvex.conf").string(),
                          system}));
  EXPECT_EQ(withNeither, std::vector<std::string>{system});
}

TEST(VisaChoiceInUse, TheChoiceIsRememberedAndTheBindingUsesIt) {
  EXPECT_EQ(orvexvisa::currentVisaChoice(), nullptr);
  // The environment decides before any file is read.
  setenv("ORVEX_VISA_LIBRARY", COMPLETE_LIBRARY, 1);
  VisaChoice choice;
  std::string error;
  ASSERT_TRUE(orvexvisa::chooseVisaLibrary(nullptr, &choice, &error)) << error;
  EXPECT_EQ(choice.source, "ORVEX_VISA_LIBRARY");
  orvexvisa::useVisaChoice(choice);
  ASSERT_NE(orvexvisa::currentVisaChoice(), nullptr);
  EXPECT_EQ(orvexvisa::currentVisaChoice()->path, COMPLETE_LIBRARY);
  ViSession rm = 0;
  ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
  EXPECT_EQ(rm, 4242u);  // the stand-in's answer
  unsetenv("ORVEX_VISA_LIBRARY");
}

TEST(VisaChoiceInUse, TheSimulatorIsTheOneInTheBindingsFolder) {
  EXPECT_EQ(fs::canonical(visaBindingDefaultLibrary()), fs::canonical(SIMULATOR_LIBRARY));
}

}  // namespace
