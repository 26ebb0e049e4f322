// Runs one orvexctl command on the driver: the module is opened without a
// reset (another program may be driving it), the command given, the session
// closed. What the command prints and its exit status come back as an Outcome.
#ifndef ORVEX_CLI_CTL_COMMANDS_H
#define ORVEX_CLI_CTL_COMMANDS_H

#include <string>

#include "cli/ctl_options.h"

namespace orvexctl {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the driver or VISA failed, or the self-test did
constexpr int kExitUsage = 2;

struct Outcome {
  int exitCode = kExitSuccess;
  std::string out;  // for stdout: the terminal's encoding, or UTF-8 JSON
  std::string err;  // for stderr: the terminal's encoding
};

Outcome runCommand(const CtlOptions& options);

}  // namespace orvexctl

#endif
