// The VISA library is chosen at start from --visa, ORVEX_VISA_LIBRARY, the
// user's and the system's configuration files, then the default; `system`
// finds a vendor's library and never the simulator; what cannot serve is
// refused in one line that says where and why. Every place the choice reads
// is a scratch folder here, never the machine's own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "tests/support/scratch_folder.h"
#include "visa/library_trust.h"
#include "visa/visa_binding.h"
#include "visa/visa_choice.h"
#include "visa/visa_search.h"

namespace fs = std::filesystem;
using orvexvisa::VisaChoice;
using orvexvisa::VisaChoiceInputs;
using orvexvisa::VisaVerdict;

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
    // Owners and modes are checked up to the scratch folder, not above it.
    inputs_.search.untrustedBecause = [this](const std::string& path, std::string* whyRu) {
      return orvexvisa::untrustedBecause(path, geteuid(), whyRu, scratch_.string());
    };
  }
  static void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  // A copy of a library under another name, as a vendor would install it.
  fs::path place(const char* library, const fs::path& where) {
    fs::create_directories(where.parent_path());
    fs::copy_file(library, where, fs::copy_options::overwrite_existing);
    return where;
  }
  VisaChoice choose() { return orvexvisa::chooseVisaLibraryFrom(inputs_); }

  ScratchFolder folder_{"visa-choice"};
  const fs::path scratch_ = fs::canonical(folder_.path());
  fs::path userConf_, systemConf_;
  VisaChoiceInputs inputs_;
  std::map<std::string, std::string> onLoaderPath_;
};

TEST_F(VisaChoiceTest, EachSourceOverridesTheOnesAfterIt) {
  const std::string vendor = place(COMPLETE_LIBRARY, scratch_ / "vendor1" / "libvisa.so");
  const std::string a = (scratch_ / "a.so").string(), b = (scratch_ / "b.so").string();
  const std::string c = (scratch_ / "c.so").string(), d = (scratch_ / "d.so").string();
  struct Case {
    const char* option;
    const char* environment;
    std::string userFile;
    std::string systemFile;
    std::string path;
    std::string source;
  };
  const Case cases[] = {
      {a.c_str(), b.c_str(), "visa = " + c, "visa = " + d, a, "--visa"},
      {nullptr, b.c_str(), "visa = " + c, "visa = " + d, b, "ORVEX_VISA_LIBRARY"},
      // An empty variable counts as unset.
      {nullptr, "", "visa = " + c, "visa = " + d, c, userConf_.string()},
      // A user's file without the setting leaves it to the system's file.
      {nullptr, nullptr, "# nothing\n[other]\nkey = 1\n", "visa = " + d, d, systemConf_.string()},
      {nullptr, nullptr, "[General]\nvisa=" + c + "\n[other]\nkey=1\n", "visa = " + d, c,
       userConf_.string()},
      {nullptr, nullptr, "[journal]\nvisa=" + c + "\n", "visa = " + d, d, systemConf_.string()},
      {nullptr, nullptr, "", "visa=system", vendor, systemConf_.string()},
      {nullptr, nullptr, "", "", SIMULATOR_LIBRARY, "default"},
  };
  for (const Case& k : cases) {
    write(userConf_, k.userFile);
    write(systemConf_, k.systemFile);
    inputs_.optionValue = k.option;
    inputs_.environmentValue = k.environment;
    const VisaChoice choice = choose();
    EXPECT_EQ(choice.path, k.path) << k.source << ": " << choice.problem;
    EXPECT_EQ(choice.source, k.source);
  }
}

TEST_F(VisaChoiceTest, ValuesNameTheSimulatorTheSystemOrAFile) {
  const std::string vendor = place(COMPLETE_LIBRARY, scratch_ / "vendor2" / "librsvisa.so");
  const std::string simulatorCopy =
      place(SIMULATOR_LIBRARY, scratch_ / "elsewhere" / "libvisasim.so");
  const std::string relative = place(COMPLETE_LIBRARY, userConf_.parent_path() / "lib" / "v.so");
  write(userConf_, "[General]\n  visa = \"lib/v.so\"  \n");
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
      // A relative path in a configuration file is taken from its folder.
      {nullptr, relative, false},
  };
  for (const Case& c : cases) {
    inputs_.optionValue = c.option;
    const VisaChoice choice = choose();
    EXPECT_EQ(choice.verdict, VisaVerdict::Usable) << choice.problem;
    EXPECT_EQ(choice.problem, "");
    EXPECT_EQ(choice.path, c.path);
    EXPECT_EQ(choice.simulator, c.simulator) << c.path;
    EXPECT_TRUE(choice.library) << c.path;
  }
}

