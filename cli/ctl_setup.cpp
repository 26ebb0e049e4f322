/*
 * Reads a panel setup file for two uses: to show what it holds, and to turn its ticked rows into
 * the same channel list that CHANNEL=SECONDS operands give. Both go through one reader, which
 * makes a refused file into an Outcome with the usage exit status. Neither needs the module.
 */
#include "cli/ctl_setup.h"

#include <nlohmann/json.hpp>

#include "app/setup_file.h"
#include "cli/terminal_text.h"

namespace orvexctl {

namespace {

using nlohmann::json;

// A setup that cannot be used: the file named, with the line and the reason.
Outcome refused(const CtlOptions& o, const std::string& utf8) {
  Outcome r;
  r.exitCode = kExitUsage;
  r.err = "orvexctl: " + terminalText(utf8) + "\n";
  if (o.json) r.out = jsonOutputLine({{"error", {{"kind", "setup"}, {"message", utf8}}}});
  return r;
}

bool read(const CtlOptions& o, orvexsetup::PanelSetup* setup, Outcome* refusal) {
  orvexsetup::Refusal why;
  if (orvexsetup::readSetupFile(o.setupFile, setup, &why)) return true;
  *refusal = refused(o, o.setupFile + (why.line > 0 ? ": line " + std::to_string(why.line) : "") +
                            ": " + why.reason);
  return false;
}

}  // namespace

Outcome showSetup(const CtlOptions& o) {
  orvexsetup::PanelSetup s;
  Outcome r;
  if (!read(o, &s, &r)) return r;
  json channels = json::array();
  for (int i = 0; i < orvexsetup::kChannels; ++i) {
    const std::string time = orvexsetup::setupTimeText(s.times[i]);
    channels.push_back({{"channel", i + 1}, {"ticked", s.ticked[i]}, {"time", time}});
    r.out += std::to_string(i + 1) + (s.ticked[i] ? " ticked " : " - ") + time + "\n";
  }
  const std::string common = orvexsetup::setupTimeText(s.commonTime);
  const char* manual = s.manualOn ? "on" : "off";
  r.out += "common time " + common + "\nmanual switch " + manual + "\n";
  // The JSON line replaces the text gathered in r.out, so only one of the two forms is printed.
  if (o.json)
    r.out = jsonOutputLine({{"setup", outsideToUtf8(o.setupFile)},
                            {"channels", channels},
                            {"common_time", common},
                            {"manual_switch", manual}});
  return r;
}

bool programOfSetup(CtlOptions* o, Outcome* refusal) {
  orvexsetup::PanelSetup s;
  if (!read(*o, &s, refusal)) return false;
  // Starts from an empty list, so only the file decides. Row 0 is channel 1: ticks in rows 0 and 4
  // give channels 1 and 5.
  o->program.clear();
  for (int i = 0; i < orvexsetup::kChannels; ++i)
    if (s.ticked[i]) o->program.push_back({i + 1, s.times[i]});
  if (o->program.empty()) {
    *refusal = refused(*o, o->setupFile + ": the setup ticks no channel, so there is nothing to start");
    return false;
  }
  return true;
}

}  // namespace orvexctl
