// The settings file as both programs read and write it: what is kept, what is
// refused when reading (never waited on, never read past its limit) and
// where a write goes (only a regular file of the user's own, whole, through a
// link that stays a link).
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using orvexsettings::SettingsFile;

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SettingsFileTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.made()); }
  fs::path at(const std::string& name) const { return scratch_.path() / name; }
  testsupport::ScratchDir scratch_;
};

TEST_F(SettingsFileTest, WhatIsSetIsReadBackAndOthersKeysAreKept) {
  std::ofstream(at("orvex.ini")) << "; a comment\n[journal]\nenabled = \"false\"\n[other]\nkey=kept\n";
  SettingsFile s;
  std::string problem;
  ASSERT_EQ(s.read(at("orvex.ini"), &problem), SettingsFile::Read::Read) << problem;
  EXPECT_EQ(s.value("journal", "enabled"), "false");
  EXPECT_FALSE(orvexsettings::journalEnabled(s));
  s.set("module", "last", "VXI0::24::INSTR\nno=line");
  std::string error;
  ASSERT_TRUE(s.write(at("orvex.ini"), &error)) << error;
  EXPECT_EQ(slurp(at("orvex.ini")),
            "[journal]\nenabled=false\n\n[other]\nkey=kept\n\n[module]\nlast=VXI0::24::INSTR no=line\n");
  SettingsFile again;
  ASSERT_EQ(again.read(at("orvex.ini"), &problem), SettingsFile::Read::Read);
  EXPECT_EQ(again.value("other", "key"), "kept");
  EXPECT_EQ(again.value("module", "no"), std::nullopt);
}

TEST_F(SettingsFileTest, JournalIsOnUnlessSetOff) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},          {"[journal]\nenabled=false\n", false}, {"[journal]\nenabled=0\n", false},
      {"[journal]\nenabled=Off\n", false}, {"[journal]\nenabled=NO\n", false},
      {"[journal]\nenabled=true\n", true}, {"[journal]\nenabled=maybe\n", true},
      {"[other]\nenabled=false\n", true},
  };
  for (const auto& [text, on] : cases) {
    SCOPED_TRACE(text);
    std::ofstream(at("orvex.ini")) << text;
    SettingsFile s;
    std::string problem;
    s.read(at("orvex.ini"), &problem);
    EXPECT_EQ(orvexsettings::journalEnabled(s), on);
  }
}

// Each read ends at once, in a child bounded to 3 s so that a read that
// blocks fails the case instead of hanging.
TEST_F(SettingsFileTest, ReadingRefusesWhatIsNoSettingsFile) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    SettingsFile::Read expected;
  };
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, SettingsFile::Read::Missing},
      {"FIFO", [](const fs::path& p) { mkfifo(p.c_str(), 0600); }, SettingsFile::Read::Refused},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, SettingsFile::Read::Refused},
      {"link to a FIFO",
       [this](const fs::path& p) {
         mkfifo(at("fifo").c_str(), 0600);
         fs::create_symlink(at("fifo"), p);
       },
       SettingsFile::Read::Refused},
      {"200 MB of junk",
       [](const fs::path& p) {
         std::ofstream(p) << "x";
         fs::resize_file(p, 200u << 20);
       },
       SettingsFile::Read::Damaged},
      {"section cut off", [](const fs::path& p) { std::ofstream(p) << "[module]\nlast=a\n[bro"; },
       SettingsFile::Read::Damaged},
      {"no key", [](const fs::path& p) { std::ofstream(p) << "[module]\njust text\n"; },
       SettingsFile::Read::Damaged},
      {"NUL byte", [](const fs::path& p) { std::ofstream(p) << std::string("[a]\nb=\0c\n", 9); },
       SettingsFile::Read::Damaged},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = at("case" + std::to_string(++n) + ".ini");
    c.make(path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SettingsFile s;
      std::string problem;
      _exit(static_cast<int>(s.read(path, &problem)));
    }
    int status = 0;
    for (int wait = 0; wait < 300 && waitpid(child, &status, WNOHANG) == 0; ++wait) usleep(10000);
    if (waitpid(child, &status, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the read did not end";
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(c.expected));
  }
}

// A write replaces the file whole (a new inode, its mode kept); through a
// link to a file of the user's own the link stays and the file it names is
// replaced; anything else is left exactly as it was.
TEST_F(SettingsFileTest, AWriteGoesOnlyToARegularFileOfTheUsersOwn) {
  SettingsFile s;
  s.set("module", "last", "VXI0::24::INSTR");
  const std::string expected = s.text();
  std::string error;

  std::ofstream(at("plain.ini")) << "[old]\n";
  fs::permissions(at("plain.ini"), fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::group_read);
  struct stat before {}, after{};
  ASSERT_EQ(stat(at("plain.ini").c_str(), &before), 0);
  ASSERT_TRUE(s.write(at("plain.ini"), &error)) << error;
  ASSERT_EQ(stat(at("plain.ini").c_str(), &after), 0);
  EXPECT_EQ(slurp(at("plain.ini")), expected);
  EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced";
  EXPECT_EQ(after.st_mode & 0777, 0640u);

  // A dotfiles folder: the link stays, the file it names has the settings.
  fs::create_directory(at("dotfiles"));
  std::ofstream(at("dotfiles") / "orvex.ini") << "[old]\n";
  fs::create_symlink(at("dotfiles") / "orvex.ini", at("linked.ini"));
  ASSERT_TRUE(s.write(at("linked.ini"), &error)) << error;
  EXPECT_TRUE(fs::is_symlink(at("linked.ini")));
  EXPECT_EQ(slurp(at("dotfiles") / "orvex.ini"), expected);

  // No new file is made; what stands there stays.
  mkfifo(at("fifo.ini").c_str(), 0600);
  fs::create_directory(at("folder.ini"));
  fs::create_symlink("/dev/null", at("device.ini"));
  fs::create_symlink(at("nowhere"), at("dangling.ini"));
  fs::create_symlink(at("fifo.ini"), at("to-fifo.ini"));
  for (const char* name : {"fifo.ini", "folder.ini", "device.ini", "dangling.ini", "to-fifo.ini"}) {
    SCOPED_TRACE(name);
    error.clear();
    EXPECT_FALSE(s.write(at(name), &error));
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_fifo(at("fifo.ini")));
  EXPECT_TRUE(fs::is_directory(at("folder.ini")));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_FALSE(fs::exists(at("nowhere")));
  // Nothing left behind: only the files this case made.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(scratch_.path())) {
    EXPECT_EQ(entry.path().filename().string().rfind(".", 0), std::string::npos)
        << "a temporary file stayed: " << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 8);
}

}  // namespace
