/*
 * Holds the JSON member describing the VISA library, set only for a usable simulator, and words
 * the matching notice and exit status. noteVisaChoice has to run before visaJsonMember, which
 * otherwise returns nullptr.
 */
#include "cli/visa_report.h"

#include <optional>

#include "cli/ctl_commands.h"

namespace orvexctl {

namespace {

std::optional<nlohmann::json>& member() {
  static std::optional<nlohmann::json> visa;
  return visa;
}

}  // namespace

void noteVisaChoice(const orvexvisa::VisaChoice& choice) {
  if (choice.verdict == orvexvisa::VisaVerdict::Usable && choice.simulator)
    member() = nlohmann::json{{"library", choice.path}, {"simulator", true}};
  else
    member().reset();
}

const nlohmann::json* visaJsonMember() {
  // The pointer refers to the stored object, so the next noteVisaChoice can change or end it.
  return member() ? &*member() : nullptr;
}

std::string simulatorNotice(const std::string& library) {
  return "orvexctl: talking to the simulated VXI system (" + library +
         "), not to an instrument\n";
}

int visaFailureStatus(const orvexvisa::VisaChoice& choice) {
  return choice.verdict == orvexvisa::VisaVerdict::Refused ? kExitUsage : kExitFailure;
}

}  // namespace orvexctl
