#include "cli/ctl_commands.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cli/module_search.h"
#include "cli/terminal_text.h"
#include "cli/visa_report.h"
#include "driver/tlorvex.h"

namespace orvexctl {

using nlohmann::json;

std::string jsonOutputLine(json object) {
  object["schema"] = 1;
  if (const json* visa = visaJsonMember()) object["visa"] = *visa;
  return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

namespace {

constexpr const char* kVerbNames[] = {"list",  "on",       "off",   "pulse",    "program",
                                      "state", "selftest", "reset", "revision"};

std::string hexStatus(ViStatus s) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(s));
  return text;
}

// A failure: its text on stderr and, with --json, as an object on stdout.
// `kind` says what failed: "driver" (a VISA or driver status), "not_found"
// (no module), "usage" (the command line does not say which module).
Outcome failure(const CtlOptions& o, int exitCode, const char* kind, ViStatus status,
                const std::string& cp1251) {
  Outcome r;
  r.exitCode = exitCode;
  r.err = "orvexctl: " + terminalText(cp1251ToUtf8(cp1251)) +
          (status != VI_SUCCESS ? " (" + hexStatus(status) + ")" : "") + "\n";
  if (o.json) {
    json e = {{"kind", kind}, {"message", cp1251ToUtf8(cp1251)}};
    if (status != VI_SUCCESS) e["status"] = hexStatus(status);
    r.out = jsonOutputLine({{"error", e}});
  }
  return r;
}

// The driver's text for a status, saying what it was doing when it can.
std::string driverText(ViSession vi, ViStatus status) {
  ViChar text[256] = {};
  tlorvex_error_message(vi, status, text);
  text[sizeof text - 1] = '\0';
  return text;
}

Outcome driverFailure(const CtlOptions& o, ViSession vi, ViStatus status) {
  return failure(o, kExitFailure, "driver", status, driverText(vi, status));
}

Outcome searchFailure(const CtlOptions& o, ViStatus s, const std::string& what) {
  return failure(o, kExitFailure, "driver", s, what + ": " + driverText(VI_NULL, s));
}

// The instruments the search passed over, one line each for stderr.
std::string skippedLines(const std::vector<SkippedInstrument>& skipped) {
  std::string lines;
  for (const SkippedInstrument& s : skipped)
    lines += "orvexctl: " + terminalText(outsideToUtf8(s.resource)) +
             " passed over: it cannot be opened: " +
             terminalText(cp1251ToUtf8(driverText(VI_NULL, s.status))) + " (" +
             hexStatus(s.status) + ")\n";
  return lines;
}

json skippedJson(const std::vector<SkippedInstrument>& skipped) {
  json all = json::array();
  for (const SkippedInstrument& s : skipped)
    all.push_back({{"resource", outsideToUtf8(s.resource)},
                   {"status", hexStatus(s.status)},
                   {"message", cp1251ToUtf8(driverText(VI_NULL, s.status))}});
  return all;
}

std::vector<ViInt16> flagsOf(const std::vector<int>& channels) {
  std::vector<ViInt16> flags(TLORVEX_CHANNELS, 0);
  for (int ch : channels) flags[ch - 1] = 1;
  return flags;
}

const char* stateName(ViUInt16 s) {
  switch (s) {
    case TLORVEX_STATE_OFF:
      return "off";
    case TLORVEX_STATE_ON:
      return "on";
    case TLORVEX_STATE_FAULT:
      return "fault";
    default:
      return "unknown";
  }
}

json statesJson(const ViUInt16 states[]) {
  json channels = json::array();
  for (int i = 0; i < TLORVEX_CHANNELS; ++i)
    channels.push_back({{"channel", i + 1}, {"state", stateName(states[i])}});
  return channels;
}

// The states on one line: the channels that are on, then those at fault (and
// any the driver gave a value it does not define), "on: -" when none is on.
std::string statesLine(const ViUInt16 states[]) {
  std::string on, fault, unknown;
  for (int i = 0; i < TLORVEX_CHANNELS; ++i) {
    std::string* list = states[i] == TLORVEX_STATE_ON      ? &on
                        : states[i] == TLORVEX_STATE_FAULT ? &fault
                        : states[i] == TLORVEX_STATE_OFF   ? nullptr
                                                           : &unknown;
    if (list != nullptr) *list += (list->empty() ? "" : " ") + std::to_string(i + 1);
  }
  std::string line = "on: " + (on.empty() ? std::string("-") : on);
  if (!fault.empty()) line += "; fault: " + fault;
  if (!unknown.empty()) line += "; unknown: " + unknown;
  return line + "\n";
}

Outcome list(const CtlOptions& o) {
  std::vector<SkippedInstrument> skipped;
  std::string what;
  Outcome r;
  json all = json::array();
  if (o.all) {
    std::vector<FoundInstrument> instruments;
    const ViStatus s = findInstruments(&instruments, &skipped, &what);
    if (s < VI_SUCCESS) return searchFailure(o, s, what);
    for (const FoundInstrument& i : instruments) {
      const std::string resource = outsideToUtf8(i.resource), model = outsideToUtf8(i.model);
      all.push_back({{"resource", resource},
                     {"interface_type", i.interfaceType},
                     {"model", i.opened ? json(model) : json(nullptr)}});
      r.out += terminalText(resource) + "\t" + i.interfaceType + "\t" + terminalText(model) + "\n";
    }
    if (o.json) r.out = jsonOutputLine({{"instruments", all}, {"skipped", skippedJson(skipped)}});
  } else {
    std::vector<FoundModule> modules;
    const ViStatus s = findOrvexModules(&modules, &skipped, &what);
    if (s < VI_SUCCESS) return searchFailure(o, s, what);
    for (const FoundModule& m : modules) {
      const std::string resource = outsideToUtf8(m.resource),
                        interface = outsideToUtf8(m.interface), model = outsideToUtf8(m.model);
      all.push_back({{"resource", resource},
                     {"interface", interface},
                     {"mainframe_la", m.mainframeLa},
                     {"slot", m.slot},
                     {"la", m.la},
                     {"model", model}});
      r.out += terminalText(resource) + "\t" + terminalText(interface) + "\t" +
               std::to_string(m.mainframeLa) + "\t" + std::to_string(m.slot) + "\t" +
               std::to_string(m.la) + "\t" + terminalText(model) + "\n";
    }
    if (o.json) r.out = jsonOutputLine({{"modules", all}, {"skipped", skippedJson(skipped)}});
  }
  r.err = skippedLines(skipped);
  return r;
}

// The resource to open: the one given, or the only ORVEX-2 there is. *notes
// gets the lines of instruments the search passed over.
bool chooseResource(const CtlOptions& o, std::string* resource, Outcome* refusal,
                    std::string* notes) {
  if (!o.resource.empty()) {
    *resource = o.resource;
    return true;
  }
  std::vector<FoundModule> modules;
  std::vector<SkippedInstrument> skipped;
  std::string what;
  const ViStatus s = findOrvexModules(&modules, &skipped, &what);
  *notes = skippedLines(skipped);
  if (s < VI_SUCCESS) {
    *refusal = searchFailure(o, s, what);
    return false;
  }
  if (modules.size() == 1) {
    *resource = modules[0].resource;
    return true;
  }
  if (modules.empty()) {
    *refusal = failure(o, kExitFailure, "not_found", VI_SUCCESS, "no ORVEX-2 module found");
    return false;
  }
  std::string names;
  for (const FoundModule& m : modules) names += (names.empty() ? "" : ", ") + m.resource;
  *refusal = failure(o, kExitUsage, "usage", VI_SUCCESS,
                     "several ORVEX-2 modules found (" + names + "): choose one with -r");
  return false;
}

// After a command that switches channels on: those of them at fault, whose
// output stage is broken and so stays off. Empty when all is well or the
// states cannot be read (the command itself was taken).
std::vector<int> faultyAmong(ViSession vi, const std::vector<int>& channels) {
  ViUInt16 states[TLORVEX_CHANNELS] = {};
  std::vector<int> faulty;
  if (tlorvex_state(vi, states) != VI_SUCCESS) return faulty;
  for (int ch : channels)
    if (states[ch - 1] == TLORVEX_STATE_FAULT) faulty.push_back(ch);
  return faulty;
}

// The command on an open session; the caller closes it.
Outcome onSession(const CtlOptions& o, ViSession vi, const std::string& resource) {
  // The JSON answer; the state read's is built only when it is asked for.
  json done;
  if (o.json)
    done = {{"resource", outsideToUtf8(resource)},
            {"command", kVerbNames[static_cast<int>(o.verb)]}};
  Outcome r;
  ViStatus s = VI_SUCCESS;
  std::vector<int> switchedOn;  // the channels the command means to be on
  switch (o.verb) {
    case Verb::On:
    case Verb::Off: {
      const ViInt16 level = o.verb == Verb::On ? TLORVEX_ON : TLORVEX_OFF;
      std::vector<ViInt16> flags = flagsOf(o.channels);
      s = o.channels.size() == 1 ? tlorvex_manual_cmd(vi, static_cast<ViInt16>(o.channels[0]), level)
                                 : tlorvex_manual_group_cmd(vi, level, flags.data());
      done["channels"] = o.channels;
      if (o.verb == Verb::On) switchedOn = o.channels;
      break;
    }
    case Verb::Pulse: {
      std::vector<ViInt16> flags = flagsOf(o.channels);
      s = o.channels.size() == 1
              ? tlorvex_command(vi, static_cast<ViInt16>(o.channels[0]), o.seconds)
              : tlorvex_group_command(vi, o.seconds, flags.data());
      done["channels"] = o.channels;
      done["time"] = o.seconds;
      switchedOn = o.channels;
      break;
    }
    case Verb::Program: {
      std::vector<int> channels;
      json times = json::array();
      for (const ChannelTime& ct : o.program) {
        s = tlorvex_set_cmd_time(vi, static_cast<ViInt16>(ct.channel), ct.seconds);
        if (s != VI_SUCCESS) break;
        channels.push_back(ct.channel);
        times.push_back({{"channel", ct.channel}, {"time", ct.seconds}});
      }
      if (s == VI_SUCCESS) {
        std::vector<ViInt16> flags = flagsOf(channels);
        s = tlorvex_start(vi, flags.data());
      }
      done["program"] = times;
      switchedOn = channels;
      break;
    }
    case Verb::State: {
      ViUInt16 states[TLORVEX_CHANNELS] = {};
      s = tlorvex_state(vi, states);
      if (s != VI_SUCCESS) break;
      for (int i = 0; i < TLORVEX_CHANNELS; ++i)
        r.out += std::to_string(i + 1) + " " + stateName(states[i]) + "\n";
      if (o.json) done["channels"] = statesJson(states);
      break;
    }
    case Verb::SelfTest: {
      ViInt16 result = -1;
      ViChar message[256] = {};
      s = tlorvex_self_test(vi, &result, message);
      if (s != VI_SUCCESS) break;
      message[sizeof message - 1] = '\0';
      r.out = terminalText(cp1251ToUtf8(message)) + "\n";
      done["result"] = result;
      done["passed"] = result == 0;
      done["message"] = cp1251ToUtf8(message);
      if (result != 0) r.exitCode = kExitFailure;
      break;
    }
    case Verb::Reset:
      s = tlorvex_reset(vi);
      break;
    case Verb::Revision: {
      ViChar driver[256] = {}, instrument[256] = {};
      s = tlorvex_revision_query(vi, driver, instrument);
      if (s != VI_SUCCESS) break;
      driver[sizeof driver - 1] = instrument[sizeof instrument - 1] = '\0';
      r.out = "driver: " + terminalText(cp1251ToUtf8(driver)) + "\ninstrument: " +
              terminalText(cp1251ToUtf8(instrument)) + "\n";
      done["driver"] = cp1251ToUtf8(driver);
      done["instrument"] = cp1251ToUtf8(instrument);
      break;
    }
    default:
      break;
  }
  // A warning is no success either: the command did not do all it was asked.
  if (s != VI_SUCCESS) return driverFailure(o, vi, s);
  // The module takes a command for a channel whose output stage is broken,
  // but that channel stays off: the command did not do what it was asked.
  if (!switchedOn.empty()) {
    const std::vector<int> faulty = faultyAmong(vi, switchedOn);
    if (!faulty.empty()) {
      std::string names;
      for (int ch : faulty) names += (names.empty() ? "" : ", ") + std::to_string(ch);
      r.exitCode = kExitFailure;
      r.err = "orvexctl: " + std::string(faulty.size() == 1 ? "channel " : "channels ") + names +
              (faulty.size() == 1 ? " is" : " are") +
              " at fault (a broken output stage) and stay" + (faulty.size() == 1 ? "s" : "") + " off\n";
      done["faulty"] = faulty;
    }
  }
  if (o.json) r.out = jsonOutputLine(done);
  return r;
}

// Opens the module for a command: the resource chosen, the session opened
// without a reset (the module may be running what another program gave it).
bool openModule(const CtlOptions& o, ViSession* vi, std::string* resource, Outcome* refusal) {
  std::string notes;
  if (!chooseResource(o, resource, refusal, &notes)) {
    refusal->err = notes + refusal->err;
    return false;
  }
  const ViStatus opened =
      tlorvex_init(const_cast<ViRsrc>(resource->c_str()), VI_TRUE, VI_FALSE, vi);
  if (opened < VI_SUCCESS) {
    *refusal = driverFailure(o, VI_NULL, opened);
    refusal->err = notes + refusal->err;
    return false;
  }
  refusal->err = notes;  // said before whatever the command says
  return true;
}

// Closes the session after `r`; a close that fails fails a command that had
// not failed yet, keeping what it printed.
Outcome closeModule(const CtlOptions& o, ViSession vi, Outcome r) {
  const ViStatus closed = tlorvex_close(vi);
  if (closed < VI_SUCCESS && r.exitCode == kExitSuccess) {
    Outcome f = driverFailure(o, VI_NULL, closed);
    if (!o.json) f.out = r.out;  // what the command did stays shown
    f.err = r.err + f.err;
    return f;
  }
  return r;
}

}  // namespace

