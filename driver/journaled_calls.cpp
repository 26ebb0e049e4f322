// The exported entry points: each runs the driver's own function and then
// journals the call. The journal is the caller's choice (tlorvex_journal_open);
// whatever happens to it, the command's status is the one the driver gave.
//
// Its texts are UTF-8 (the file is compiled with a UTF-8 execution character
// set); the driver's CP1251 texts are converted before they are journaled.
#include <iconv.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "driver/entry_points.h"
#include "driver/journal_file.h"
#include "driver/tlorvex.h"
#include "driver/tlorvex_journal.h"

namespace {

using Json = nlohmann::ordered_json;

struct Journal {
  std::mutex lock;
  std::unique_ptr<orvex::JournalFile> file;  // null while the journal is off
  std::string failure;                       // why the file cannot be written; empty: it can
  TlorvexJournalListener listener = nullptr;
  void* listenerContext = nullptr;
  std::map<ViSession, std::string> resources;  // open sessions and their resource names
};

Journal& journal() {
  static Journal j;
  return j;
}

// The driver's texts are Windows-1251; the journal is UTF-8.
std::string utf8FromCp1251(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (const char* p = text; *p; ++p) out += (static_cast<unsigned char>(*p) < 0x80) ? *p : '?';
    return out;
  }
  size_t inLeft = strlen(text);
  std::vector<char> buffer(inLeft * 3 + 4);
  char* in = const_cast<char*>(text);
  char* at = buffer.data();
  size_t outLeft = buffer.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &at, &outLeft) != static_cast<size_t>(-1)) break;
    // A byte with no character (0x98) is shown as '?', and the rest goes on.
    if (outLeft == 0) break;
    *at++ = '?';
    --outLeft;
    ++in;
    --inLeft;
  }
  iconv_close(cd);
  out.assign(buffer.data(), at);
  return out;
}

// "2026-12-18T18:40:01.123+03:00"
std::string timestampNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char date[32];
  strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  char zone[8];
  strftime(zone, sizeof zone, "%z", &local);  // "+0300"
  char out[64];
  snprintf(out, sizeof out, "%s.%03ld%.3s:%.2s", date, now.tv_nsec / 1000000L, zone, zone + 3);
  return out;
}

std::vector<int> flaggedChannels(const ViInt16 flags[]) {
  std::vector<int> channels;
  if (flags == nullptr) return channels;
  for (int i = 0; i < TLORVEX_CHANNELS; ++i)
    if (flags[i] != 0) channels.push_back(i + 1);
  return channels;
}

// One call as the journal keeps it.
struct Call {
  ViSession vi = VI_NULL;
  const char* kind = "";
  std::string resource;  // given for init; otherwise that of the session
  std::vector<int> channels;
  std::vector<double> times;
  bool hasState = false;
  int state = 0;
  ViStatus status = VI_SUCCESS;
  std::string text;  // set for a self-test that ran; otherwise the status's text
};

std::string entryLine(Journal& j, const Call& call) {
  Json entry;
  entry["time"] = timestampNow();
  auto known = j.resources.find(call.vi);
  entry["resource"] = !call.resource.empty()       ? call.resource
                      : known != j.resources.end() ? known->second
                                                   : "";
  entry["kind"] = call.kind;
  if (!call.channels.empty()) entry["channels"] = call.channels;
  if (!call.times.empty()) entry["times"] = call.times;
  if (call.hasState) entry["state"] = call.state;
  entry["status"] = call.status;
  std::string text = call.text;
  if (text.empty()) {
    ViChar message[256] = {};
    entry::tlorvex_error_message(call.vi, call.status, message);
    text = utf8FromCp1251(message);
  }
  entry["text"] = text;
  return entry.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Journals a finished call; `written` says whether it goes to the file too.
void record(const Call& call, bool written = true) {
  Journal& j = journal();
  TlorvexJournalListener listener = nullptr;
  void* context = nullptr;
  std::string line;
  std::string newFailure;
  {
    std::lock_guard<std::mutex> guard(j.lock);
    listener = j.listener;
    context = j.listenerContext;
    if (!written && listener == nullptr) return;
    if (!j.file && listener == nullptr) return;
    line = entryLine(j, call);
    if (written && j.file) {
      std::string error;
      if (j.file->append(line, &error)) {
        j.failure.clear();
      } else if (j.failure.empty()) {
        j.failure = error;  // told once; a later success clears it
        newFailure = error;
      }
    }
  }
  if (listener == nullptr) return;
  listener(written ? TLORVEX_JOURNAL_ENTRY : TLORVEX_JOURNAL_POLL, line.c_str(), context);
  if (!newFailure.empty()) listener(TLORVEX_JOURNAL_WRITE_FAILED, newFailure.c_str(), context);
}

}  // namespace