TEST_F(VisaChoiceTest, ARelativePathOnTheCommandLineIsTakenFromTheWorkingDirectory) {
  place(COMPLETE_LIBRARY, scratch_ / "vendor" / "libvisa.so");
  const fs::path before = fs::current_path();
  fs::current_path(scratch_);
  inputs_.optionValue = "./vendor/libvisa.so";
  const VisaChoice choice = choose();
  fs::current_path(before);
  EXPECT_EQ(choice.verdict, VisaVerdict::Usable) << choice.problem;
  EXPECT_EQ(choice.path, (scratch_ / "vendor" / "libvisa.so").string());
}

// Nothing found is no usage error: the bench's VISA may be missing today. No
// library is chosen (never the simulator in its place), and the line says
// where the search looked and how to run the simulator instead.
TEST_F(VisaChoiceTest, NothingFoundChoosesNoLibraryAndSaysWhereItLookedAndHowToSimulate) {
  struct Case {
    const char* option;
    const char* userFile;
    bool installed;
    std::string start;  // how the line starts
  };
  const Case cases[] = {
      {"system", nullptr, false, "--visa=system: no VISA library found (looked for "},
      {nullptr, "visa = system\n", false, userConf_.string() + ":1: visa = system: no VISA"},
      // Installed, the default is the system's VISA only.
      {nullptr, nullptr, true, "no VISA library found (looked for "},
  };
  for (const Case& c : cases) {
    fs::remove(userConf_);
    if (c.userFile) write(userConf_, c.userFile);
    inputs_.optionValue = c.option;
    inputs_.installed = c.installed;
    const VisaChoice choice = choose();
    EXPECT_EQ(choice.verdict, VisaVerdict::NotFound) << c.start;
    EXPECT_EQ(choice.path, "");
    EXPECT_FALSE(choice.simulator);
    EXPECT_FALSE(choice.library);
    EXPECT_EQ(choice.problem.rfind(c.start, 0), 0u) << choice.problem;
    for (const std::string& part :
         {std::string("libvisa.so, librsvisa.so"), (scratch_ / "vendor2").string(),
          std::string("--visa=sim (or visa = sim in orvex.conf) runs the simulator")})
      EXPECT_NE(choice.problem.find(part), std::string::npos) << choice.problem;
    EXPECT_NE(choice.problemRu.find("не найдена"), std::string::npos) << choice.problemRu;
    EXPECT_NE(choice.problemRu.find("--visa=sim"), std::string::npos) << choice.problemRu;
    EXPECT_EQ(choice.problem.find('\n'), std::string::npos) << choice.problem;
  }
}

TEST_F(VisaChoiceTest, MalformedValuesAndFilesAreRefusedInOneLineThatSaysWhere) {
  const std::string u = userConf_.string();
  struct Case {
    const char* option;
    std::string userFile;
    std::string expected;  // the line, or how it starts
  };
  const Case cases[] = {
      {"", "", "--visa=: refused: no library given"},
      {nullptr, "visa = sim\nvisa = system\n", u + ":2: visa is set a second time (first on line 1)"},
      {nullptr, "visa\n", u + ":1: expected key = value"},
      {nullptr, "visa =\n", u + ":1: visa = : refused: no library given"},
      {nullptr, "visa = \"/opt/lib.so\n", u + ":1: the quote \" is not closed"},
      {nullptr, "visa = '/opt/lib.so\n", u + ":1: the quote ' is not closed"},
      {nullptr, "visa = \"/opt/a.so\" junk\n", u + ":1: text after the closing quote"},
      // A mistyped key would leave the choice unmade without a word.
      {nullptr, "vias = sim\n", u + ":1: unknown setting 'vias' (the one setting is visa)"},
      {nullptr, "[General]\nvisa = sim\nbogus = 1\n", u + ":3: unknown setting 'bogus'"},
      // A NUL would cut the value short where it is read as a C string.
      {nullptr, std::string("# a\nvisa = sim\0junk\n", 18), u + ":2: a NUL byte in the line"},
  };
  for (const Case& c : cases) {
    write(userConf_, c.userFile);
    inputs_.optionValue = c.option;
    const VisaChoice choice = choose();
    EXPECT_EQ(choice.verdict, VisaVerdict::Refused) << c.expected;
    EXPECT_FALSE(choice.library);
    EXPECT_EQ(choice.problem.rfind(c.expected, 0), 0u) << choice.problem;
    EXPECT_EQ(choice.problem.find('\n'), std::string::npos) << choice.problem;
    EXPECT_NE(choice.problemRu, "");
  }
  // A configuration file that is no regular file, or is far too large.
  fs::remove(userConf_);
  fs::create_directories(userConf_);
  inputs_.optionValue = nullptr;
  EXPECT_EQ(choose().problem, u + ": not a regular file");
  fs::remove(userConf_);
  write(userConf_, std::string(100 * 1024, '#'));
  EXPECT_EQ(choose().problem, u + ": larger than 64 KiB");
}

