/*
 * Turns the program's arguments into a StartOptions value and supplies the texts for --version and
 * --help. readStartOptions goes through the arguments once, left to right, and returns at the
 * first help, version or faulty option; otherwise it gathers the VISA choice and the panel's
 * command line. Nothing is printed or opened here: the caller acts on the returned action and
 * error line.
 */
#include "app/start_options.h"

#include <cstring>

#include "visa/system_visa_places.h"

#ifndef ORVEX_VERSION
#error "ORVEX_VERSION must give the program's version"
#endif

namespace {

// Control bytes of an argument are not echoed to the terminal.
std::string printable(const char* text) {
  // Read as unsigned bytes, so that UTF-8 bytes from 0x80 up are not taken for negative values
  // below 0x20 and pass unchanged. A tab or an escape byte becomes '?'.
  std::string out;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++)
    out += (*c < 0x20 || *c == 0x7F) ? '?' : static_cast<char>(*c);
  return out;
}

template <typename List>
std::string joined(const List& items) {
  std::string out;
  for (const char* item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

StartOptions usageError(const std::string& line) {
  StartOptions options;
  options.action = StartOptions::Action::UsageError;
  options.error = line;
  return options;
}

}  // namespace

// Arguments after the one that ends the loop are not looked at: "--help --bad" gives help, while
// "--bad --help" is a usage error.
StartOptions readStartOptions(int argc, char** argv) {
  StartOptions options;
  bool optionsEnded = false;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    // A lone "-" counts as an ordinary argument, as does anything after "--". Arguments are joined
    // by single spaces, so "a b" and "c" arrive as "a b c" and their borders are lost.
    if (optionsEnded || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
      if (!options.commandLine.empty()) options.commandLine += ' ';
      options.commandLine += arg;
    } else if (std::strcmp(arg, "--") == 0) {
      optionsEnded = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      options.action = StartOptions::Action::Help;
      return options;
    } else if (std::strcmp(arg, "--version") == 0) {
      options.action = StartOptions::Action::Version;
      return options;
    } else if (std::strncmp(arg, "--visa=", 7) == 0 || std::strcmp(arg, "--visa") == 0) {
      // "--visa=VALUE" or "--visa VALUE", as orvexctl takes it.
      const char* value = arg[6] == '=' ? arg + 7 : (i + 1 < argc ? argv[++i] : "");
      // Both "--visa=" and a final "--visa" with nothing after it end up empty here. When the
      // option is repeated, the last value stays.
      if (value[0] == '\0') return usageError("--visa needs a library path, sim or system");
      options.visa = value;
    } else {
      return usageError("unknown option " + printable(arg) + " (orvex --help lists the options)");
    }
  }
  return options;
}

std::string startVersionText() {
  return "orvex " ORVEX_VERSION "\n";
}

// The library names and folders come from the lists in the VISA header, so the help follows any
// change made there.
std::string startHelpText() {
  return "Usage: orvex [--visa[=]PATH|sim|system] [ARGUMENT...]\n"
         "The soft front panel of the ORVEX-2, a 24-channel VXI command module.\n"
         "\n"
         "  --visa=PATH    use the VISA library at PATH\n"
         "  --visa=sim     use the simulated VXI system that comes with the program\n"
         "  --visa=system  use the system's VISA library: the first of\n"
         "                 " + joined(orvexvisa::kSystemVisaNames) + "\n"
         "                 found through the loader's search path, then in\n"
         "                 " + joined(orvexvisa::kSystemVisaFolders) + "\n"
         "  --help         print this help and exit\n"
         "  --version      print the version and exit\n"
         "\n"
         "Without --visa the library is named by the environment variable\n"
         "ORVEX_VISA_LIBRARY, else by a line \"visa = PATH|sim|system\" in\n"
         "$XDG_CONFIG_HOME/orvex/orvex.conf (by default ~/.config/orvex/orvex.conf),\n"
         "else in /etc/orvex/orvex.conf. Otherwise a program run from its build folder\n"
         "uses the simulator built beside it, and an installed program the system's\n"
         "VISA library only. Without a library, or with one refused, the panel starts\n"
         "in demo mode and its status line says why.\n"
         "Other arguments are passed to the panel as its command line.\n";
}