extern "C" {

ViStatus tlorvex_journal_open(const char* path) {
  Journal& j = journal();
  std::string newFailure;
  TlorvexJournalListener listener = nullptr;
  void* context = nullptr;
  ViStatus result = VI_SUCCESS;
  {
    std::lock_guard<std::mutex> guard(j.lock);
    j.file = std::make_unique<orvex::JournalFile>(
        path != nullptr && path[0] != '\0' ? std::string(path) : orvex::defaultJournalPath());
    std::string error;
    j.failure.clear();
    if (!j.file->open(&error)) {
      j.failure = newFailure = error;
      result = VI_ERROR_IO;
    }
    listener = j.listener;
    context = j.listenerContext;
  }
  if (listener != nullptr && !newFailure.empty())
    listener(TLORVEX_JOURNAL_WRITE_FAILED, newFailure.c_str(), context);
  return result;
}

ViStatus tlorvex_journal_close(void) {
  Journal& j = journal();
  std::lock_guard<std::mutex> guard(j.lock);
  j.file.reset();
  j.failure.clear();
  return VI_SUCCESS;
}

void tlorvex_journal_listen(TlorvexJournalListener listener, void* context) {
  Journal& j = journal();
  std::lock_guard<std::mutex> guard(j.lock);
  j.listener = listener;
  j.listenerContext = context;
}

int tlorvex_journal_status(char text[], size_t size) {
  Journal& j = journal();
  std::lock_guard<std::mutex> guard(j.lock);
  const int state = !j.file              ? TLORVEX_JOURNAL_CLOSED
                    : !j.failure.empty() ? TLORVEX_JOURNAL_FAILING
                                         : TLORVEX_JOURNAL_WRITING;
  if (text != nullptr && size > 0) {
    const std::string& what = state == TLORVEX_JOURNAL_FAILING ? j.failure
                              : j.file                         ? j.file->path()
                                                               : std::string();
    snprintf(text, size, "%s", what.c_str());
  }
  return state;
}

ViStatus tlorvex_init(ViRsrc rsrcName, ViBoolean idQuery, ViBoolean reset, ViSession* vi) {
  const ViStatus s = entry::tlorvex_init(rsrcName, idQuery, reset, vi);
  const ViSession opened = s >= VI_SUCCESS && vi != nullptr ? *vi : VI_NULL;
  const std::string resource = utf8FromCp1251(rsrcName);
  if (opened != VI_NULL) {
    std::lock_guard<std::mutex> guard(journal().lock);
    journal().resources[opened] = resource;
  }
  Call call;
  call.vi = opened;
  call.kind = "init";
  call.resource = resource;
  call.status = s;
  record(call);
  return s;
}

ViStatus tlorvex_close(ViSession vi) {
  const ViStatus s = entry::tlorvex_close(vi);
  Call call;
  call.vi = vi;
  call.kind = "close";
  call.status = s;
  record(call);
  if (s >= VI_SUCCESS) {
    std::lock_guard<std::mutex> guard(journal().lock);
    journal().resources.erase(vi);
  }
  return s;
}

ViStatus tlorvex_reset(ViSession vi) {
  Call call;
  call.vi = vi;
  call.kind = "reset";
  call.status = entry::tlorvex_reset(vi);
  record(call);
  return call.status;
}

ViStatus tlorvex_self_test(ViSession vi, ViInt16* result, ViChar message[]) {
  Call call;
  call.vi = vi;
  call.kind = "self_test";
  call.status = entry::tlorvex_self_test(vi, result, message);
  // A test that ran says in its message which channels failed.
  if (call.status == VI_SUCCESS && message != nullptr) call.text = utf8FromCp1251(message);
  record(call);
  return call.status;
}

ViStatus tlorvex_revision_query(ViSession vi, ViChar driverRev[], ViChar instrRev[]) {
  return entry::tlorvex_revision_query(vi, driverRev, instrRev);
}

ViStatus tlorvex_error_message(ViSession vi, ViStatus status, ViChar message[]) {
  return entry::tlorvex_error_message(vi, status, message);
}

ViStatus tlorvex_set_cmd_time(ViSession vi, ViInt16 channel, ViReal64 time) {
  Call call;
  call.vi = vi;
  call.kind = "set_cmd_time";
  call.channels = {channel};
  call.times = {time};
  call.status = entry::tlorvex_set_cmd_time(vi, channel, time);
  record(call);
  return call.status;
}

ViStatus tlorvex_start(ViSession vi, ViInt16 flags[]) {
  Call call;
  call.vi = vi;
  call.kind = "start";
  call.channels = flaggedChannels(flags);
  call.status = entry::tlorvex_start(vi, flags);
  record(call);
  return call.status;
}

ViStatus tlorvex_command(ViSession vi, ViInt16 channel, ViReal64 time) {
  Call call;
  call.vi = vi;
  call.kind = "command";
  call.channels = {channel};
  call.times = {time};
  call.status = entry::tlorvex_command(vi, channel, time);
  record(call);
  return call.status;
}

ViStatus tlorvex_group_command(ViSession vi, ViReal64 time, ViInt16 flags[]) {
  Call call;
  call.vi = vi;
  call.kind = "group_command";
  call.channels = flaggedChannels(flags);
  call.times = {time};
  call.status = entry::tlorvex_group_command(vi, time, flags);
  record(call);
  return call.status;
}

ViStatus tlorvex_manual_cmd(ViSession vi, ViInt16 channel, ViInt16 state) {
  Call call;
  call.vi = vi;
  call.kind = "manual_cmd";
  call.channels = {channel};
  call.hasState = true;
  call.state = state;
  call.status = entry::tlorvex_manual_cmd(vi, channel, state);
  record(call);
  return call.status;
}

ViStatus tlorvex_manual_group_cmd(ViSession vi, ViInt16 state, ViInt16 flags[]) {
  Call call;
  call.vi = vi;
  call.kind = "manual_group_cmd";
  call.channels = flaggedChannels(flags);
  call.hasState = true;
  call.state = state;
  call.status = entry::tlorvex_manual_group_cmd(vi, state, flags);
  record(call);
  return call.status;
}

// State reads are polls, not commands: listeners hear of them, the file does not.
ViStatus tlorvex_state(ViSession vi, ViUInt16 states[]) {
  Call call;
  call.vi = vi;
  call.kind = "state";
  call.status = entry::tlorvex_state(vi, states);
  record(call, false);
  return call.status;
}

}  // extern "C"
