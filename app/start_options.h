// The program's command line: --help and --version, which need no display,
// --visa=PATH|sim|system, and the arguments WinMain receives as its command
// line. Anything else that starts with '-' is refused.
#ifndef ORVEX_APP_START_OPTIONS_H
#define ORVEX_APP_START_OPTIONS_H

#include <string>

struct StartOptions {
  enum class Action { Run, Help, Version, UsageError };
  Action action = Action::Run;
  const char* visa = nullptr;  // the value of --visa, pointing into argv; null without it
  std::string commandLine;     // the other arguments, joined by spaces
  std::string error;           // one line, for UsageError
};

// Reads argv[1..argc-1]; "--" ends the options.
StartOptions readStartOptions(int argc, char** argv);

// What --help and --version print.
std::string startHelpText();
std::string startVersionText();

// The exit status of a usage error.
constexpr int kUsageErrorStatus = 2;

#endif
