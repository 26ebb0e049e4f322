// The command journal's window: the last 1 000 entries, newest at the bottom,
// updated as commands are sent; the selected rows (or all) can be copied, and
// everything shown saved as CSV.
#ifndef ORVEX_UI_AIDS_JOURNAL_WINDOW_H
#define ORVEX_UI_AIDS_JOURNAL_WINDOW_H

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

#include "driver/tlorvex_journal.h"

class QFileSystemWatcher;
class QLabel;
class QTimer;
class QTableWidget;

namespace orvexaids {

// One journal entry as the window shows it: its eight cells.
struct JournalEntry {
  QStringList cells;
};

// The entry a listener was told of, and the one a file's line holds (a line
// that is no journal entry shows as text).
JournalEntry journalEntryOf(const TlorvexJournalRecord& record);
JournalEntry journalEntryOfLine(const QString& line, bool* isEntry = nullptr);

class JournalReader;

class JournalWindow : public QWidget {
 public:
  static constexpr int kMaxRows = 1000;

  explicit JournalWindow(QWidget* parent = nullptr);
  ~JournalWindow() override;

  // Replaces what is shown by these entries, oldest first.
  void showEntries(const std::vector<JournalEntry>& entries);
  // Adds one entry at the bottom, dropping the oldest beyond kMaxRows.
  void addEntry(const JournalEntry& entry);
  void setNote(const QString& note);  // where the entries come from

  // The selected rows, or every row when none is selected, tab-separated with
  // a heading line, put on the clipboard.
  void copyRows();
  // Every row as CSV (UTF-8, heading line, RFC 4180 quoting); false with a
  // reason when the file cannot be written.
  bool saveCsv(const QString& path, QString* error) const;
  QString csvText() const;

  QTableWidget* table() const { return table_; }

  // Shows the last entries of a journal file and follows it as this and
  // other programs (orvexctl) append to it: shortly after the file changes,
  // or is rotated, what was appended is added. An empty path stops following.
  void followFile(const QString& path);
  bool followsFile() const { return !followed_.isEmpty(); }
  // Adds what was appended to the followed file since it was last read.
  void readAppended();

 private:
  void saveAs();
  void showNote();
  QTableWidget* table_;
  QLabel* note_;
  QFileSystemWatcher* watcher_;
  QTimer* reload_;
  QString followed_;
  QString note_text_;
  std::unique_ptr<JournalReader> reader_;
};


}  // namespace orvexaids

#endif
