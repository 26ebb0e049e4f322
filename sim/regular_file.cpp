#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace visasim {

namespace {

const char* fileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "a special file";
}

}  // namespace

int openRegularFile(const char* path, int flags, off_t* size, std::string* why) {
  // A FIFO opened for reading without a writer opens at once; for writing
  // without a reader it fails at once (ENXIO). Either way nothing waits.
  const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  struct stat st {};
  if (fd < 0) {
    const int error = errno;
    // A FIFO without a reader or a directory opened for writing: say what it is.
    if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode))
      *why = std::string("is ") + fileKind(st.st_mode) + ", not a regular file";
    else
      *why = std::string("cannot open: ") + std::strerror(error);
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    *why = std::string("cannot open: ") + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = std::string("is ") + fileKind(st.st_mode) + ", not a regular file";
    ::close(fd);
    return -1;
  }
  if (size != nullptr) *size = st.st_size;
  return fd;
}

}  // namespace visasim
