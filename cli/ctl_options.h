// The command line of orvexctl: global options anywhere, one command and its
// arguments. Nothing here touches VISA or the driver.
#ifndef ORVEX_CLI_CTL_OPTIONS_H
#define ORVEX_CLI_CTL_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

namespace orvexctl {

enum class Verb {
  List, On, Off, Pulse, Program, State, SelfTest, Reset, Revision, Help, Version,
  SetupShow,  // setup show FILE: needs no module
};

struct ChannelTime {
  int channel;
  double seconds;
};

struct CtlOptions {
  Verb verb = Verb::Help;
  std::string resource;             // -r; empty: the one ORVEX-2 present
  bool json = false;                // --json
  bool journal = true;              // --no-journal turns it off
  std::optional<std::string> visa;  // --visa
  std::vector<int> channels;        // on, off, pulse
  double seconds = 0;               // pulse --time
  std::vector<ChannelTime> program; // program CH=S...
  std::string setupFile;            // program --setup FILE, setup show FILE
};

// False with a one-line *error for anything that is not a valid command line.
bool parseCommandLine(const std::vector<std::string>& args, CtlOptions* options,
                      std::string* error);

// A time in seconds, by the rule the panel's time fields use too
// (driver/command_time.h): ',' or '.' as the separator, 0.001 to 16777.215 in
// whole milliseconds that the module can be sent exactly. False with a
// one-line *why (when given) for anything else.
bool parseSeconds(const std::string& text, double* seconds, std::string* why = nullptr);

// The usage lines, and the longer text of --help.
std::string usageText();
std::string helpText();

}  // namespace orvexctl

#endif
