// Reads a command journal as other programs append to it: the first read
// takes its last entries (from the rotated files too when the journal itself
// holds fewer), each later read only what was appended since, following a
// rotation to the new file. Only regular files are read, never waited on;
// a line longer than kMaxLine, or one that is no journal entry (a line torn
// by a full disk), is skipped and counted.
#ifndef ORVEX_UI_AIDS_JOURNAL_READER_H
#define ORVEX_UI_AIDS_JOURNAL_READER_H

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <deque>
#include <vector>

#include "ui/aids/journal_window.h"

namespace orvexaids {

class JournalReader {
 public:
  static constexpr qint64 kMaxLine = 64 * 1024;

  explicit JournalReader(QString path) : path_(std::move(path)) {}

  // The first call: the last `count` entries, oldest first. Later calls:
  // the entries appended since the call before.
  std::vector<JournalEntry> read(int count);
  // Lines skipped so far: torn, too long, or no entry.
  int skipped() const { return skipped_; }

 private:
  // The whole lines of the regular file `path` from `from` on; `end` is
  // set past the last whole line. False when it is no regular file.
  bool readLines(const QString& path, qint64 from, std::deque<QByteArray>* lines, qint64* end,
                 dev_t* dev, ino_t* ino, bool lastToo, size_t keep);
  void parse(const std::deque<QByteArray>& lines, std::vector<JournalEntry>* out);

  QString path_;
  bool started_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  qint64 offset_ = 0;  // where the next line of the file being followed starts
  int skipped_ = 0;
};

}  // namespace orvexaids

#endif
