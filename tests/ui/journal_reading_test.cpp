// The journal as its window reads it: the last entries once, then only what
// was appended, across a rotation; torn, overlong and foreign lines skipped
// and counted; nothing but regular files read, never waited on. And what the
// window saves: CSV whose fields keep their commas, quotes and line breaks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableWidget>
#include <filesystem>
#include <fstream>

#include "tests/support/scratch_dir.h"
#include "ui/aids/journal_reader.h"
#include "ui/aids/journal_window.h"
#include "ui/runtime/panel_runtime.h"

namespace {

namespace fs = std::filesystem;
using orvexaids::JournalEntry;
using orvexaids::JournalReader;

std::string entry(const std::string& kind, const std::string& text = "ok") {
  return R"({"time":"2026-01-01T00:00:00.000+00:00","resource":"VXI0::24::INSTR","kind":")" + kind +
         R"(","status":0,"text":")" + text + "\"}\n";
}

std::vector<std::string> kinds(const std::vector<JournalEntry>& entries) {
  std::vector<std::string> out;
  for (const JournalEntry& e : entries) out.push_back(e.cells[2].toStdString());
  return out;
}

class JournalReading : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.made()); }
  std::string journal() const { return scratch_.file("journal.jsonl"); }
  void append(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::app) << text;
  }
  testsupport::ScratchDir scratch_;
};

TEST_F(JournalReading, TheLastEntriesOnceThenOnlyWhatWasAppendedAcrossARotation) {
  append(journal() + ".1", entry("old1") + entry("old2"));
  append(journal(), entry("a") + entry("b"));
  JournalReader reader(QString::fromStdString(journal()));
  EXPECT_EQ(kinds(reader.read(3)), (std::vector<std::string>{"old2", "a", "b"}));
  EXPECT_TRUE(reader.read(3).empty());

  // A line still being written is not taken until it ends.
  append(journal(), entry("c") + R"({"time":"2026-01-01T00:00:00.000+00:00","kind":"d)");
  EXPECT_EQ(kinds(reader.read(3)), std::vector<std::string>{"c"});
  append(journal(), R"(","status":0,"text":"ok"})" "\n");
  EXPECT_EQ(kinds(reader.read(3)), std::vector<std::string>{"d"});

  // Rotated: the rest of the old file (now .1), then the new one.
  append(journal(), entry("e"));
  fs::rename(journal() + ".1", journal() + ".2");
  fs::rename(journal(), journal() + ".1");
  append(journal(), entry("f"));
  EXPECT_EQ(kinds(reader.read(3)), (std::vector<std::string>{"e", "f"}));
  EXPECT_EQ(reader.skipped(), 0);
}

// A line torn by a full disk, a line far too long, and text that is no
// entry: each is skipped and counted, and the entries around them are read.
TEST_F(JournalReading, TornOverlongAndForeignLinesAreSkippedAndCounted) {
  append(journal(), entry("a") + R"({"time":"2026-01-01T00:0)" "\n" + entry("b") +
                        entry("big", std::string(5u << 20, 'x')) + "plain text\n" + entry("c"));
  JournalReader reader(QString::fromStdString(journal()));
  EXPECT_EQ(kinds(reader.read(10)), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(reader.skipped(), 3);
  append(journal(), entry("long", std::string(JournalReader::kMaxLine, 'y')) + entry("d"));
  EXPECT_EQ(kinds(reader.read(10)), std::vector<std::string>{"d"});
  EXPECT_EQ(reader.skipped(), 4);
}

// A FIFO where the journal or a rotated file should be: read at once, as
// nothing. In a child bounded to 3 s, so a read that waits fails the case.
TEST_F(JournalReading, AFifoIsNeverWaitedOn) {
  append(journal(), entry("a"));
  ASSERT_EQ(mkfifo((journal() + ".1").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(scratch_.file("fifo.jsonl").c_str(), 0600), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    JournalReader withRotatedFifo(QString::fromStdString(journal()));
    JournalReader fifo(QString::fromStdString(scratch_.file("fifo.jsonl")));
    const bool right = kinds(withRotatedFifo.read(5)) == std::vector<std::string>{"a"} &&
                       fifo.read(5).empty() && fifo.read(5).empty();
    _exit(right ? 0 : 1);
  }
  int status = 0;
  for (int i = 0; i < 300 && waitpid(child, &status, WNOHANG) == 0; ++i) usleep(10000);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the read waited on a FIFO";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// RFC 4180 read back: fields in quotes may hold commas, quotes ("") and line breaks.
std::vector<std::vector<QString>> parseCsv(const QString& text) {
  std::vector<std::vector<QString>> rows(1);
  QString field;
  bool quoted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
        field += u'"';
        ++i;
      } else if (c == u'"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// The driver's texts have commas ("Включены каналы 2, 3"); a note may have
// quotes and a line break: every field comes back whole, in its column.
class JournalWindowExport : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(InitCVIRTEEx(nullptr, nullptr, nullptr), 0); }
  void TearDown() override { CloseCVIRTE(); }
};

TEST_F(JournalWindowExport, CsvKeepsEveryFieldInItsColumn) {
  orvexaids::JournalWindow window;
  const QString texts[] = {
      QStringLiteral("Модуль отказался выполнить команду при выдаче команды на каналы 2, 3: "
                     "неверный номер канала"),
      QStringLiteral("Оператор сказал \"стоп\",\nи вышел"),
      QStringLiteral("plain"),
  };
  for (const QString& text : texts) {
    const QJsonObject line{{"time", "2026-01-01T00:00:00.000+00:00"},
                           {"resource", "VXI0::24::INSTR"},
                           {"kind", "note"},
                           {"channels", QJsonArray{2, 3}},
                           {"status", 0},
                           {"text", text}};
    window.addEntry(orvexaids::journalEntryOfLine(
        QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact))));
  }
  ASSERT_EQ(window.table()->rowCount(), 3);
  const auto rows = parseCsv(window.csvText());
  ASSERT_EQ(rows.size(), 4u);  // the heading and three entries
  for (size_t r = 1; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    ASSERT_EQ(rows[r].size(), 8u);
    EXPECT_EQ(rows[r][3], QStringLiteral("2 3"));
    EXPECT_EQ(rows[r][7], texts[r - 1]);
  }
}

}  // namespace
