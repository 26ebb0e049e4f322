/*
 * Appends a numbered line per traced call to the file named by an environment variable, and
 * formats arguments for such lines. traceEnabled() and traceCall() both open the file on first use
 * through ensureOpen(), and traceReset() returns to the unopened state. They share one Trace
 * object, whose lock each of them holds throughout.
 */
#include "io_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "printable_text.h"
#include "regular_file.h"
#include "visa_names.h"

namespace visasim {

namespace {

constexpr const char* kTraceVariable = "ORVEX_SIM_TRACE";

struct Trace {
  std::mutex lock;
  bool checked = false;
  int fd = -1;
  std::string path;
  bool writeFailed = false;  // reported once; later lines are still tried
  unsigned long long sequence = 0;
};

Trace& trace() {
  static Trace t;
  return t;
}

// Only a regular file is appended to, and opening never waits.
void ensureOpen(Trace& t) {
  if (t.checked) return;
  // Set before the attempt, so a failed open is reported once and not tried again until
  // traceReset().
  t.checked = true;
  const char* path = std::getenv(kTraceVariable);
  if (path == nullptr || *path == '\0') return;
  // The escaped form is for messages only; the file is opened by the original path.
  t.path = printableText(path);
  std::string why;
  const int fd = openRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, nullptr, &why);
  if (fd < 0) {
    std::fprintf(stderr, "visasim: %s: no trace: %s\n", t.path.c_str(), why.c_str());
    return;
  }
  t.fd = fd;
}

// The whole line in one write, so lines of processes sharing the file stay whole.
bool writeLine(int fd, const std::string& line) {
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, yet the caller prints one.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool traceEnabled() {
  Trace& t = trace();
  std::lock_guard<std::mutex> g(t.lock);
  ensureOpen(t);
  return t.fd >= 0;
}

void traceCall(const std::string& call, ViStatus status) {
  Trace& t = trace();
  std::lock_guard<std::mutex> g(t.lock);
  ensureOpen(t);
  if (t.fd < 0) return;
  const char* name = statusName(status);
  char head[48];
  // The number is raised before use, so the first line of process 4242 starts with "4242:1 ". It
  // is raised even if the write then fails, so lost lines leave a gap.
  std::snprintf(head, sizeof head, "%ld:%llu ", static_cast<long>(::getpid()), ++t.sequence);
  char tail[64];
  std::snprintf(tail, sizeof tail, " = 0x%08X %s\n", static_cast<unsigned>(status),
                name != nullptr ? name : "(unknown status)");
  // Written at once, unbuffered, so a crash still leaves the trace.
  if (!writeLine(t.fd, head + call + tail) && !t.writeFailed) {
    t.writeFailed = true;
    std::fprintf(stderr, "visasim: %s: cannot write the trace: %s; lines are being lost\n",
                 t.path.c_str(), std::strerror(errno));
  }
}

void traceReset() {
  Trace& t = trace();
  std::lock_guard<std::mutex> g(t.lock);
  if (t.fd >= 0) ::close(t.fd);
  t.fd = -1;
  t.checked = false;
  t.writeFailed = false;
  t.sequence = 0;
}

std::string traceHex(unsigned long long v, int digits) {
  char buf[32];
  // digits is a minimum width: 0x1001 with 8 gives 0x00001001, and a longer value is not cut.
  std::snprintf(buf, sizeof buf, "0x%0*llX", digits, v);
  return buf;
}

std::string traceText(const char* s) {
  if (s == nullptr) return "NULL";
  std::string out = "\"";
  // The length limit bounds the scan when no terminator turns up; longer text is cut there without
  // a mark.
  for (size_t i = 0; s[i] != '\0' && i < VI_FIND_BUFLEN; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace visasim
