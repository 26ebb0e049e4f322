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

// A file that cannot be opened reads as an empty string, not as an error, so the tests check the
// size of what they got before they use offsets in it.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the caller has it opened again. An existing file is replaced.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string builtManual() {
  return readFile(std::string(DATA_DIR) + "/ORVEX.chm");
}

// Little-endian, so the bytes 54 00 00 00 give 0x54. Each byte goes through unsigned char because
// a plain char may be signed, and a byte such as 0xFF would then fill the higher bits with ones.
// There is no bounds check: all four bytes must lie inside the string.
std::uint32_t u32(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
         static_cast<unsigned char>(b[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// Low byte first, the inverse of u32: 4095 (0xFFF) is stored as FF 0F 00 00. It overwrites four
// bytes in place, so nothing behind them moves.
void putU32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Where the structures of a sound file lie, read from its headers.
struct Layout {
  // All are offsets from the start of the file, so a test can add a field's distance and write
  // there directly.
  std::size_t directory, firstChunk, data, control, resetTable;
};

// Only for a sound file: the header fields are believed as they stand, and a name that is missing
// from the directory is not noticed.
Layout layoutOf(const std::string& b) {
  Layout l{};
  l.directory = u32(b, 0x48);
  l.firstChunk = l.directory + 0x54;
  l.data = u32(b, 0x58);
  // The control data and the reset table sit in the uncompressed section,
  // found by their names in the listing chunk.
  auto objectAt = [&](const std::string& name) -> std::size_t {
    // The names passed in are only the tails of the full object names. That is enough, since the
    // numbers follow directly after a name's last byte.
    const std::size_t at = b.find(name, l.firstChunk);
    std::size_t pos = at + name.size();
    auto encint = [&] {
      std::size_t v = 0;
      // Seven bits a byte, highest group first, with the top bit set on all bytes but the last: 82
      // 2C is 2 * 128 + 44 = 300.
      unsigned char c;
      do {
        c = static_cast<unsigned char>(b[pos++]);
        v = (v << 7) | (c & 0x7F);
      } while (c & 0x80);
      return v;
    };
    // The numbers can only be read in sequence, so the section is decoded just to step over it.
    // The next one is the offset, counted from the start of the content and not of the file.
    encint();  // section
    return l.data + encint();
  };
  l.control = objectAt("MSCompressed/ControlData");
  l.resetTable = objectAt("InstanceData/ResetTable");
  return l;
}


// One entry of the listing chunk: where its name and its three numbers are.
struct ListedObject {
  // These are positions in the file, not decoded values. The byte counts tell how much room each
  // encoded number takes now, which rewriteNumber needs to replace it with one of another length.
  std::size_t chunk = 0, name = 0, section = 0, offset = 0, length = 0;
  std::size_t sectionBytes = 0, offsetBytes = 0, lengthBytes = 0;
};

// Decodes the number at `pos` and leaves `pos` on the byte after it, so calls in a row walk
// through an entry field by field.
std::size_t encintAt(const std::string& b, std::size_t& pos) {
  std::size_t v = 0;
  unsigned char c;
  do {
    c = static_cast<unsigned char>(b[pos++]);
    v = (v << 7) | (c & 0x7F);
  } while (c & 0x80);
  return v;
}

// Reads the first listing chunk of the file for `name`; chunk 0 means not found.
ListedObject listed(const std::string& b, const std::string& wanted) {
  const Layout l = layoutOf(b);
  const std::size_t blockLength = u32(b, l.directory + 0x10);
  ListedObject o;
  // Goes on from chunk to chunk until the name turns up, stopping where the content begins. Chunks
  // without the PMGL signature hold no object entries and are passed over.
  for (std::size_t chunk = l.firstChunk; chunk + blockLength <= l.data; chunk += blockLength) {
    if (b.compare(chunk, 4, "PMGL") != 0) continue;
    // The chunk's second field is the size of the free space at its end. With 4096-byte chunks and
    // 1000 bytes free, entries stop 3096 bytes in; reading on would take unused bytes for entries.
    const std::size_t end = chunk + blockLength - u32(b, chunk + 4);
    std::size_t pos = chunk + 20;
    while (pos < end) {
      const std::size_t nameLength = encintAt(b, pos);
      const std::string name = b.substr(pos, nameLength);
      // Sets the chunk and the name's position and puts the other fields back to 0, so nothing
      // stays from the entry before. The position is that of the name's first character, behind
      // its length.
      o = {chunk, pos};
      pos += nameLength;
      o.section = pos;
      encintAt(b, pos);
      o.sectionBytes = pos - o.section;
      o.offset = pos;
      encintAt(b, pos);
      o.offsetBytes = pos - o.offset;
      o.length = pos;
      encintAt(b, pos);
      o.lengthBytes = pos - o.length;
      if (name == wanted) return o;
    }
  }
  // All fields are 0 here, so a caller that adds to `name` without checking would point into the
  // file's header.
  return {};
}

// Writes `value` over the number of `bytes` bytes at `at`, in the listing
// chunk that starts at `chunk`: the entries behind it move up into the
// chunk's free space, so the chunk keeps its size and stays well formed.
void rewriteNumber(std::string& b, std::size_t chunk, std::size_t at, std::size_t bytes,
                   std::uint64_t value) {
  // Built from the last byte backwards: the lowest seven bits have no top bit, and each higher
  // group is put in front with it set. 4000000 becomes 81 F4 92 00.
  std::string encoded(1, static_cast<char>(value & 0x7F));
  for (value >>= 7; value != 0; value >>= 7)
    encoded.insert(encoded.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  const Layout l = layoutOf(b);
  const std::size_t blockLength = u32(b, l.directory + 0x10);
  const std::uint32_t freeSpace = u32(b, chunk + 4);
  // The new number must take at least as many bytes as the old one, since this unsigned difference
  // would wrap otherwise. The chunk's free space must also hold the growth.
  const std::size_t grown = encoded.size() - bytes;
  b.replace(at, bytes, encoded);
  // The insertion has pushed the start of the free space back by `grown`, and the same number of
  // bytes is cut there. If two bytes become five in a 4096-byte chunk with 1000 free, the free
  // space now starts at 3099 instead of 3096; three bytes go and 997 remain. The chunk's tail, the
  // later chunks and the content are back at their old offsets, so no other field needs
  // correcting.
  b.erase(chunk + blockLength - freeSpace + grown, grown);  // unused bytes of the free space
  putU32(b, chunk + 4, static_cast<std::uint32_t>(freeSpace - grown));
}

}  // namespace

// Each case makes one change to a copy of the sound manual, and the check must refuse it with a
// message that names the damage. The sound manual and the fixture are checked first, so that a
// refusal can be put down to the change.
TEST(UiChmStructure, TheBuiltManualPassesAndEachDamageIsNamed) {
  const std::string good = builtManual();
  ASSERT_GT(good.size(), 9000u) << "the built ORVEX.chm is missing";
  std::string problem;
  ASSERT_TRUE(orvexui::checkChmStructure(good, &problem)) << problem;
  ASSERT_TRUE(orvexui::checkChmStructure(readFile(std::string(FIXTURE_DIR) + "/chm/fixture.chm"),
                                         &problem))
      << problem;
  // Taken once from the sound file; the positions hold for every case because each copy starts out
  // identical to it.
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
      {"a byte of a compressed-section object's name",
       [&](std::string& b) { b[listed(b, "::DataSpace/Storage/MSCompressed/ControlData").name + 4] = '\xA0'; },
       "incomplete"},
      {"an entry in section 2",
       [&](std::string& b) { b[listed(b, "/index.html").section] = 2; }, "unknown section"},
      {"a page's length beyond the compressed content",
       [&](std::string& b) {
         // The value takes five bytes (87 FF FF FF 7F), so the entry grows. rewriteNumber keeps
         // the chunk well formed, which leaves the length as the only thing to object to.
         const ListedObject o = listed(b, "/index.html");
         rewriteNumber(b, o.chunk, o.length, o.lengthBytes, 0x7FFFFFFF);
       },
       "outside the compressed content"},
      {"a page's offset beyond the compressed content",
       [&](std::string& b) {
         const ListedObject o = listed(b, "/index.html");
         rewriteNumber(b, o.chunk, o.offset, o.offsetBytes, 0x7FFFFFFF);
       },
       "outside the compressed content"},
      {"a page that ends past the compressed content",
       [&](std::string& b) {
         // Unlike the huge values above, this is a plausible size: the page starts inside the
         // content and only its end lies beyond. It needs a manual whose pages unpack to less than
         // 4000000 bytes.
         const ListedObject o = listed(b, "/index.html");
         rewriteNumber(b, o.chunk, o.length, o.lengthBytes, 4000000);
       },
       "outside the compressed content"},
      {"an uncompressed object's length beyond the file",
       [&](std::string& b) {
         // The file's own size is enough as a length: the object starts some way into the file, so
         // its end must fall past the last byte.
         const ListedObject o = listed(b, "/#SYSTEM");
         rewriteNumber(b, o.chunk, o.length, o.lengthBytes, b.size());
       },
       "object outside the file"},
      {"an uncompressed object's offset beyond the file",
       [&](std::string& b) {
         const ListedObject o = listed(b, "/#SYSTEM");
         rewriteNumber(b, o.chunk, o.offset, o.offsetBytes, b.size());
       },
       "object outside the file"},
      {"the compressed content longer than the file",
       [&](std::string& b) {
         // The compressed content is itself listed as an object, so its length is damaged in the
         // same way as that of a page.
         const ListedObject o = listed(b, "::DataSpace/Storage/MSCompressed/Content");
         rewriteNumber(b, o.chunk, o.length, o.lengthBytes, b.size());
       },
       "compressed section outside the file"},
      {"LZX signature", [&](std::string& b) { b[l.control + 4] = 'X'; }, "LZX"},
      {"LZX version 0x102", [&](std::string& b) { b[l.control + 9] = '\x01'; }, "LZX"},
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
    // A fresh copy each time, so damages do not add up and a message belongs to one case only.
    std::string damaged = good;
    c.make(damaged);
    // Emptied so that a message left by the case before cannot satisfy the search below.
    problem.clear();
    EXPECT_FALSE(orvexui::checkChmStructure(damaged, &problem));
    EXPECT_NE(problem.find(c.problemPart), std::string::npos) << problem;
  }
}

TEST(UiChmStructure, OnlyRegularFilesOfAManualsSizeAreRead) {
  testsupport::ScratchDir dir;
  ASSERT_TRUE(dir.made());
  const std::string fifo = dir.file("fifo.chm");
  // Nothing ever opens this pipe for writing, so an ordinary blocking open for reading would hang
  // the test here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string problem;
  EXPECT_FALSE(orvexui::checkChmFile(fifo, &problem));  // returns: opening never blocks
  EXPECT_NE(problem.find("regular"), std::string::npos) << problem;
  EXPECT_FALSE(orvexui::checkChmFile(dir.path().string(), &problem));
  const std::string big = dir.file("big.chm");
  // The stream in the comma expression only creates the file; resize_file then extends it to one
  // byte over the limit without the test writing that much data.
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
    // Opening succeeds with each of these readers because they send their first two messages
    // before they wait for a request. They fail only once a page is asked for, so the damage has
    // to show in read.
    ASSERT_TRUE(document.open(QString::fromStdString(file))) << document.problem();
    QByteArray page;
    EXPECT_FALSE(document.read(QStringLiteral("/index.html"), page));
    EXPECT_TRUE(document.damaged());
    EXPECT_FALSE(document.problem().empty());
    EXPECT_FALSE(document.read(QStringLiteral("/index.html"), page)) << "the reader is gone";
  }
  // The same file through the default reader, which shows that the failures above came from the
  // readers and not from the fixture.
  orvexui::ChmDocument real;
  ASSERT_TRUE(real.open(QString::fromStdString(file))) << real.problem();
  QByteArray page;
  EXPECT_TRUE(real.read(real.defaultTopic(), page));
  EXPECT_TRUE(page.contains("Тестовая справка"));
  // A page that is not in the file fails to read too, but that must not mark the document as
  // damaged.
  EXPECT_FALSE(real.read(QStringLiteral("/absent.html"), page));
  EXPECT_FALSE(real.damaged());
}

// The reader gets its socket and standard error, nothing else the program
// holds open; a reader that is not there is said to be missing, not the file
// to be damaged.
TEST_F(UiPanelTest, TheManualsReaderInheritsNoDescriptorAndAMissingReaderIsNamed) {
  const std::string file = std::string(FIXTURE_DIR) + "/chm/fixture.chm";
  // Opened without O_CLOEXEC, so a started program would keep it unless the code that starts the
  // reader sees to it.
  const int inherited = open("/dev/null", O_RDONLY);  // as a shell may leave one open
  // A number below 3 would be lost among the standard descriptors in the list; this also catches a
  // failed open.
  ASSERT_GE(inherited, 3);
  orvexui::ChmDocument listing(STAND_IN_FDS, 3000);
  EXPECT_FALSE(listing.open(QString::fromStdString(file)));
  // This reader sends its list of open descriptors as an error message, which the document passes
  // on as its problem. An inherited descriptor would appear as a further number.
  EXPECT_EQ(listing.problem(), "0 1 2");
  EXPECT_FALSE(listing.readerMissing());
  close(inherited);

  testsupport::ScratchDir dir;
  ASSERT_TRUE(dir.made());
  // The scratch folder is empty, so the path is well formed but no program is there.
  orvexui::ChmDocument missing(dir.file("orvex-chm-reader"), 3000);
  EXPECT_FALSE(missing.open(QString::fromStdString(file)));
  EXPECT_TRUE(missing.readerMissing());
  EXPECT_NE(missing.problem().find("missing"), std::string::npos) << missing.problem();

  orvexui::ChmBrowser browser(nullptr);
  browser.setReaderPath(dir.file("orvex-chm-reader"));
  EXPECT_FALSE(browser.openFile(QString::fromStdString(file), QStringLiteral("ORVEX.chm")));
  // The page must say that the program for reading help was not found, and must not say that the
  // file is no help file, which would send the user after the wrong fault.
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
  // Two damages the checks must refuse, found in the file as it is built now.
  const std::size_t controlName =
      listed(good, "::DataSpace/Storage/MSCompressed/ControlData").name + 4;
  // The second byte of the LZX version: setting it to 1 turns version 2 into 0x102, as in the
  // structure test.
  const std::size_t lzxVersion = layoutOf(good).control + 9;
  // An entry that was not found has name position 0, which gives exactly 4 here.
  ASSERT_GT(controlName, 4u);
  // The two chosen damages come first. The spread then takes every 397th byte and writes 0x01 and
  // 0xA0 in turn, beginning with 0x01 over the first byte of the file's signature.
  std::vector<Damage> damages = {{controlName, '\xA0'}, {lzxVersion, '\x01'}};
  // A spread across the file (the CHM fuzz target goes further).
  for (std::size_t at = 0; at < good.size(); at += 397)
    damages.push_back({at, static_cast<char>((at / 397) % 2 ? 0xA0 : 0x01)});
  // Keeps the messages about damaged files out of the test's output. The loop uses only EXPECT
  // checks, so it cannot leave the test before the capture is ended.
  testing::internal::CaptureStderr();
  int errorPages = 0;
  for (const Damage& d : damages) {
    std::string damaged = good;
    damaged[d.offset] = d.byte;
    writeFile(copy, damaged);
    const int rc = ShowHtmlHelp(copy.c_str(), HH_DISPLAY_TOPIC, 0);
    const std::string page = uitest::htmlViewerText();
    // The words looked for mean "damaged", "empty" and "not found".
    const bool errorPage = page.find("повреждён") != std::string::npos ||
                           page.find("пуст") != std::string::npos ||
                           page.find("не найдена") != std::string::npos;
    // A negative status must come with an error page. Otherwise the viewer only has to be open,
    // since a changed byte may do no visible harm or just spoil some text.
    if (rc < 0) {
      ++errorPages;
      EXPECT_TRUE(errorPage) << "offset " << d.offset << ": " << page;
    } else {
      EXPECT_TRUE(uitest::htmlViewerVisible()) << "offset " << d.offset;  // garbled, maybe
    }
    if (d.offset == controlName || d.offset == lzxVersion) {
      EXPECT_LT(rc, 0) << "offset " << d.offset;
    }
  }
  testing::internal::GetCapturedStderr();
  // The two chosen damages account for two error pages, so the spread has to bring at least one
  // more.
  EXPECT_GT(errorPages, 2);
  // The sound file still opens afterwards.
  writeFile(copy, good);
  // Same path as the damaged copies, so a failure remembered from an earlier round would show
  // here.
  EXPECT_EQ(ShowHtmlHelp(copy.c_str(), HH_DISPLAY_TOPIC, 0), 0);
  EXPECT_NE(uitest::htmlViewerText().find("ORVEX"), std::string::npos);
}
