// The manual viewer and damaged CHM files: the checks made before the CHM
// library sees a file, the reader process that stands between the library
// and the program, and the viewer's error pages.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/scratch_dir.h"
#include "tests/ui/ui_test_fixture.h"
#include "ui/help/chm_document.h"
#include "ui/help/chm_structure.h"
#include "ui/help/chm_viewer.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string builtManual() {
  return readFile(std::string(DATA_DIR) + "/ORVEX.chm");
}

std::uint32_t u32(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
         static_cast<unsigned char>(b[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

void putU32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Where the structures of a sound file lie, read from its headers.
struct Layout {
  std::size_t directory, firstChunk, data, control, resetTable;
};

Layout layoutOf(const std::string& b) {
  Layout l{};
  l.directory = u32(b, 0x48);
  l.firstChunk = l.directory + 0x54;
  l.data = u32(b, 0x58);
  // The control data and the reset table sit in the uncompressed section,
  // found by their names in the listing chunk.
  auto objectAt = [&](const std::string& name) -> std::size_t {
    const std::size_t at = b.find(name, l.firstChunk);
    std::size_t pos = at + name.size();
    auto encint = [&] {
      std::size_t v = 0;
      unsigned char c;
      do {
        c = static_cast<unsigned char>(b[pos++]);
        v = (v << 7) | (c & 0x7F);
      } while (c & 0x80);
      return v;
    };
    encint();  // section
    return l.data + encint();
  };
  l.control = objectAt("MSCompressed/ControlData");
  l.resetTable = objectAt("InstanceData/ResetTable");
  return l;
}

}  // namespace

TEST(UiChmStructure, TheBuiltManualPassesAndEachDamageIsNamed) {
  const std::string good = builtManual();
  ASSERT_GT(good.size(), 9000u) << "the built ORVEX.chm is missing";
  std::string problem;
  ASSERT_TRUE(orvexui::checkChmStructure(good, &problem)) << problem;
  ASSERT_TRUE(orvexui::checkChmStructure(readFile(std::string(FIXTURE_DIR) + "/chm/fixture.chm"),
                                         &problem))
      << problem;
  const Layout l = layoutOf(good);

  struct Case {
    const char* damage;
    std::function<void(std::string&)> make;
    const char* problemPart;
  } cases[] = {
      {"empty", [](std::string& b) { b.clear(); }, "shorter"},
      {"cut in the directory", [&](std::string& b) { b.resize(l.firstChunk + 100); }, "directory"},
      {"cut in the content", [&](std::string& b) { b.resize(l.data + 200); }, "outside"},
      {"signature", [](std::string& b) { b[0] = 'X'; }, "ITSF"},
      {"version", [](std::string& b) { putU32(b, 4, 7); }, "version"},
      {"directory offset", [](std::string& b) { putU32(b, 0x48, 0x7FFFFFF0); }, "directory"},
      {"directory signature", [&](std::string& b) { b[l.directory] = 'X'; }, "ITSP"},
      {"chunk size 0", [&](std::string& b) { putU32(b, l.directory + 0x10, 0); }, "chunk size"},
      {"chunk size odd", [&](std::string& b) { putU32(b, l.directory + 0x10, 4095); }, "chunk size"},
      {"chunk count", [&](std::string& b) { putU32(b, l.directory + 0x2C, 1000); }, "chunks"},
      {"depth", [&](std::string& b) { putU32(b, l.directory + 0x18, 0); }, "depth"},
      {"index root", [&](std::string& b) { putU32(b, l.directory + 0x1C, 5); }, "root"},
      {"chunk signature", [&](std::string& b) { b[l.firstChunk] = 'X'; }, "signature"},
      {"free space", [&](std::string& b) { putU32(b, l.firstChunk + 4, 0xFFFF); }, "free space"},
      {"next chunk", [&](std::string& b) { putU32(b, l.firstChunk + 16, 9); }, "linked"},
      {"first entry's name length",
       [&](std::string& b) { b[l.firstChunk + 20] = '\x7f'; }, "name"},
      {"an entry cut by the free space",
       [&](std::string& b) { putU32(b, l.firstChunk + 4, u32(b, l.firstChunk + 4) + 3); }, ""},
      {"0xA0 at 1004 (an entry's number)", [](std::string& b) { b[1004] = '\xA0'; }, ""},
      {"LZX signature", [&](std::string& b) { b[l.control + 4] = 'X'; }, "LZX"},
      {"0x01 at 8785 (LZX version)", [](std::string& b) { b[8785] = '\x01'; }, "LZX"},
      {"LZX window 0", [&](std::string& b) { putU32(b, l.control + 16, 0); }, "window"},
      {"LZX window not a power of two", [&](std::string& b) { putU32(b, l.control + 16, 3); },
       "window"},
      {"LZX reset interval 0", [&](std::string& b) { putU32(b, l.control + 12, 0); }, "reset"},
      {"LZX windows per reset 0", [&](std::string& b) { putU32(b, l.control + 20, 0); },
       "windows per reset"},
      {"reset table frame", [&](std::string& b) { putU32(b, l.resetTable + 32, 0); }, "frame"},
      {"reset table count", [&](std::string& b) { putU32(b, l.resetTable + 4, 0x10000); },
       "reset table"},
      {"reset table entry size", [&](std::string& b) { putU32(b, l.resetTable + 8, 4); },
       "reset table"},
      {"reset table order",
       [&](std::string& b) { putU32(b, l.resetTable + 40 + 8, 0xFFFFFF); }, "order"},
      {"uncompressed length", [&](std::string& b) { putU32(b, l.resetTable + 16, 10); },
       "reset table"},
      {"compressed length", [&](std::string& b) { putU32(b, l.resetTable + 24, 0x7FFFFFFF); },
       "compressed length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    std::string damaged = good;
    c.make(damaged);
    problem.clear();
    EXPECT_FALSE(orvexui::checkChmStructure(damaged, &problem));
    EXPECT_NE(problem.find(c.problemPart), std::string::npos) << problem;
  }
}

TEST(UiChmStructure, OnlyRegularFilesOfAManualsSizeAreRead) {
  testsupport::ScratchDir dir;
  ASSERT_TRUE(dir.made());
  const std::string fifo = dir.file("fifo.chm");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string problem;
  EXPECT_FALSE(orvexui::checkChmFile(fifo, &problem));  // returns: opening never blocks
  EXPECT_NE(problem.find("regular"), std::string::npos) << problem;
  EXPECT_FALSE(orvexui::checkChmFile(dir.path().string(), &problem));
  const std::string big = dir.file("big.chm");
  std::filesystem::resize_file((std::ofstream(big), big), orvexui::kMaxChmFileSize + 1);
  EXPECT_FALSE(orvexui::checkChmFile(big, &problem));
  EXPECT_NE(problem.find("larger"), std::string::npos) << problem;
  EXPECT_FALSE(orvexui::checkChmFile(dir.file("absent.chm"), &problem));
}

// The reader failing as a damaged file can make it fail: the document is
// damaged within the answer's time limit and the program goes on.
TEST(UiChmDocument, AReaderThatCrashesHangsOrLiesMakesTheDocumentDamaged) {
  const std::string file = std::string(FIXTURE_DIR) + "/chm/fixture.chm";
  for (const char* reader : {STAND_IN_CRASH, STAND_IN_HANG, STAND_IN_LIE}) {
    SCOPED_TRACE(reader);
    orvexui::ChmDocument document(reader, 300);
    ASSERT_TRUE(document.open(QString::fromStdString(file))) << document.problem();
    QByteArray page;
    EXPECT_FALSE(document.read(QStringLiteral("/index.html"), page));
    EXPECT_TRUE(document.damaged());
    EXPECT_FALSE(document.problem().empty());
    EXPECT_FALSE(document.read(QStringLiteral("/index.html"), page)) << "the reader is gone";
  }
  orvexui::ChmDocument real;
  ASSERT_TRUE(real.open(QString::fromStdString(file))) << real.problem();
  QByteArray page;
  EXPECT_TRUE(real.read(real.defaultTopic(), page));
  EXPECT_TRUE(page.contains("Тестовая справка"));
  EXPECT_FALSE(real.read(QStringLiteral("/absent.html"), page));
  EXPECT_FALSE(real.damaged());
}

// The reader gets its socket and standard error, nothing else the program
// holds open; a reader that is not there is said to be missing, not the file
// to be damaged.
TEST_F(UiPanelTest, TheManualsReaderInheritsNoDescriptorAndAMissingReaderIsNamed) {
  const std::string file = std::string(FIXTURE_DIR) + "/chm/fixture.chm";
  const int inherited = open("/dev/null", O_RDONLY);  // as a shell may leave one open
  ASSERT_GE(inherited, 3);
  orvexui::ChmDocument listing(STAND_IN_FDS, 3000);
  EXPECT_FALSE(listing.open(QString::fromStdString(file)));
  EXPECT_EQ(listing.problem(), "0 1 2");
  EXPECT_FALSE(listing.readerMissing());
  close(inherited);

  testsupport::ScratchDir dir;
  ASSERT_TRUE(dir.made());
  orvexui::ChmDocument missing(dir.file("orvex-chm-reader"), 3000);
  EXPECT_FALSE(missing.open(QString::fromStdString(file)));
  EXPECT_TRUE(missing.readerMissing());
  EXPECT_NE(missing.problem().find("missing"), std::string::npos) << missing.problem();

  orvexui::ChmBrowser browser(nullptr);
  browser.setReaderPath(dir.file("orvex-chm-reader"));
  EXPECT_FALSE(browser.openFile(QString::fromStdString(file), QStringLiteral("ORVEX.chm")));
  EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("Не найдена программа чтения справки")))
      << browser.toPlainText().toStdString();
  EXPECT_FALSE(browser.toPlainText().contains(QStringLiteral("не является файлом справки")));
}

// Damage anywhere in the built manual: the viewer shows a page of the file or
// its error page, and the program is never taken down.
TEST_F(UiPanelTest, HtmlViewerSurvivesDamageAnywhereInTheManual) {
  const std::string good = builtManual();
  ASSERT_GT(good.size(), 9000u);
  testsupport::ScratchDir dir;
  ASSERT_TRUE(dir.made());
  const std::string copy = dir.file("ORVEX.chm");
  struct Damage {
    std::size_t offset;
    char byte;
  };
  std::vector<Damage> damages = {{1004, '\xA0'}, {8785, '\x01'}};
  // A spread across the file (the CHM fuzz target goes further).
  for (std::size_t at = 0; at < good.size(); at += 397)
    damages.push_back({at, static_cast<char>((at / 397) % 2 ? 0xA0 : 0x01)});
  testing::internal::CaptureStderr();
  int errorPages = 0;
  for (const Damage& d : damages) {
    std::string damaged = good;
    damaged[d.offset] = d.byte;
    writeFile(copy, damaged);
    const int rc = ShowHtmlHelp(copy.c_str(), HH_DISPLAY_TOPIC, 0);
    const std::string page = uitest::htmlViewerText();
    const bool errorPage = page.find("повреждён") != std::string::npos ||
                           page.find("пуст") != std::string::npos ||
                           page.find("не найдена") != std::string::npos;
    if (rc < 0) {
      ++errorPages;
      EXPECT_TRUE(errorPage) << "offset " << d.offset << ": " << page;
    } else {
      EXPECT_TRUE(uitest::htmlViewerVisible()) << "offset " << d.offset;  // garbled, maybe
    }
    if (d.offset == 1004 || d.offset == 8785) {
      EXPECT_LT(rc, 0) << "offset " << d.offset;
    }
  }
  testing::internal::GetCapturedStderr();
  EXPECT_GT(errorPages, 2);
  // The sound file still opens afterwards.
  writeFile(copy, good);
  EXPECT_EQ(ShowHtmlHelp(copy.c_str(), HH_DISPLAY_TOPIC, 0), 0);
  EXPECT_NE(uitest::htmlViewerText().find("ORVEX"), std::string::npos);
}
