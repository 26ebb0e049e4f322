/*
 * Follows a growing line file by remembering its device, inode and the offset of its first unread
 * byte. read() compares these with the file now at the path, then either goes on from the offset
 * or finishes the renamed file and starts the new one. readLines() collects raw lines, oldest
 * first, and parse() turns them into entries afterwards.
 */
#include "ui/aids/journal_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvexaids {
namespace {

// Opens `path` for reading if it is a regular file: a FIFO or a device is
// refused at once, never waited on.
int openRegular(const QString& path, struct stat* st) {
  // O_NONBLOCK lets open() return at once for a FIFO that has no writer, so the S_ISREG check
  // below gets its turn.
  const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// Joins the pieces of a line across blocks. `end` moves only past a newline, so an unfinished last
// line is read again, whole, by the next call. With "a\nbc" from 0, `lines` gets "a" and `end` is
// 2; with `lastToo` also "bc", and `end` is 4. A `keep` of 0 sets no limit.
bool JournalReader::readLines(const QString& path, qint64 from, std::deque<QByteArray>* lines,
                              qint64* end, dev_t* dev, ino_t* ino, bool lastToo, size_t keep) {
  struct stat st {};
  const int fd = openRegular(path, &st);
  if (fd < 0) return false;
  if (dev) *dev = st.st_dev;
  if (ino) *ino = st.st_ino;
  if (from > st.st_size) from = 0;  // cut short since: read it again
  if (lseek(fd, from, SEEK_SET) < 0) {
    ::close(fd);
    return false;
  }
  QByteArray line;
  bool overlong = false;
  qint64 at = from;
  *end = from;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const char* p = buffer;
    const char* stop = buffer + n;
    while (p < stop) {
      const char* newline = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(stop - p)));
      const char* pieceEnd = newline ? newline : stop;
      if (!overlong) {
        // Tested before appending, so `line` never outgrows kMaxLine; the rest of an overlong line
        // is dropped, yet still counted in `at`.
        if (line.size() + (pieceEnd - p) > kMaxLine) {
          overlong = true;
          line.clear();
        } else {
          line.append(p, pieceEnd - p);
        }
      }
      at += pieceEnd - p;
      if (!newline) break;
      ++at;  // the newline
      if (overlong) {
        ++skipped_;
      } else if (!line.trimmed().isEmpty()) {
        lines->push_back(line);
        if (keep > 0 && lines->size() > keep) lines->pop_front();
      }
      line.clear();
      overlong = false;
      *end = at;
      p = newline + 1;
    }
  }
  ::close(fd);
  // A rotated file is complete: what ends it without a newline was torn.
  if (lastToo && (overlong || !line.trimmed().isEmpty())) {
    if (overlong)
      ++skipped_;
    else
      lines->push_back(line);
    *end = at;
  }
  return true;
}

void JournalReader::parse(const std::deque<QByteArray>& lines, std::vector<JournalEntry>* out) {
  for (const QByteArray& line : lines) {
    bool isEntry = false;
    JournalEntry entry = journalEntryOfLine(QString::fromUtf8(line), &isEntry);
    if (isEntry)
      out->push_back(std::move(entry));
    else
      ++skipped_;
  }
}

std::vector<JournalEntry> JournalReader::read(int count) {
  std::vector<JournalEntry> entries;
  std::deque<QByteArray> lines;
  if (!started_) {
    started_ = true;
    // At least 1, because 0 would mean no limit to readLines().
    const size_t keep = static_cast<size_t>(count > 0 ? count : 1);
    if (!readLines(path_, 0, &lines, &offset_, &dev_, &ino_, false, keep)) {
      // An inode of 0 marks that no file is followed, so the next call does not look for its rest
      // in the .1.
      dev_ = 0;
      ino_ = 0;
      offset_ = 0;
    }
    // Older entries from the rotated files, newest file first.
    for (int n = 1; n <= 3 && lines.size() < keep; ++n) {
      std::deque<QByteArray> older;
      qint64 ignored = 0;
      // Asks just for what is still wanting: with 1000 wanted and 400 found, 600 from the .1.
      if (!readLines(path_ + QLatin1Char('.') + QString::number(n), 0, &older, &ignored, nullptr,
                     nullptr, true, keep - lines.size()))
        continue;
      lines.insert(lines.begin(), older.begin(), older.end());
    }
    parse(lines, &entries);
    return entries;
  }
  struct stat st {};
  const int fd = openRegular(path_, &st);
  if (fd >= 0) ::close(fd);
  // A rename keeps the inode, so another inode at the same path means a rotation.
  const bool sameFile = fd >= 0 && st.st_dev == dev_ && st.st_ino == ino_;
  if (!sameFile && ino_ != 0) {
    // Rotated: the rest of the file followed so far, now the .1.
    struct stat old {};
    const QString first = path_ + QStringLiteral(".1");
    const int oldFd = openRegular(first, &old);
    if (oldFd >= 0) ::close(oldFd);
    qint64 ignored = 0;
    // The offset has a meaning only in the file it was taken from.
    if (oldFd >= 0 && old.st_dev == dev_ && old.st_ino == ino_)
      readLines(first, offset_, &lines, &ignored, nullptr, nullptr, true, 0);
  }
  if (fd >= 0) {
    const qint64 from = sameFile ? offset_ : 0;
    if (!readLines(path_, from, &lines, &offset_, &dev_, &ino_, false, 0)) offset_ = 0;
  } else {
    dev_ = 0;
    ino_ = 0;
    offset_ = 0;
  }
  parse(lines, &entries);
  return entries;
}

}  // namespace orvexaids