TEST_F(VisaChoiceTest, AByteOrderMarkAndWindowsLineEndsAreReadAsMeant) {
  write(userConf_, std::string("\xEF\xBB\xBFvisa = ") + COMPLETE_LIBRARY + "\r\n# end\r\n");
  const VisaChoice choice = choose();
  EXPECT_EQ(choice.verdict, VisaVerdict::Usable) << choice.problem;
  EXPECT_EQ(choice.source, userConf_.string());
  EXPECT_EQ(choice.path, COMPLETE_LIBRARY);
}

// A FIFO in place of the file would block a reader until a writer comes.
TEST_F(VisaChoiceTest, AFifoInPlaceOfTheFileIsRefusedWithoutWaiting) {
  fs::create_directories(userConf_.parent_path());
  ASSERT_EQ(mkfifo(userConf_.c_str(), 0600), 0);
  std::atomic<bool> done{false};
  VisaChoice choice;
  std::thread chooser([&] {
    choice = choose();
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!done && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool waited = !done;
  // A reader stuck in open() is let go by a writer, so the test ends either way.
  if (waited) close(open(userConf_.c_str(), O_WRONLY | O_NONBLOCK));
  chooser.join();
  EXPECT_FALSE(waited) << "the choice waited on the FIFO";
  EXPECT_EQ(choice.verdict, VisaVerdict::Refused);
  EXPECT_EQ(choice.problem, userConf_.string() + ": not a regular file");
}

// The binding forwards every call to the library chosen: its own file, or the
// driver that is built on it, would send viOpenDefaultRM back to itself.
TEST_F(VisaChoiceTest, TheProgramsOwnBindingAndDriverAreRefusedFromEverySource) {
  const std::string bindingCopy = place(BINDING_LIBRARY, scratch_ / "copy" / "libvisa.so");
  struct Case {
    std::string value;
    const char* why;
  };
  const Case cases[] = {
      {BINDING_LIBRARY, "it is the program's own VISA binding"},
      {bindingCopy, "it is the program's own VISA binding"},
      {DRIVER_LIBRARY, "it is the ORVEX-2 driver (libtlorvex), not a VISA library"},
  };
  for (const Case& c : cases) {
    for (int source = 0; source < 3; ++source) {
      fs::remove(userConf_);
      inputs_.optionValue = source == 0 ? c.value.c_str() : nullptr;
      inputs_.environmentValue = source == 1 ? c.value.c_str() : nullptr;
      if (source == 2) write(userConf_, "visa = " + c.value + "\n");
      const VisaChoice choice = choose();
      EXPECT_EQ(choice.verdict, VisaVerdict::Refused) << c.value << " " << source;
      EXPECT_NE(choice.problem.find(std::string("refused: ") + c.why), std::string::npos)
          << choice.problem;
      EXPECT_FALSE(choice.library);
    }
  }
  // The search passes over them too, and says so.
  place(BINDING_LIBRARY, scratch_ / "vendor1" / "libvisa.so");
  inputs_.optionValue = "system";
  inputs_.environmentValue = nullptr;
  const VisaChoice choice = choose();
  EXPECT_EQ(choice.verdict, VisaVerdict::NotFound);
  EXPECT_NE(choice.problem.find("own VISA binding"), std::string::npos) << choice.problem;
}

// As ssh refuses a key file others could change: a library a configuration
// file names, or the system's search finds, is refused when it or a folder
// above it is writable by anyone but its owner, or belongs to another user.
TEST_F(VisaChoiceTest, ALibraryOthersCouldReplaceIsRefusedOnAFilesWord) {
  const fs::path open1777 = scratch_ / "shared";
  const fs::path group = scratch_ / "group";
  const fs::path safe = scratch_ / "safe";
  const std::string inShared = place(COMPLETE_LIBRARY, open1777 / "libevil.so");
  const std::string inGroup = place(COMPLETE_LIBRARY, group / "libvisa.so");
  const std::string open0777 = place(COMPLETE_LIBRARY, safe / "open.so");
  const std::string good = place(COMPLETE_LIBRARY, safe / "good.so");
  fs::permissions(open1777, static_cast<fs::perms>(01777));
  fs::permissions(group, static_cast<fs::perms>(0775));
  fs::permissions(open0777, static_cast<fs::perms>(0777));
  // Another user's file: as root, give it away; otherwise ask for another user.
  const std::string foreign = place(COMPLETE_LIBRARY, safe / "foreign.so");
  uid_t user = geteuid();
  if (user == 0)
    ASSERT_EQ(chown(foreign.c_str(), 65534, static_cast<gid_t>(-1)), 0);
  else
    user = geteuid() + 1;  // the file's owner is then neither root nor the user
  inputs_.search.untrustedBecause = [this, user](const std::string& path, std::string* whyRu) {
    return orvexvisa::untrustedBecause(path, user, whyRu, scratch_.string());
  };
  struct Case {
    std::string library;
    std::string why;  // "" when it is used
  };
  const Case cases[] = {
      {inShared, open1777.string() + " is writable by anyone"},
      {inGroup, group.string() + " is writable by its group"},
      {open0777, open0777 + " is writable by anyone"},
      {foreign, foreign + " belongs to another user (uid "},
      // A file not there yet is judged by the folder it would be put into.
      {(open1777 / "later.so").string(), open1777.string() + " is writable by anyone"},
  };
  for (const Case& c : cases) {
    if (user != geteuid() && c.library != foreign) continue;  // every file is the test's own
    write(userConf_, "visa = " + c.library + "\n");
    const VisaChoice choice = choose();
    EXPECT_EQ(choice.verdict, VisaVerdict::Refused) << c.library;
    EXPECT_NE(choice.problem.find("refused: " + c.why), std::string::npos) << choice.problem;
    EXPECT_EQ(choice.problem.find('\n'), std::string::npos);
    EXPECT_FALSE(choice.library);
  }
  if (user == geteuid()) {
    write(userConf_, "visa = " + good + "\n");
    EXPECT_EQ(choose().verdict, VisaVerdict::Usable) << choose().problem;
    // The operator's own word at the command line is not second-guessed.
    inputs_.optionValue = inShared.c_str();
    EXPECT_EQ(choose().verdict, VisaVerdict::Usable) << choose().problem;
    inputs_.optionValue = nullptr;
    // The system's search passes over a library in an open folder.
    fs::remove(userConf_);
    place(COMPLETE_LIBRARY, scratch_ / "vendor1" / "libvisa.so");
    fs::permissions(scratch_ / "vendor1", static_cast<fs::perms>(0777));
    inputs_.installed = true;
    const VisaChoice choice = choose();
    EXPECT_EQ(choice.verdict, VisaVerdict::NotFound);
    EXPECT_NE(choice.problem.find("vendor1/libvisa.so is refused: " +
                                  (scratch_ / "vendor1").string() + " is writable by anyone"),
              std::string::npos)
        << choice.problem;
  }
}

TEST_F(VisaChoiceTest, ALibraryThatDoesNotLoadIsUnusableAndNamed) {
  const std::string junk = (scratch_ / "junk.so").string();
  write(junk, "not a library");
  struct Case {
    const char* option;
    std::string start;
  };
  const Case cases[] = {
      {junk.c_str(), "--visa=" + junk + ": cannot load " + junk + ": "},
      {"libvisa-not-anywhere.so",
       "--visa=libvisa-not-anywhere.so: cannot load libvisa-not-anywhere.so: not found through"},
  };
  for (const Case& c : cases) {
    inputs_.optionValue = c.option;
    const VisaChoice choice = choose();
    EXPECT_EQ(choice.verdict, VisaVerdict::Unusable);
    EXPECT_EQ(choice.problem.rfind(c.start, 0), 0u) << choice.problem;
  }
}

TEST_F(VisaChoiceTest, TheSystemSearchTakesTheLoaderFirstThenTheFoldersAndNeverTheSimulator) {
  // Nothing anywhere: the report lists what was looked for.
  orvexvisa::SearchReport report;
  EXPECT_FALSE(orvexvisa::findSystemVisa(inputs_.search, &report));
  EXPECT_NE(report.en.find("libvisa.so, librsvisa.so"), std::string::npos) << report.en;
  EXPECT_NE(report.en.find((scratch_ / "vendor1").string()), std::string::npos) << report.en;

  // The simulator under a vendor's name, and a file that is no library, are
  // passed over with the reason; the next candidate is taken.
  const fs::path disguised = place(SIMULATOR_LIBRARY, scratch_ / "vendor1" / "libvisa.so");
  write(scratch_ / "vendor1" / "librsvisa.so", "not a library");
  const std::string vendor = place(COMPLETE_LIBRARY, scratch_ / "vendor2" / "libvisa.so");
  EXPECT_EQ(orvexvisa::findSystemVisa(inputs_.search, &report).path, vendor);

  // The loader's own search comes before the folders, but not its simulator.
  onLoaderPath_["libvisa.so"] = SIMULATOR_LIBRARY;
  onLoaderPath_["librsvisa.so"] = COMPLETE_LIBRARY;
  EXPECT_EQ(orvexvisa::findSystemVisa(inputs_.search, &report).path, COMPLETE_LIBRARY);

  onLoaderPath_.clear();
  fs::remove(scratch_ / "vendor2" / "libvisa.so");
  EXPECT_FALSE(orvexvisa::findSystemVisa(inputs_.search, &report));
  EXPECT_NE(report.en.find(disguised.string() + " is the simulator"), std::string::npos)
      << report.en;
  EXPECT_NE(report.en.find("librsvisa.so does not load"), std::string::npos) << report.en;
}

TEST_F(VisaChoiceTest, TheDefaultIsTheSimulatorInABuildTreeAndOnlyTheSystemsVisaWhenInstalled) {
  const std::string vendor = place(COMPLETE_LIBRARY, scratch_ / "vendor1" / "libvisa.so");
  struct Case {
    bool installed;
    bool vendorPresent;
    VisaVerdict verdict;
    std::string path;
  };
  const Case cases[] = {
      {false, true, VisaVerdict::Usable, SIMULATOR_LIBRARY},
      {true, true, VisaVerdict::Usable, vendor},
      {true, false, VisaVerdict::NotFound, ""},
  };
  for (const Case& c : cases) {
    if (!c.vendorPresent) fs::remove(vendor);
    inputs_.installed = c.installed;
    const VisaChoice choice = choose();
    EXPECT_EQ(choice.verdict, c.verdict) << choice.problem;
    EXPECT_EQ(choice.path, c.path);
    EXPECT_EQ(choice.simulator, c.path == SIMULATOR_LIBRARY);
    EXPECT_EQ(choice.source, "default");
  }
}

// Its constructor runs once: the choice loads it, and the binding takes that load.
TEST_F(VisaChoiceTest, TheLibraryChosenIsLoadedOnce) {
  const fs::path log = scratch_ / "loads";
  setenv("VISA_TEST_LOAD_LOG", log.c_str(), 1);
  const std::string vendor = place(COMPLETE_LIBRARY, scratch_ / "vendor1" / "libvisa.so");
  const std::string named = place(COMPLETE_LIBRARY, scratch_ / "named" / "libvisa.so");
  write(userConf_, "visa = " + named + "\n");
  for (const char* option : {"system", static_cast<const char*>(nullptr)}) {
    fs::remove(log);
    inputs_.optionValue = option;
    {
      VisaChoice choice = choose();
      ASSERT_EQ(choice.verdict, VisaVerdict::Usable) << choice.problem;
      orvexvisa::useVisaChoice(choice);
    }
    ViSession rm = 0;
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    EXPECT_EQ(rm, 4242u);  // the stand-in's answer
    std::ifstream in(log);
    const std::string loads((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(loads, "x") << (option ? option : "the file's library");
  }
  unsetenv("VISA_TEST_LOAD_LOG");
}

TEST_F(VisaChoiceTest, ALibraryLackingAnEntryPointTurnsUnusableWhenHandedOver) {
  inputs_.optionValue = LACKING_LIBRARY;
  VisaChoice choice = choose();
  ASSERT_EQ(choice.verdict, VisaVerdict::Usable) << choice.problem;
  orvexvisa::useVisaChoice(choice);
  EXPECT_EQ(choice.verdict, VisaVerdict::Unusable);
  EXPECT_EQ(choice.problem, std::string(LACKING_LIBRARY) + " lacks viOpen (not a usable VISA library)");
  ViSession rm = 0;
  EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_LIBRARY_NFOUND);
  EXPECT_EQ(orvexvisa::currentVisaChoice()->verdict, VisaVerdict::Unusable);
}

// A cache file as ldconfig writes it: header, entries, then their strings.
std::string loaderCache(const std::vector<std::pair<int32_t, std::pair<std::string, std::string>>>& libs) {
  std::string header = "glibc-ld.so.cache1.1";
  const uint32_t count = static_cast<uint32_t>(libs.size());
  header.append(reinterpret_cast<const char*>(&count), 4);
  header.resize(48, '\0');
  std::string entries, strings;
  const size_t stringsAt = header.size() + 24 * libs.size();
  for (const auto& [flags, names] : libs) {
    const uint32_t key = static_cast<uint32_t>(stringsAt + strings.size());
    strings += names.first + '\0';
    const uint32_t value = static_cast<uint32_t>(stringsAt + strings.size());
    strings += names.second + '\0';
    std::string entry(24, '\0');
    std::memcpy(&entry[0], &flags, 4);
    std::memcpy(&entry[4], &key, 4);
    std::memcpy(&entry[8], &value, 4);
    entries += entry;
  }
  return header + entries + strings;
}

TEST_F(VisaChoiceTest, TheLoadersPathIsReadWithoutLoadingAnything) {
  const fs::path cache = scratch_ / "ld.so.cache";
  write(cache, loaderCache({{0x0303, {"libknown.so.1", "/usr/lib/x86_64-linux-gnu/libknown.so.1"}},
                            {0x0303, {"libpath.so", "/usr/lib/libpath.so.2"}}}));
  const std::string here = place(COMPLETE_LIBRARY, scratch_ / "lp" / "libhere.so");
  const std::string path = "/nonexistent:" + (scratch_ / "lp").string();
  struct Case {
    const char* name;
    const char* libraryPath;
    std::string found;
  };
  const Case cases[] = {
      {"libknown.so.1", nullptr, "/usr/lib/x86_64-linux-gnu/libknown.so.1"},
      // LD_LIBRARY_PATH's folders come first.
      {"libhere.so", path.c_str(), here},
      {"libhere.so", nullptr, ""},
      // Only a whole name counts.
      {"libknown.so", path.c_str(), ""},
      {"libpath.so.2", nullptr, ""},
  };
  for (const Case& c : cases) {
    bool cacheRead = false;
    EXPECT_EQ(orvexvisa::loaderPathOf(c.name, cache.string(), c.libraryPath, &cacheRead), c.found)
        << c.name;
    if (c.found != here) {
      EXPECT_TRUE(cacheRead) << c.name;
    }
  }
  // A file that is no cache of this form: the loader's own lookup must tell.
  write(scratch_ / "other.cache", "ld.so-1.7.0 and more");
  bool cacheRead = true;
  EXPECT_EQ(orvexvisa::loaderPathOf("libknown.so.1", (scratch_ / "other.cache").string(), nullptr,
                                    &cacheRead),
            "");
  EXPECT_FALSE(cacheRead);
}

// A library a configuration file names by a bare name is checked before it is
// loaded, as one named by its path: its code never runs.
TEST_F(VisaChoiceTest, ABareNameIsCheckedBeforeItIsLoaded) {
  const fs::path open1777 = scratch_ / "shared";
  const std::string evil = place(COMPLETE_LIBRARY, open1777 / "libevil.so");
  fs::permissions(open1777, static_cast<fs::perms>(01777));
  onLoaderPath_["libevil.so"] = evil;
  const fs::path log = scratch_ / "loads";
  setenv("VISA_TEST_LOAD_LOG", log.c_str(), 1);
  write(userConf_, "visa = libevil.so\n");
  const VisaChoice choice = choose();
  unsetenv("VISA_TEST_LOAD_LOG");
  EXPECT_EQ(choice.verdict, VisaVerdict::Refused) << choice.problem;
  EXPECT_NE(choice.problem.find("refused: " + open1777.string() + " is writable by anyone"),
            std::string::npos)
      << choice.problem;
  EXPECT_FALSE(fs::exists(log)) << "the refused library was loaded";
}

TEST_F(VisaChoiceTest, TheLoaderSearchGivesTheFullPathOfWhatItFinds) {
  // The binding is loaded already, so the loader finds it by its name alone.
  const std::string name = fs::path(BINDING_LIBRARY).filename().string();
  const orvexvisa::LoadedLibrary found = orvexvisa::findOnLoaderPath(name);
  ASSERT_TRUE(found);
  EXPECT_EQ(fs::canonical(found.path), fs::canonical(BINDING_LIBRARY));
  EXPECT_FALSE(orvexvisa::findOnLoaderPath("libvisa-no-such-library.so"));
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
  VisaChoice choice = orvexvisa::chooseVisaLibrary(nullptr);
  EXPECT_EQ(choice.source, "ORVEX_VISA_LIBRARY");
  orvexvisa::useVisaChoice(choice);
  ASSERT_NE(orvexvisa::currentVisaChoice(), nullptr);
  EXPECT_EQ(orvexvisa::currentVisaChoice()->path, COMPLETE_LIBRARY);
  ViSession rm = 0;
  ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
  EXPECT_EQ(rm, 4242u);  // the stand-in's answer
  EXPECT_STREQ(visaBindingLibraryPath(), COMPLETE_LIBRARY);
  EXPECT_EQ(visaBindingUsesSimulator(), 0);
  unsetenv("ORVEX_VISA_LIBRARY");
}

// A client of the driver (a C program, the Python package) makes no choice of
// its own: its first VISA call makes the programs' choice.
TEST(VisaChoiceInUse, AClientThatMadeNoChoiceGetsTheProgramsChoiceOnItsFirstCall) {
  setenv("ORVEX_VISA_LIBRARY", COMPLETE_LIBRARY, 1);
  ViSession rm = 0;
  EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
  EXPECT_EQ(rm, 4242u);
  EXPECT_STREQ(visaBindingLibraryPath(), COMPLETE_LIBRARY);
  ASSERT_NE(orvexvisa::currentVisaChoice(), nullptr);
  EXPECT_EQ(orvexvisa::currentVisaChoice()->source, "ORVEX_VISA_LIBRARY");
  unsetenv("ORVEX_VISA_LIBRARY");
}

TEST(VisaChoiceInUse, AClientIsToldWhyThereIsNoLibrary) {
  ScratchFolder folder("visa-client");
  const fs::path conf = folder.path() / "orvex" / "orvex.conf";
  fs::create_directories(conf.parent_path());
  std::ofstream(conf) << "visa = \"/opt/vendor/libvisa.so\n";
  setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  unsetenv("ORVEX_VISA_LIBRARY");
  testing::internal::CaptureStderr();
  ViSession rm = 0;
  EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_LIBRARY_NFOUND);
  EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_LIBRARY_NFOUND);
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string line = conf.string() + ":1: the quote \" is not closed";
  EXPECT_EQ(said, "VISA: " + line + "\n");  // once
  EXPECT_EQ(visaBindingProblem(), line);
  EXPECT_STREQ(visaBindingLibraryPath(), "");
}

// A program that chose at start keeps its choice: the binding makes none of its own.
TEST(VisaChoiceInUse, AProgramsChoiceIsKept) {
  VisaChoiceInputs inputs;
  inputs.optionValue = "sim";
  inputs.simulator = SIMULATOR_LIBRARY;
  VisaChoice choice = orvexvisa::chooseVisaLibraryFrom(inputs);
  orvexvisa::useVisaChoice(choice);
  setenv("ORVEX_VISA_LIBRARY", COMPLETE_LIBRARY, 1);
  ViSession rm = 0;
  EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
  EXPECT_NE(rm, 4242u);
  EXPECT_EQ(visaBindingUsesSimulator(), 1);
  EXPECT_EQ(orvexvisa::currentVisaChoice()->source, "--visa");
  unsetenv("ORVEX_VISA_LIBRARY");
}

TEST(VisaChoiceInUse, TheSimulatorIsTheOneInTheBindingsFolder) {
  EXPECT_EQ(fs::canonical(visaBindingDefaultLibrary()), fs::canonical(SIMULATOR_LIBRARY));
}

}  // namespace
