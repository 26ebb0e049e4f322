#include "cli/ctl_commands.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <vector>

#include "cli/module_search.h"
#include "cli/terminal_text.h"
#include "cli/visa_report.h"
#include "driver/tlorvex.h"

namespace orvexctl {

namespace {

using nlohmann::json;

constexpr const char* kVerbNames[] = {"list",  "on",       "off",   "pulse",    "program",
                                      "state", "selftest", "reset", "revision"};

std::string hexStatus(ViStatus s) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(s));
  return text;
}

std::string jsonLine(json j) {
  if (const json* visa = visaJsonMember()) j["visa"] = *visa;
  return j.dump() + "\n";
}

// A failure: its text on stderr and, with --json, as an object on stdout.
Outcome failure(const CtlOptions& o, int exitCode, ViStatus status, const std::string& cp1251) {
  Outcome r;
  r.exitCode = exitCode;
  r.err = "orvexctl: " + cp1251ToTerminal(cp1251) +
          (status != VI_SUCCESS ? " (" + hexStatus(status) + ")" : "") + "\n";
  if (o.json) {
    json e = {{"message", cp1251ToUtf8(cp1251)}};
    if (status != VI_SUCCESS) e["status"] = hexStatus(status);
    r.out = jsonLine({{"error", e}});
  }
  return r;
}

// The driver's text for a status, saying what it was doing when it can.
std::string driverText(ViSession vi, ViStatus status) {
  ViChar text[256] = {};
  tlorvex_error_message(vi, status, text);
  return text;
}

Outcome driverFailure(const CtlOptions& o, ViSession vi, ViStatus status) {
  return failure(o, kExitFailure, status, driverText(vi, status));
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

Outcome list(const CtlOptions& o) {
  std::vector<FoundModule> modules;
  std::string what;
  const ViStatus s = findOrvexModules(&modules, &what);
  if (s < VI_SUCCESS) return failure(o, kExitFailure, s, what + ": " + driverText(VI_NULL, s));
  Outcome r;
  json all = json::array();
  for (const FoundModule& m : modules) {
    if (o.json) {
      all.push_back({{"resource", m.resource},
                     {"interface", m.interface},
                     {"mainframe_la", m.mainframeLa},
                     {"slot", m.slot},
                     {"la", m.la},
                     {"model", m.model}});
    } else {
      r.out += m.resource + "\t" + m.interface + "\t" + std::to_string(m.mainframeLa) + "\t" +
               std::to_string(m.slot) + "\t" + std::to_string(m.la) + "\t" + m.model + "\n";
    }
  }
  if (o.json) r.out = jsonLine({{"modules", all}});
  return r;
}

// The resource to open: the one given, or the only ORVEX-2 there is.
bool chooseResource(const CtlOptions& o, std::string* resource, Outcome* refusal) {
  if (!o.resource.empty()) {
    *resource = o.resource;
    return true;
  }
  std::vector<FoundModule> modules;
  std::string what;
  const ViStatus s = findOrvexModules(&modules, &what);
  if (s < VI_SUCCESS) {
    *refusal = failure(o, kExitFailure, s, what + ": " + driverText(VI_NULL, s));
    return false;
  }
  if (modules.size() == 1) {
    *resource = modules[0].resource;
    return true;
  }
  if (modules.empty()) {
    *refusal = failure(o, kExitFailure, VI_SUCCESS, "no ORVEX-2 module found");
    return false;
  }
  std::string names;
  for (const FoundModule& m : modules) names += (names.empty() ? "" : ", ") + m.resource;
  *refusal = failure(o, kExitUsage, VI_SUCCESS,
                     "several ORVEX-2 modules found (" + names + "): choose one with -r");
  return false;
}

// The command on an open session; the caller closes it.
Outcome onSession(const CtlOptions& o, ViSession vi, const std::string& resource) {
  json done = {{"resource", resource}, {"command", kVerbNames[static_cast<int>(o.verb)]}};
  Outcome r;
  ViStatus s = VI_SUCCESS;
  switch (o.verb) {
    case Verb::On:
    case Verb::Off: {
      const ViInt16 level = o.verb == Verb::On ? TLORVEX_ON : TLORVEX_OFF;
      std::vector<ViInt16> flags = flagsOf(o.channels);
      s = o.channels.size() == 1 ? tlorvex_manual_cmd(vi, static_cast<ViInt16>(o.channels[0]), level)
                                 : tlorvex_manual_group_cmd(vi, level, flags.data());
      done["channels"] = o.channels;
      break;
    }
    case Verb::Pulse: {
      std::vector<ViInt16> flags = flagsOf(o.channels);
      s = o.channels.size() == 1
              ? tlorvex_command(vi, static_cast<ViInt16>(o.channels[0]), o.seconds)
              : tlorvex_group_command(vi, o.seconds, flags.data());
      done["channels"] = o.channels;
      done["time"] = o.seconds;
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
      break;
    }
    case Verb::State: {
      ViUInt16 states[TLORVEX_CHANNELS] = {};
      s = tlorvex_state(vi, states);
      if (s != VI_SUCCESS) break;
      json channels = json::array();
      for (int i = 0; i < TLORVEX_CHANNELS; ++i) {
        channels.push_back({{"channel", i + 1}, {"state", stateName(states[i])}});
        r.out += std::to_string(i + 1) + " " + stateName(states[i]) + "\n";
      }
      done["channels"] = channels;
      break;
    }
    case Verb::SelfTest: {
      ViInt16 result = -1;
      ViChar message[256] = {};
      s = tlorvex_self_test(vi, &result, message);
      if (s != VI_SUCCESS) break;
      r.out = cp1251ToTerminal(message) + "\n";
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
      r.out = std::string("driver: ") + cp1251ToTerminal(driver) + "\ninstrument: " +
              cp1251ToTerminal(instrument) + "\n";
      done["driver"] = cp1251ToUtf8(driver);
      done["instrument"] = cp1251ToUtf8(instrument);
      break;
    }
    default:
      break;
  }
  // A warning is no success either: the command did not do all it was asked.
  if (s != VI_SUCCESS) return driverFailure(o, vi, s);
  if (o.json) r.out = jsonLine(done);
  return r;
}

}  // namespace

Outcome runCommand(const CtlOptions& o) {
  if (o.verb == Verb::List) return list(o);
  std::string resource;
  Outcome refusal;
  if (!chooseResource(o, &resource, &refusal)) return refusal;

  // No reset: the module may be running what another program gave it.
  ViSession vi = VI_NULL;
  const ViStatus opened =
      tlorvex_init(const_cast<ViRsrc>(resource.c_str()), VI_TRUE, VI_FALSE, &vi);
  if (opened < VI_SUCCESS) return driverFailure(o, VI_NULL, opened);

  Outcome r = onSession(o, vi, resource);
  const ViStatus closed = tlorvex_close(vi);
  if (closed < VI_SUCCESS && r.exitCode == kExitSuccess) {
    Outcome f = driverFailure(o, VI_NULL, closed);
    if (!o.json) f.out = r.out;  // what the command did stays shown
    return f;
  }
  return r;
}

}  // namespace orvexctl