Outcome runCommand(const CtlOptions& o) {
  if (o.verb == Verb::List) return list(o);
  ViSession vi = VI_NULL;
  std::string resource;
  Outcome opening;
  if (!openModule(o, &vi, &resource, &opening)) return opening;
  Outcome r = onSession(o, vi, resource);
  r.err = opening.err + r.err;
  return closeModule(o, vi, r);
}

Outcome watchState(const CtlOptions& o, const Watch& watch) {
  ViSession vi = VI_NULL;
  std::string resource;
  Outcome opening;
  if (!openModule(o, &vi, &resource, &opening)) return opening;
  watch.say(opening.err);  // now, not when the watch ends
  Outcome r;
  const int intervalMs = static_cast<int>(o.interval * 1000 + 0.5);
  ViUInt16 last[TLORVEX_CHANNELS] = {};
  bool first = true;
  for (;;) {
    ViUInt16 states[TLORVEX_CHANNELS] = {};
    const ViStatus s = tlorvex_state(vi, states);
    if (s != VI_SUCCESS) {
      // The module is lost (or answers what is not a state): the watch ends.
      Outcome lost = driverFailure(o, vi, s);
      tlorvex_close(vi);
      return lost;
    }
    if (first || !std::equal(states, states + TLORVEX_CHANNELS, last)) {
      const std::string line =
          o.json ? jsonOutputLine({{"resource", outsideToUtf8(resource)},
                                   {"command", "state"},
                                   {"channels", statesJson(states)}})
                 : statesLine(states);
      if (!watch.emit(line)) {
        r.exitCode = kExitFailure;
        break;
      }
      std::copy(states, states + TLORVEX_CHANNELS, last);
      first = false;
    }
    if (!watch.pause(intervalMs)) break;
  }
  return closeModule(o, vi, r);
}

}  // namespace orvexctl
