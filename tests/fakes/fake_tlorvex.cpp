/*
 * Plays the instrument driver from one shared Script object. An entry point notes its arguments in
 * a Call, fills the caller's outputs from the scripted state, then passes the Call to finish(),
 * which settles the status, journals and stores the Call and runs the hook. Because outputs are
 * written before finish(), a hook already sees them. Scripted state carries over between tests
 * until reset().
 */
#include "tests/fakes/fake_tlorvex.h"

#include <stdio.h>
#include <string.h>

#include <deque>
#include <map>

#include "tests/fakes/fake_journal.h"

namespace fake_driver {

namespace {

constexpr size_t kTextBuffer = 256;

struct Script {
  std::map<std::string, std::deque<ViStatus>> queued;
  std::map<std::string, ViStatus> defaults;
  ViSession initSession = kDefaultSession;
  ViSession initSessionOnFailure = 0;
  ViInt16 selfTestResult = 0;
  std::string selfTestMessage = "self-test passed";
  bool selfTestWrites = true;
  std::string driverRev = "driver 1.0", instrRev = "instrument 1.0";
  std::map<ViStatus, std::string> errorTexts;
  std::array<ViUInt16, TLORVEX_CHANNELS> states{};
  std::function<void(const Call&)> hook;
  std::vector<Call> calls;
};

Script& script() {
  static Script s;
  return s;
}

// Draws one status and consumes it, so a function that looks at its status early has to put it
// back for finish(). With {-1, 0} queued and a default of 5, successive calls return -1, 0, 5, 5.
ViStatus nextStatus(const std::string& function) {
  std::deque<ViStatus>& queue = script().queued[function];
  if (!queue.empty()) {
    ViStatus s = queue.front();
    queue.pop_front();
    return s;
  }
  auto d = script().defaults.find(function);
  return d != script().defaults.end() ? d->second : VI_SUCCESS;
}

// Records the call, decides its status and runs the hook.
ViStatus finish(Call& call) {
  call.result = nextStatus(call.function);
  char detail[32];
  snprintf(detail, sizeof detail, "0x%X", static_cast<unsigned>(call.vi));
  fake_journal::append(call.function, detail);
  script().calls.push_back(call);
  // The hook gets the entry point's own Call, not the stored element: a hook that makes another
  // driver call grows the vector, which can move its elements.
  if (script().hook) script().hook(call);
  return call.result;
}

// Driver texts: at most 255 bytes and the terminator.
void writeText(ViChar buffer[], const std::string& text) {
  size_t n = text.size() < kTextBuffer - 1 ? text.size() : kTextBuffer - 1;
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Copies the flags because the caller may reuse its array after the call. A null pointer gives an
// empty vector, which a test can tell from TLORVEX_CHANNELS zeros; otherwise the array must hold
// that many elements.
std::vector<ViInt16> copyFlags(const ViInt16 flags[]) {
  return flags ? std::vector<ViInt16>(flags, flags + TLORVEX_CHANNELS) : std::vector<ViInt16>{};
}

}  // namespace

// Clears the shared journal too, so entries that other fakes wrote there are lost as well.
void reset() {
  script() = Script{};
  fake_journal::reset();
}

void queueStatus(const std::string& function, std::vector<ViStatus> statuses) {
  for (ViStatus s : statuses) script().queued[function].push_back(s);
}
void setDefaultStatus(const std::string& function, ViStatus status) {
  script().defaults[function] = status;
}
void setInitSession(ViSession session, ViSession onFailure) {
  script().initSession = session;
  script().initSessionOnFailure = onFailure;
}
void setSelfTest(ViInt16 result, const std::string& message, bool writes) {
  script().selfTestResult = result;
  script().selfTestMessage = message;
  script().selfTestWrites = writes;
}
void setRevision(const std::string& driverRev, const std::string& instrRev) {
  script().driverRev = driverRev;
  script().instrRev = instrRev;
}
void setErrorText(ViStatus status, const std::string& text) {
  script().errorTexts[status] = text;
}
void setStates(const std::array<ViUInt16, TLORVEX_CHANNELS>& states) {
  script().states = states;
}
void setCallHook(std::function<void(const Call&)> hook) {
  script().hook = std::move(hook);
}

const std::vector<Call>& calls() {
  return script().calls;
}

std::vector<Call> callsOf(const std::string& function) {
  std::vector<Call> found;
  for (const Call& c : script().calls)
    if (c.function == function) found.push_back(c);
  return found;
}

std::vector<std::string> functions() {
  std::vector<std::string> names;
  for (const Call& c : script().calls) names.push_back(c.function);
  return names;
}

}  // namespace fake_driver

using namespace fake_driver;

extern "C" {

ViStatus tlorvex_init(ViRsrc rsrcName, ViBoolean idQuery, ViBoolean reset, ViSession* vi) {
  Call c{"tlorvex_init"};
  c.rsrcName = rsrcName ? rsrcName : "";
  c.idQuery = idQuery;
  c.reset = reset;
  // The session is written before the hook runs, as a real init has it by then.
  c.result = nextStatus(c.function);
  if (vi) *vi = c.result >= 0 ? script().initSession : script().initSessionOnFailure;
  // Puts the status drawn above back at the front, because finish() draws again and would
  // otherwise take the next one. With {-1, 0} queued, this call writes the failure session and
  // returns -1, and the next init gets 0. A default status passes through the queue the same way
  // and leaves it empty.
  script().queued[c.function].push_front(c.result);
  return finish(c);
}

ViStatus tlorvex_close(ViSession vi) {
  Call c{"tlorvex_close", vi};
  return finish(c);
}

ViStatus tlorvex_reset(ViSession vi) {
  Call c{"tlorvex_reset", vi};
  return finish(c);
}

ViStatus tlorvex_self_test(ViSession vi, ViInt16* result, ViChar message[]) {
  Call c{"tlorvex_self_test", vi};
  // The outputs do not depend on the status: a queued failure still leaves the scripted result and
  // message in the caller's variables.
  if (script().selfTestWrites) {
    if (result) *result = script().selfTestResult;
    if (message) writeText(message, script().selfTestMessage);
  }
  return finish(c);
}

ViStatus tlorvex_revision_query(ViSession vi, ViChar driverRev[], ViChar instrRev[]) {
  Call c{"tlorvex_revision_query", vi};
  if (driverRev) writeText(driverRev, script().driverRev);
  if (instrRev) writeText(instrRev, script().instrRev);
  return finish(c);
}

ViStatus tlorvex_error_message(ViSession vi, ViStatus status, ViChar message[]) {
  Call c{"tlorvex_error_message", vi};
  c.status = status;
  auto text = script().errorTexts.find(status);
  char fallback[48];
  // The cast prints a negative status as its 32-bit pattern: -1 gives "driver error 0xFFFFFFFF".
  snprintf(fallback, sizeof fallback, "driver error 0x%08X", static_cast<unsigned>(status));
  if (message) writeText(message, text != script().errorTexts.end() ? text->second : fallback);
  return finish(c);
}

ViStatus tlorvex_set_cmd_time(ViSession vi, ViInt16 channel, ViReal64 time) {
  Call c{"tlorvex_set_cmd_time", vi};
  // Recorded as passed, with no range check, so a test can see an out-of-range channel the caller
  // sent.
  c.channel = channel;
  c.time = time;
  return finish(c);
}

ViStatus tlorvex_start(ViSession vi, ViInt16 flags[]) {
  Call c{"tlorvex_start", vi};
  c.flags = copyFlags(flags);
  return finish(c);
}

ViStatus tlorvex_command(ViSession vi, ViInt16 channel, ViReal64 time) {
  Call c{"tlorvex_command", vi};
  c.channel = channel;
  c.time = time;
  return finish(c);
}

ViStatus tlorvex_group_command(ViSession vi, ViReal64 time, ViInt16 flags[]) {
  Call c{"tlorvex_group_command", vi};
  c.time = time;
  c.flags = copyFlags(flags);
  return finish(c);
}

ViStatus tlorvex_manual_cmd(ViSession vi, ViInt16 channel, ViInt16 state) {
  Call c{"tlorvex_manual_cmd", vi};
  c.channel = channel;
  c.state = state;
  return finish(c);
}

ViStatus tlorvex_manual_group_cmd(ViSession vi, ViInt16 state, ViInt16 flags[]) {
  Call c{"tlorvex_manual_group_cmd", vi};
  c.state = state;
  c.flags = copyFlags(flags);
  return finish(c);
}

ViStatus tlorvex_state(ViSession vi, ViUInt16 states[]) {
  Call c{"tlorvex_state", vi};
  ViStatus result = nextStatus(c.function);
  // Only an exact 0 fills the array; a positive status, which tlorvex_init treats as success,
  // leaves it untouched. The status is drawn early and put back as in tlorvex_init.
  if (result == VI_SUCCESS && states)
    memcpy(states, script().states.data(), sizeof script().states);
  script().queued[c.function].push_front(result);
  return finish(c);
}

}  // extern "C"
