#include "cli/visa_report.h"

#include <optional>

#include "cli/ctl_commands.h"

namespace orvexctl {

namespace {

// The simulator's library, when it is the one chosen: its JSON member is made
// at the first JSON output, so a human output builds none.
struct Noted {
  std::optional<std::string> simulatorLibrary;
  std::optional<nlohmann::json> member;
};

Noted& noted() {
  static Noted n;
  return n;
}

}  // namespace

void noteVisaChoice(const orvexvisa::VisaChoice& choice) {
  Noted& n = noted();
  n.member.reset();
  if (choice.verdict == orvexvisa::VisaVerdict::Usable && choice.simulator)
    n.simulatorLibrary = choice.path;
  else
    n.simulatorLibrary.reset();
}

const nlohmann::json* visaJsonMember() {
  Noted& n = noted();
  if (!n.simulatorLibrary) return nullptr;
  if (!n.member) n.member = nlohmann::json{{"library", *n.simulatorLibrary}, {"simulator", true}};
  return &*n.member;
}

std::string simulatorNotice(const std::string& library) {
  return "orvexctl: talking to the simulated VXI system (" + library +
         "), not to an instrument\n";
}

int visaFailureStatus(const orvexvisa::VisaChoice& choice) {
  return choice.verdict == orvexvisa::VisaVerdict::Refused ? kExitUsage : kExitFailure;
}

}  // namespace orvexctl
