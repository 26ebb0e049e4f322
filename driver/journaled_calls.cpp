// The exported entry points: each runs the driver's own function and then
// journals the call. The journal is the caller's choice (tlorvex_journal_open);
// whatever happens to it, the command's status is the one the driver gave.
//
// A listener is told each call as a typed record; the JSON line is built only
// when a command goes to the file, so a state read costs no more than the
// record and the listener's own work.
//
// Its texts are UTF-8 (the file is compiled with a UTF-8 execution character
// set); the driver's CP1251 texts are converted before they are journaled.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "driver/cp1251_utf8.h"
#include "driver/entry_points.h"
#include "driver/journal_file.h"
#include "driver/journal_line.h"
#include "driver/tlorvex.h"
#include "driver/tlorvex_journal.h"

namespace {

struct Journal {
  std::mutex lock;
  std::unique_ptr<orvex::JournalFile> file;  // null while the journal is off
  std::string failure;                       // why the file cannot be written; empty: it can
  TlorvexJournalListener listener = nullptr;
  void* listenerContext = nullptr;
  std::map<ViSession, std::string> resources;  // open sessions and their resource names
  std::string successText;  // the driver's text for VI_SUCCESS, converted once
};

// Never destroyed: a program may journal from an exit handler.
Journal& journal() {
  static Journal* const j = new Journal;
  return *j;
}

// The driver's texts are Windows-1251; the journal is UTF-8. A byte that
// stands for no character (0x98) is shown as '?'.
std::string utf8FromCp1251(const char* text) {
  return text == nullptr ? std::string() : orvex::cp1251ToUtf8(text);
}

// A note is kept to a size a journal line can hold: its text is cut at a
// character's start.
constexpr size_t kNoteTextMax = 4096;
constexpr size_t kNoteResourceMax = 256;

std::string_view cutAt(const char* text, size_t most) {
  std::string_view v(text);
  if (v.size() <= most) return v;
  size_t cut = most;
  while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) --cut;
  return v.substr(0, cut);
}

int64_t nowNs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// One call as the journal keeps it.
struct Call {
  ViSession vi = VI_NULL;
  const char* kind = "";
  std::string resource;  // given for init and notes; otherwise that of the session
  ViInt16 channels[TLORVEX_CHANNELS] = {};
  int channelCount = 0;
  ViReal64 time = 0;
  int timeCount = 0;
  bool hasState = false;
  int state = 0;
  ViStatus status = VI_SUCCESS;
  bool hasText = false;  // a self-test that ran, a note: `text` holds it
  std::string text;
  const ViUInt16* states = nullptr;  // a state read that succeeded

  void channel(ViInt16 c) {
    channels[0] = c;
    channelCount = 1;
  }
  void flagged(const ViInt16 flags[]) {
    if (flags == nullptr) return;
    for (int i = 0; i < TLORVEX_CHANNELS; ++i)
      if (flags[i] != 0) channels[channelCount++] = static_cast<ViInt16>(i + 1);
  }
  void seconds(ViReal64 t) {
    time = t;
    timeCount = 1;
  }
};

// Tells the listener, outside the journal's lock.
struct Told {
  TlorvexJournalListener listener = nullptr;
  void* context = nullptr;
  std::string failure;  // a failure to tell, once
  std::string again;    // writing works again: the path
};

// A record with nothing but a text: a write failure, writing again.
TlorvexJournalRecord aside(ViStatus status, const char* text) {
  static const ViInt16 noChannel = 0;
  static const ViReal64 noTime = 0;
  TlorvexJournalRecord r{};
  r.kind = "";
  r.resource = "";
  r.realtimeNs = nowNs(CLOCK_REALTIME);
  r.monotonicNs = nowNs(CLOCK_MONOTONIC);
  r.channels = &noChannel;
  r.times = &noTime;
  r.status = status;
  r.text = text;
  return r;
}

void tellAside(const Told& told) {
  if (told.listener == nullptr) return;
  if (!told.failure.empty()) {
    const TlorvexJournalRecord r = aside(VI_ERROR_IO, told.failure.c_str());
    told.listener(TLORVEX_JOURNAL_WRITE_FAILED, &r, told.context);
  }
  if (!told.again.empty()) {
    const TlorvexJournalRecord r = aside(VI_SUCCESS, told.again.c_str());
    told.listener(TLORVEX_JOURNAL_WRITING_AGAIN, &r, told.context);
  }
}

// Writes a line to the file; what changed in its failure state goes in `told`.
bool writeLine(Journal& j, const std::string& line, Told* told) {
  std::string error;
  if (j.file->append(line, &error)) {
    if (!j.failure.empty()) told->again = j.file->path();
    j.failure.clear();
    return true;
  }
  if (j.failure.empty()) {
    j.failure = error;  // told once; a later success clears it
    told->failure = error;
  }
  return false;
}

