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
  bool all = false;                 // list --all: every instrument, not only ORVEX-2
  bool watch = false;               // state --watch
  double interval = 0.1;            // state --watch --interval, in seconds
  std::string setupFile;            // program --setup FILE, setup show FILE
};

// The shortest and longest pause between two state reads of --watch.
constexpr double kShortestInterval = 0.01;
constexpr double kLongestInterval = 3600;

// False with a one-line *error for anything that is not a valid command line.
bool parseCommandLine(const std::vector<std::string>& args, CtlOptions* options,
                      std::string* error);

// Whether the command line asks for JSON, read even from one that is not
// valid, so that its usage error can be given as JSON too.
bool asksForJson(const std::vector<std::string>& args);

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
