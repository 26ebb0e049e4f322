// Its texts are UTF-8 (the file is compiled with a UTF-8 execution character set).
#include "driver/journal_file.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace orvex {
namespace {

std::string reason(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + strerror(err);
}

// mkdir -p for the folder that holds `path`.
bool makeParents(const std::string& path, std::string* error) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string folder = path.substr(0, at);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = reason("не удаётся создать папку", folder, errno);
      return false;
    }
  }
  return true;
}

// What stands at `path` when it is not a regular file.
std::string notARegularFile(const std::string& path) {
  struct stat st {};
  const char* what = "не обычный файл";
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode))
      what = "символическая ссылка";
    else if (S_ISFIFO(st.st_mode))
      what = "канал (FIFO)";
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
      what = "устройство";
    else if (S_ISSOCK(st.st_mode))
      what = "сокет";
    else if (S_ISDIR(st.st_mode))
      what = "папка";
  }
  return "журнал " + path + " не обычный файл (" + what + "): в него не пишется";
}

int64_t monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

std::string defaultJournalPath() {
  const char* state = getenv("XDG_STATE_HOME");
  std::string base;
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      const passwd* pw = getpwuid(getuid());
      home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return "";
    base = std::string(home) + "/.local/state";
  }
  return base + "/orvex/journal.jsonl";
}

JournalFile::~JournalFile() {
  closeFd();
}

void JournalFile::closeFd() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  knownEnd_ = -1;
}

bool JournalFile::open(std::string* error) {
  if (path_.empty()) {
    *error = "нет папки для журнала: не заданы ни XDG_STATE_HOME, ни HOME";
    return false;
  }
  // The folders are made only when the file cannot be opened for want of them.
  if (ensureOpen(error)) return true;
  if (openErrno_ != ENOENT && openErrno_ != ENOTDIR) return false;
  return makeParents(path_, error) && ensureOpen(error);
}

bool JournalFile::ensureOpen(std::string* error) {
  if (fd_ >= 0) return true;
  // Never through a link, never waiting on a FIFO; whatever opens must be a
  // regular file. Read too: the last byte tells whether a line was left torn.
  const int fd = ::open(path_.c_str(),
                        O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK |
                            O_NOCTTY,
                        0644);
  if (fd < 0) {
    openErrno_ = errno;
    *error = errno == ELOOP || errno == ENXIO ? notARegularFile(path_)
                                              : reason("не удаётся открыть журнал", path_, errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = notARegularFile(path_);
    return false;
  }
  fd_ = fd;
  return true;
}

bool JournalFile::lock(std::string* error) {
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK && !lockTimedOut_) {
    // Held by another writer: wait for it, but not for ever.
    const int64_t deadline = monotonicMs() + LOCK_WAIT_MS;
    long pauseUs = 200;
    while (monotonicMs() < deadline) {
      const timespec pause{0, pauseUs * 1000};
      nanosleep(&pause, nullptr);
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      pauseUs = pauseUs < 20000 ? pauseUs * 2 : pauseUs;
    }
  }
  if (errno == EWOULDBLOCK || errno == EINTR) {
    lockTimedOut_ = true;
    *error = "журнал " + path_ + " занят другим процессом дольше " +
             std::to_string(LOCK_WAIT_MS / 1000) + " с: записи не вносятся";
  } else {
    *error = reason("не удаётся заблокировать журнал", path_, errno);
  }
  return false;
}

bool JournalFile::rotate(std::string* error) {
  auto numbered = [this](int n) { return path_ + "." + std::to_string(n); };
  unlink(numbered(KEPT).c_str());
  for (int n = KEPT - 1; n >= 1; --n) rename(numbered(n).c_str(), numbered(n + 1).c_str());
  if (rename(path_.c_str(), numbered(1).c_str()) != 0) {
    *error = reason("не удаётся сменить файл журнала", path_, errno);
    return false;
  }
  return true;
}

bool JournalFile::append(const std::string& line, std::string* error) {
  if (line.size() > MAX_LINE) {
    *error = "запись длиннее " + std::to_string(MAX_LINE) + " байт не вносится в журнал " + path_;
    return false;
  }
  std::string text;
  text.reserve(line.size() + 2);
  // Later passes follow a file that was rotated, here or by another process.
  for (int pass = 0; pass < 4; ++pass) {
    if (!ensureOpen(error)) return false;
    if (!lock(error)) return false;
    lockTimedOut_ = false;
    // Under the lock: a file removed or replaced since it was opened is left
    // for the one at the name now. Another writer can only have rotated it
    // when it is within a line of its limit, so only then is the name
    // looked up: it must still be this file before anything is rotated.
    struct stat byFd {};
    if (fstat(fd_, &byFd) != 0 || byFd.st_nlink == 0) {
      flock(fd_, LOCK_UN);
      closeFd();
      continue;
    }
    if (static_cast<uint64_t>(byFd.st_size) + MAX_LINE + 1 > ROTATE_AT) {
      struct stat byName {};
      if (lstat(path_.c_str(), &byName) != 0 || byName.st_dev != byFd.st_dev ||
          byName.st_ino != byFd.st_ino) {
        flock(fd_, LOCK_UN);
        closeFd();
        continue;
      }
    }
    if (byFd.st_size > 0 && static_cast<uint64_t>(byFd.st_size) + line.size() + 1 > ROTATE_AT) {
      const bool rotated = rotate(error);
      flock(fd_, LOCK_UN);
      closeFd();
      if (!rotated) return false;
      continue;
    }
    // A line another writer left unfinished is ended first, so this one
    // starts on a line of its own.
    text.clear();
    if (byFd.st_size > 0 && byFd.st_size != knownEnd_) {
      char last = '\n';
      if (pread(fd_, &last, 1, byFd.st_size - 1) == 1 && last != '\n') text += '\n';
    }
    text += line;
    text += '\n';
    size_t done = 0;
    int failure = 0;
    while (done < text.size()) {
      const ssize_t n = write(fd_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failure = n < 0 ? errno : EIO;
        break;
      }
      done += static_cast<size_t>(n);
    }
    if (failure != 0) {
      // What was written of it is taken back. Should even that fail, the
      // next line finds the file's end unknown and starts with a newline.
      if (done > 0) {
        const int undone = ftruncate(fd_, byFd.st_size);
        (void)undone;
      }
      knownEnd_ = -1;
      *error = reason("не удаётся записать журнал", path_, failure);
    } else {
      knownEnd_ = byFd.st_size + static_cast<off_t>(done);
    }
    flock(fd_, LOCK_UN);
    return failure == 0;
  }
  *error = "журнал " + path_ + " всё время сменяется другим процессом";
  return false;
}

}  // namespace orvex