// Journals a finished call; a state read goes to the listener only. False
// when the file is open and could not be written.
bool record(Call& call, bool toFile = true) {
  Journal& j = journal();
  Told told;
  TlorvexJournalRecord r{};
  bool written = true;
  {
    std::lock_guard<std::mutex> guard(j.lock);
    told.listener = j.listener;
    told.context = j.listenerContext;
    const bool writing = toFile && j.file != nullptr;
    if (!writing && told.listener == nullptr) return true;
    if (call.resource.empty()) {
      auto known = j.resources.find(call.vi);
      if (known != j.resources.end()) call.resource = known->second;
    }
    if (!call.hasText) {
      if (call.status == VI_SUCCESS && !j.successText.empty()) {
        call.text = j.successText;
      } else {
        ViChar message[256] = {};
        entry::tlorvex_error_message(call.vi, call.status, message);
        call.text = utf8FromCp1251(message);
        if (call.status == VI_SUCCESS) j.successText = call.text;
      }
    }
    r.kind = call.kind;
    r.resource = call.resource.c_str();
    r.session = call.vi;
    r.realtimeNs = nowNs(CLOCK_REALTIME);
    r.monotonicNs = nowNs(CLOCK_MONOTONIC);
    r.channels = call.channels;
    r.channelCount = call.channelCount;
    r.times = &call.time;
    r.timeCount = call.timeCount;
    r.hasState = call.hasState ? 1 : 0;
    r.state = call.state;
    r.status = call.status;
    r.text = call.text.c_str();
    r.states = call.states;
    if (writing) written = writeLine(j, orvex::journalLine(r), &told);
  }
  if (told.listener != nullptr)
    told.listener(toFile ? TLORVEX_JOURNAL_ENTRY : TLORVEX_JOURNAL_STATE_READ, &r, told.context);
  tellAside(told);
  return written;
}

}  // namespace

extern "C" {

ViStatus tlorvex_journal_open(const char* path) {
  Journal& j = journal();
  Told told;
  ViStatus result = VI_SUCCESS;
  {
    std::lock_guard<std::mutex> guard(j.lock);
    j.file = std::make_unique<orvex::JournalFile>(
        path != nullptr && path[0] != '\0' ? std::string(path) : orvex::defaultJournalPath());
    std::string error;
    j.failure.clear();
    if (!j.file->open(&error)) {
      j.failure = told.failure = error;
      result = VI_ERROR_IO;
    }
    told.listener = j.listener;
    told.context = j.listenerContext;
  }
  tellAside(told);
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

ViStatus tlorvex_journal_note(const char* resource, const char* text) {
  if (text == nullptr) return VI_ERROR_PARAMETER2;
  Call call;
  call.kind = "note";
  call.resource = orvex::validUtf8(cutAt(resource != nullptr ? resource : "", kNoteResourceMax));
  call.hasText = true;
  call.text = orvex::validUtf8(cutAt(text, kNoteTextMax));
  return record(call) ? VI_SUCCESS : VI_ERROR_IO;
}

ViStatus tlorvex_init(ViRsrc rsrcName, ViBoolean idQuery, ViBoolean reset, ViSession* vi) {
  const ViStatus s = entry::tlorvex_init(rsrcName, idQuery, reset, vi);
  const ViSession opened = s >= VI_SUCCESS && vi != nullptr ? *vi : VI_NULL;
  Call call;
  call.resource = utf8FromCp1251(rsrcName);
  if (opened != VI_NULL) {
    Journal& j = journal();
    std::lock_guard<std::mutex> guard(j.lock);
    j.resources[opened] = call.resource;
  }
  call.vi = opened;
  call.kind = "init";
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
  if (call.status == VI_SUCCESS && message != nullptr) {
    call.text = utf8FromCp1251(message);
    call.hasText = true;
  }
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
  call.channel(channel);
  call.seconds(time);
  call.status = entry::tlorvex_set_cmd_time(vi, channel, time);
  record(call);
  return call.status;
}

ViStatus tlorvex_start(ViSession vi, ViInt16 flags[]) {
  Call call;
  call.vi = vi;
  call.kind = "start";
  call.flagged(flags);
  call.status = entry::tlorvex_start(vi, flags);
  record(call);
  return call.status;
}

ViStatus tlorvex_command(ViSession vi, ViInt16 channel, ViReal64 time) {
  Call call;
  call.vi = vi;
  call.kind = "command";
  call.channel(channel);
  call.seconds(time);
  call.status = entry::tlorvex_command(vi, channel, time);
  record(call);
  return call.status;
}

ViStatus tlorvex_group_command(ViSession vi, ViReal64 time, ViInt16 flags[]) {
  Call call;
  call.vi = vi;
  call.kind = "group_command";
  call.flagged(flags);
  call.seconds(time);
  call.status = entry::tlorvex_group_command(vi, time, flags);
  record(call);
  return call.status;
}

ViStatus tlorvex_manual_cmd(ViSession vi, ViInt16 channel, ViInt16 state) {
  Call call;
  call.vi = vi;
  call.kind = "manual_cmd";
  call.channel(channel);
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
  call.flagged(flags);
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
  if (call.status >= VI_SUCCESS && states != nullptr) call.states = states;
  record(call, false);
  return call.status;
}

}  // extern "C"
