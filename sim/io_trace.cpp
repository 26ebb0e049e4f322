#include "io_trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "visa_names.h"

namespace visasim {

namespace {

constexpr const char* kTraceVariable = "ORVEX_SIM_TRACE";

struct Trace {
  std::mutex lock;
  bool checked = false;
  std::FILE* file = nullptr;
  unsigned long long sequence = 0;
};

Trace& trace() {
  static Trace t;
  return t;
}

void ensureOpen(Trace& t) {
  if (t.checked) return;
  t.checked = true;
  const char* path = std::getenv(kTraceVariable);
  if (path == nullptr || *path == '\0') return;
  t.file = std::fopen(path, "a");
  if (t.file == nullptr) std::fprintf(stderr, "visasim: %s: cannot open the trace file\n", path);
}

}  // namespace

bool traceEnabled() {
  Trace& t = trace();
  std::lock_guard<std::mutex> g(t.lock);
  ensureOpen(t);
  return t.file != nullptr;
}

void traceCall(const std::string& call, ViStatus status) {
  Trace& t = trace();
  std::lock_guard<std::mutex> g(t.lock);
  ensureOpen(t);
  if (t.file == nullptr) return;
  const char* name = statusName(status);
  std::fprintf(t.file, "%llu %s = 0x%08X %s\n", ++t.sequence, call.c_str(),
               static_cast<unsigned>(status), name != nullptr ? name : "(unknown status)");
  // Each line reaches the file at once, so a crash still leaves the trace.
  std::fflush(t.file);
}

void traceReset() {
  Trace& t = trace();
  std::lock_guard<std::mutex> g(t.lock);
  if (t.file != nullptr) std::fclose(t.file);
  t.file = nullptr;
  t.checked = false;
  t.sequence = 0;
}

std::string traceHex(unsigned long long v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*llX", digits, v);
  return buf;
}

std::string traceText(const char* s) {
  if (s == nullptr) return "NULL";
  std::string out = "\"";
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
