// The journal's file: appends whole lines, rotates it when a line would take
// it past its limit, and lets several processes share it. The file is kept
// open; each line costs one lock pair and one write. The lock is waited for a
// bounded time, a file rotated by another process is followed to its new one,
// a line cut short (a full disk) is taken back, and only a regular file is
// written (no symbolic link, FIFO or device).
#ifndef ORVEX_DRIVER_JOURNAL_FILE_H
#define ORVEX_DRIVER_JOURNAL_FILE_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>

namespace orvex {

class JournalFile {
 public:
  static constexpr uint64_t ROTATE_AT = uint64_t{10} << 20;  // 10 MiB
  static constexpr int KEPT = 3;                             // journal.jsonl.1 .. .3
  static constexpr int LOCK_WAIT_MS = 1000;
  static constexpr size_t MAX_LINE = 64 * 1024;  // a longer line is refused

  explicit JournalFile(std::string path) : path_(std::move(path)) {}
  ~JournalFile();
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  // Opens the file, making its folders first when they are missing; false
  // with a reason.
  bool open(std::string* error);
  // Appends `line` and a newline; false with a reason (the file is tried
  // again with the next line). After the lock was not had in time, later
  // lines only try it once, without waiting, until one is written.
  bool append(const std::string& line, std::string* error);

  const std::string& path() const { return path_; }

 private:
  bool ensureOpen(std::string* error);
  bool lock(std::string* error);
  bool rotate(std::string* error);
  void closeFd();

  std::string path_;
  int fd_ = -1;
  bool lockTimedOut_ = false;
  int openErrno_ = 0;    // why the file last failed to open
  off_t knownEnd_ = -1;  // where this process's last line ended: it ends with a newline
};

// $XDG_STATE_HOME/orvex/journal.jsonl, or ~/.local/state/orvex/journal.jsonl
// when XDG_STATE_HOME is unset or not an absolute path. Empty when there is no
// home folder either.
std::string defaultJournalPath();

}  // namespace orvex

#endif
