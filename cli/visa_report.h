// What orvexctl says of the VISA library it talks to: on the simulator, its
// human output says so once on stderr and every JSON output carries
// "visa": {"library": PATH, "simulator": true}; without a library it says why
// and ends (1 when none was found or it does not load, 2 when refused).
#ifndef ORVEX_CLI_VISA_REPORT_H
#define ORVEX_CLI_VISA_REPORT_H

#include <nlohmann/json.hpp>
#include <string>

#include "visa/visa_choice.h"

namespace orvexctl {

// Remembers the choice for the JSON outputs that follow.
void noteVisaChoice(const orvexvisa::VisaChoice& choice);

// The "visa" member every JSON output carries, or nullptr when none is due.
const nlohmann::json* visaJsonMember();

// The one stderr line of human output on the simulator.
std::string simulatorNotice(const std::string& library);

// The exit status of a choice that gives no library.
int visaFailureStatus(const orvexvisa::VisaChoice& choice);

}  // namespace orvexctl

#endif
