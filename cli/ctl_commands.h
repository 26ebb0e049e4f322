// Runs one orvexctl command on the driver: the module is opened without a
// reset (another program may be driving it), the command given, the session
// closed. What the command prints and its exit status come back as an Outcome.
#ifndef ORVEX_CLI_CTL_COMMANDS_H
#define ORVEX_CLI_CTL_COMMANDS_H

#include <functional>
#include <nlohmann/json.hpp>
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

// state --watch: the states are read every interval and a line (a JSON object
// with --json) given to `emit` at the first read and whenever a channel
// changes. It ends when `pause` (waiting up to its milliseconds) says to stop,
// with exit 0; when the module cannot be read (exit 1, the failure in the
// Outcome); or when `emit` says the output cannot be written (exit 1, the
// caller says why).
struct Watch {
  std::function<bool(const std::string& line)> emit;  // stdout; false: not written
  std::function<void(const std::string& lines)> say;  // stderr, at once
  std::function<bool(int ms)> pause;                  // false: stop watching
};
Outcome watchState(const CtlOptions& options, const Watch& watch);

// A JSON object as orvexctl prints it: with "schema": 1, on one line, and
// never failing on a text that is not UTF-8 (such bytes become U+FFFD; the
// texts are converted before they get here).
std::string jsonOutputLine(nlohmann::json object);

}  // namespace orvexctl

#endif
