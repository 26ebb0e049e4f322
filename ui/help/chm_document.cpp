/*
 * Drives a separate reader process for one CHM file over a socket pair. Opening checks the file,
 * starts the reader and takes its two greeting messages, whose contents stay in topic_ and paths_.
 * The page, contents and index lookups answer from that stored list, while an object read is one
 * request followed by one answer. A broken exchange goes through failReader, which kills the
 * reader and leaves the document closed until the next successful open.
 */
#include "ui/help/chm_document.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <cstring>
#include <string_view>

#include "ui/help/chm_reader_protocol.h"
#include "ui/platform/data_file_path.h"
#include "ui/help/chm_structure.h"

extern char** environ;

namespace orvexui {
namespace {

constexpr std::size_t kMaxPathLength = 4096;

}  // namespace

std::string ChmDocument::defaultReaderPath() {
  return privatePartPath("orvex-chm-reader");
}

ChmDocument::ChmDocument(std::string readerPath, int answerTimeoutMs)
    : readerPath_(std::move(readerPath)), timeoutMs_(answerTimeoutMs) {}

ChmDocument::~ChmDocument() {
  stopReader(false);
}

void ChmDocument::stopReader(bool kill) {
  if (socket_ >= 0) {
    close(socket_);  // the reader sees the end of its input and leaves
    socket_ = -1;
  }
  // kill() with -1 would signal every process the user may signal, so nothing below may run
  // without a child.
  if (reader_ <= 0) return;
  if (kill) ::kill(reader_, SIGKILL);
  int status = 0;
  // Gives the reader about 200 ms (100 tries of 2 ms) to exit by itself. Once the loop has reaped
  // it, the next waitpid returns -1 rather than 0, so the pid is not signalled again.
  for (int i = 0; i < 100 && waitpid(reader_, &status, WNOHANG) == 0; ++i) usleep(2000);
  if (waitpid(reader_, &status, WNOHANG) == 0) {
    ::kill(reader_, SIGKILL);
    waitpid(reader_, &status, 0);
  }
  reader_ = -1;
}

// Returns false so that callers can return its result directly. A missing reader also sets
// damaged_; readerMissing_ tells the two cases apart.
bool ChmDocument::failReader(const std::string& problem) {
  stopReader(true);
  damaged_ = true;
  problem_ = problem;
  return false;
}

bool ChmDocument::open(const QString& path) {
  stopReader(false);
  topic_.clear();
  paths_.clear();
  damaged_ = false;
  readerMissing_ = false;
  problem_.clear();
  const std::string file = QFile::encodeName(path).toStdString();
  if (!checkChmFile(file, &problem_)) {
    damaged_ = true;
    return false;
  }
  if (readerPath_.empty() || access(readerPath_.c_str(), X_OK) != 0) {
    readerMissing_ = true;
    return failReader("the reader program " + (readerPath_.empty() ? "orvex-chm-reader" : readerPath_) +
                      " is missing");
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    return failReader("no socket for the reader");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
  // The reader gets its socket and standard error, nothing the panel inherited.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  char* argv[] = {const_cast<char*>(readerPath_.c_str()), const_cast<char*>(file.c_str()),
                  nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, readerPath_.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy still open, the reader's death would not show as end of stream and a receive
  // would run to its time-out.
  close(pair[1]);
  socket_ = pair[0];
  // posix_spawn returns the error number instead of setting errno.
  if (spawned != 0) {
    close(socket_);
    socket_ = -1;
    readerMissing_ = true;
    return failReader("cannot start the reader program " + readerPath_ + ": " + std::strerror(spawned));
  }
  reader_ = pid;
  char tag = 0;
  std::string answer;
  if (!receiveChmMessage(socket_, &tag, &answer, timeoutMs_, kMaxPathLength))
    return failReader("the reader gave no answer");
  if (tag == 'E') return failReader(answer.empty() ? "not a CHM file" : answer);
  if (tag != 'R') return failReader("the reader answered nonsense");
  topic_ = QString::fromUtf8(answer.data(), static_cast<qsizetype>(answer.size()));
  // The list has to be taken off the socket here, or read() would get it as the answer to its
  // first request. The reader sends an empty list in place of one over the limit, so paths_ can be
  // empty after a successful open.
  if (!receiveChmMessage(socket_, &tag, &answer, timeoutMs_, kMaxChmListLength) || tag != 'P')
    return failReader("the reader gave no list of objects");
  paths_ = QString::fromUtf8(answer.data(), static_cast<qsizetype>(answer.size()))
               .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return true;
}

QStringList ChmDocument::pages() const {
  QStringList found;
  for (const QString& path : paths_)
    if (path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
        path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
      found.append(path);
  return found;
}

namespace {

QString firstWithSuffix(const QStringList& paths, const char* suffix) {
  for (const QString& path : paths)
    if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) return path;
  return {};
}

}  // namespace

QString ChmDocument::contentsFile() const {
  return firstWithSuffix(paths_, ".hhc");
}

QString ChmDocument::indexFile() const {
  return firstWithSuffix(paths_, ".hhk");
}

bool ChmDocument::read(const QString& path, QByteArray& data) {
  if (socket_ < 0) return false;
  const QByteArray name = path.toUtf8();
  if (name.isEmpty() || name.size() >= 512) return false;
  if (!sendChmMessage(socket_, 'G', std::string_view(name.constData(), name.size())))
    return failReader("the reader has gone");
  char tag = 0;
  std::string answer;
  // After a time-out the reader must go, since its late answer would be taken for the reply to the
  // next request.
  if (!receiveChmMessage(socket_, &tag, &answer, timeoutMs_, kMaxChmObjectSize))
    return failReader("the reader failed on " + name.toStdString());
  // A missing object is an ordinary answer: the reader stays up and `data` is left as it was.
  if (tag == 'N') return false;
  if (tag != 'D') return failReader("the reader answered nonsense");
  data = QByteArray(answer.data(), static_cast<qsizetype>(answer.size()));
  return true;
}

}  // namespace orvexui
