// Its texts are UTF-8 (the file is compiled with a UTF-8 execution character set).
#include "driver/journal_file.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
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
}

bool JournalFile::open(std::string* error) {
  if (path_.empty()) {
    *error = "нет папки для журнала: не заданы ни XDG_STATE_HOME, ни HOME";
    return false;
  }
  return makeParents(path_, error) && ensureOpen(error);
}

bool JournalFile::ensureOpen(std::string* error) {
  if (fd_ >= 0) {
    // Another process may have rotated the file: follow the name.
    struct stat byName {
    }, byFd{};
    if (stat(path_.c_str(), &byName) == 0 && fstat(fd_, &byFd) == 0 &&
        byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino)
      return true;
    closeFd();
  }
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    *error = reason("не удаётся открыть журнал", path_, errno);
    return false;
  }
  return true;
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
  const std::string text = line + "\n";
  // A second pass follows a file that was rotated, here or by another process.
  for (int pass = 0; pass < 3; ++pass) {
    if (!ensureOpen(error)) return false;
    const int fd = fd_;
    flock(fd, LOCK_EX);
    struct stat st {};
    const bool known = fstat(fd, &st) == 0;
    if (known && st.st_nlink == 0) {  // rotated away while this process waited for the lock
      flock(fd, LOCK_UN);
      closeFd();
      continue;
    }
    if (known && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<uint64_t>(st.st_size) + text.size() > ROTATE_AT) {
      const bool rotated = rotate(error);
      flock(fd, LOCK_UN);
      closeFd();
      if (!rotated) return false;
      continue;
    }
    size_t done = 0;
    bool written = true;
    while (done < text.size()) {
      const ssize_t n = write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        *error = reason("не удаётся записать журнал", path_, n < 0 ? errno : EIO);
        written = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
    flock(fd, LOCK_UN);
    return written;
  }
  *error = "журнал " + path_ + " всё время сменяется другим процессом";
  return false;
}

}  // namespace orvex
