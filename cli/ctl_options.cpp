/*
 * Turns the argument words into a CtlOptions in two stages. One pass sorts them into options, the
 * command and its operands; the checks that depend on the command wait until the pass is over, so
 * an option may stand before or after its command. The result grows in a local copy and reaches
 * the caller only on success, so a refused command line leaves the caller's options as they were.
 * One table of option names serves both the check for repeats and the separate, forgiving search
 * for --json.
 */
#include "cli/ctl_options.h"

#include <charconv>
#include <cstring>
#include <set>

#include "driver/command_time.h"

namespace orvexctl {

namespace {

struct VerbName {
  const char* name;
  Verb verb;
};
// Help and Version have no word here: they are reached through -h, --help and --version only. The
// word "setup" stands for SetupShow, and its "show" is checked later as an operand.
constexpr VerbName kVerbs[] = {
    {"list", Verb::List},         {"on", Verb::On},         {"off", Verb::Off},
    {"pulse", Verb::Pulse},       {"program", Verb::Program}, {"state", Verb::State},
    {"selftest", Verb::SelfTest}, {"reset", Verb::Reset},   {"revision", Verb::Revision},
    {"setup", Verb::SetupShow},
};

// The whole text must be the number: from_chars skips no blanks and takes no plus sign, and the
// comparison with `end` refuses a tail, so "5x" and "+5" fail while "05" is channel 5. A number
// too large for int fails through `ec`. *channel is written only on success.
bool parseChannel(const std::string& text, int* channel) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || at != end || value < 1 || value > 24) return false;
  *channel = value;
  return true;
}

bool takesChannels(Verb v) {
  return v == Verb::On || v == Verb::Off || v == Verb::Pulse;
}

// The value of an option given as "--name=value" or "--name value".
bool optionValue(const std::vector<std::string>& args, size_t* i, const char* name,
                 std::string* value, bool* matched, std::string* error) {
  // False means only that the value is missing. An argument that is some other option returns true
  // with *matched false, so callers test the return value first and *matched after it.
  const std::string& a = args[*i];
  const size_t n = std::strlen(name);
  *matched = false;
  if (a.compare(0, n, name) != 0) return true;
  if (a.size() == n) {
    *matched = true;
    // The next argument is taken whatever it looks like, even with a leading '-'. Moving *i onto
    // it keeps the caller's loop from reading it again as a command or operand.
    if (*i + 1 >= args.size()) {
      *error = std::string(name) + " needs a value";
      return false;
    }
    *value = args[++*i];
    return true;
  }
  // A longer name with the same beginning is not this option: "--timer" starts with "--time" but
  // goes on with 'r', not '='.
  if (a[n] != '=') return true;
  *matched = true;
  *value = a.substr(n + 1);
  return true;
}

// The options and whether each takes a value; -r is --resource.
struct OptionName {
  const char* name;
  bool takesValue;
};
// The order matters in one place: optionOf finds --resource for -r by its index, 5, so a new entry
// belongs after it or that index must change too.
constexpr OptionName kOptions[] = {
    {"--json", false},    {"--no-journal", false}, {"--all", false},     {"--watch", false},
    {"--visa", true},     {"--resource", true},    {"--time", true},     {"--interval", true},
    {"--setup", true},
};

// The option `arg` is (given as "--name", "--name=value" or -r), or nullptr.
const OptionName* optionOf(const std::string& arg) {
  if (arg == "-r") return &kOptions[5];
  for (const OptionName& o : kOptions) {
    const size_t n = std::strlen(o.name);
    // The '=' form counts only for options that take a value, so "--json=1" matches nothing here
    // and ends as an unknown option.
    if (arg.compare(0, n, o.name) == 0 && (arg.size() == n || (o.takesValue && arg[n] == '=')))
      return &o;
  }
  return nullptr;
}

}  // namespace

bool asksForJson(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") return false;
    if (args[i] == "--json") return true;
    const OptionName* o = optionOf(args[i]);
    // Without this step a value would be taken for an option: in "--visa --json" the second word
    // is the library's name, not a wish for JSON.
    if (o != nullptr && o->takesValue && args[i].find('=') == std::string::npos) ++i;  // its value
  }
  return false;
}

bool parseSeconds(const std::string& text, double* seconds, std::string* why) {
  const orvextime::Judgement j = orvextime::judgeCommandTime(text);
  if (j.verdict == orvextime::Verdict::Accepted) {
    *seconds = j.value;
    return true;
  }
  // Callers with a message of their own, such as --interval, pass no `why` and need only the
  // false.
  if (why == nullptr) return false;
  const std::string quoted = "time '" + text + "'";
  switch (j.verdict) {
    case orvextime::Verdict::TooManyDecimals:
      *why = quoted + " has more than 3 decimals: the module counts whole milliseconds";
      break;
    case orvextime::Verdict::NotCarried:
      *why = quoted + " cannot be sent exactly (above 16384 s not every millisecond can be)" +
             "; the nearest that can are " + orvextime::decimalText(j.below, 3, '.') + " and " +
             orvextime::decimalText(j.above, 3, '.') + " seconds";
      break;
    default:
      *why = quoted + " is not 0.001 to 16777.215 seconds";
      break;
  }
  return false;
}

bool parseCommandLine(const std::vector<std::string>& args, CtlOptions* options,
                      std::string* error) {
  CtlOptions o;
  bool haveVerb = false, haveTime = false, haveInterval = false, optionsEnd = false;
  std::vector<std::string> operands;
  // Holds the names from the table, not the words typed, so -r and --resource share one entry and
  // giving both counts as a repeat.
  std::set<std::string> seenOptions;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // After "--" even a word starting with '-' lands here, and the command itself may still follow
    // it. An empty argument also comes here, while a lone "-" is treated as an option and refused.
    if (optionsEnd || a.empty() || a[0] != '-') {
      if (!haveVerb) {
        bool known = false;
        for (const VerbName& v : kVerbs)
          if (a == v.name) o.verb = v.verb, known = true;
        if (!known) {
          *error = "unknown command '" + a + "'";
          return false;
        }
        haveVerb = true;
      } else {
        operands.push_back(a);
      }
      continue;
    }
    if (a == "--") {
      optionsEnd = true;
      continue;
    }
    // An option given twice is a mistake, whichever of the two was meant.
    if (const OptionName* given = optionOf(a); given != nullptr && !seenOptions.insert(given->name).second) {
      *error = std::string(given->name == std::string("--resource") ? "-r/--resource" : given->name) +
               " given twice";
      return false;
    }
    if (a == "--all") {
      o.all = true;
      continue;
    }
    if (a == "--watch") {
      o.watch = true;
      continue;
    }
    if (a == "--json") {
      o.json = true;
      continue;
    }
    if (a == "--no-journal") {
      o.journal = false;
      continue;
    }
    // Ends the parse at once: what follows is not looked at and no command is needed, but a
    // mistake standing earlier has already been reported.
    if (a == "-h" || a == "--help") {
      o.verb = Verb::Help;
      *options = o;
      return true;
    }
    if (a == "--version") {
      o.verb = Verb::Version;
      *options = o;
      return true;
    }
    std::string value;
    bool matched = false;
    if (!optionValue(args, &i, "--visa", &value, &matched, error)) return false;
    if (matched) {
      if (value.empty()) {
        *error = "--visa needs a library path, sim or system";
        return false;
      }
      o.visa = value;
      continue;
    }
    if (!optionValue(args, &i, "--resource", &value, &matched, error)) return false;
    // The short form takes its value only from the next argument; "-r=NAME" is an unknown option.
    if (!matched && a == "-r") {
      if (i + 1 >= args.size()) {
        *error = "-r needs a resource name";
        return false;
      }
      value = args[++i];
      matched = true;
    }
    if (matched) {
      if (value.empty() || value.size() >= 256) {
        *error = "the resource name must have 1 to 255 characters";
        return false;
      }
      o.resource = value;
      continue;
    }
    if (!optionValue(args, &i, "--setup", &value, &matched, error)) return false;
    if (matched) {
      if (value.empty()) {
        *error = "--setup needs a setup file";
        return false;
      }
      o.setupFile = value;
      continue;
    }
    if (!optionValue(args, &i, "--time", &value, &matched, error)) return false;
    if (matched) {
      if (!parseSeconds(value, &o.seconds, error)) return false;
      haveTime = true;
      continue;
    }
    if (!optionValue(args, &i, "--interval", &value, &matched, error)) return false;
    if (matched) {
      // The limits are narrower than for other times: 0.005 passes parseSeconds but is below the
      // shortest interval, so one message covers both refusals.
      if (!parseSeconds(value, &o.interval) || o.interval < kShortestInterval ||
          o.interval > kLongestInterval) {
        *error = "interval '" + value + "' is not 0.01 to 3600 seconds";
        return false;
      }
      haveInterval = true;
      continue;
    }
    *error = "unknown option '" + a + "'";
    return false;
  }
  if (!haveVerb) {
    *error = "no command given";
    return false;
  }
  // From here on the command is known, so options can be held against it whatever their order:
  // "--time 2 pulse 3" is as good as "pulse 3 --time 2".
  if (!o.setupFile.empty() && o.verb != Verb::Program) {
    *error = "--setup goes with program only";
    return false;
  }
  if (haveTime && o.verb != Verb::Pulse) {
    *error = "--time goes with pulse only";
    return false;
  }
  if (o.all && o.verb != Verb::List) {
    *error = "--all goes with list only";
    return false;
  }
  if (o.watch && o.verb != Verb::State) {
    *error = "--watch goes with state only";
    return false;
  }
  // Goes by the flag, not the value, because the default can also be typed: "state --interval 0.1"
  // is refused without --watch.
  if (haveInterval && !o.watch) {
    *error = "--interval goes with state --watch only";
    return false;
  }
  if (o.verb == Verb::List && !o.resource.empty()) {
    *error = "list takes no resource";
    return false;
  }

  // Indexed by the channel number itself, so element 0 stays unused and 24 is the last valid
  // index. `once` checks no range: parseChannel must have accepted the number first.
  bool seen[25] = {};
  auto once = [&](int channel) {
    if (seen[channel]) {
      *error = "channel " + std::to_string(channel) + " given twice";
      return false;
    }
    return seen[channel] = true;
  };
  if (takesChannels(o.verb)) {
    if (operands.empty()) {
      *error = "which channels? give one or more of 1..24";
      return false;
    }
    // Channels keep the order typed. Repeats are found by number, so "3 03" is refused.
    for (const std::string& op : operands) {
      int ch = 0;
      if (!parseChannel(op, &ch)) {
        *error = "channel '" + op + "' is not one of 1..24";
        return false;
      }
      if (!once(ch)) return false;
      o.channels.push_back(ch);
    }
    if (o.verb == Verb::Pulse && !haveTime) {
      *error = "pulse needs --time SECONDS";
      return false;
    }
  } else if (o.verb == Verb::Program && !o.setupFile.empty()) {
    // With a setup file the program list stays empty here; programOfSetup fills it afterwards from
    // the file.
    if (!operands.empty()) {
      *error = "program takes either --setup FILE or CHANNEL=SECONDS, not both";
      return false;
    }
  } else if (o.verb == Verb::SetupShow) {
    if (!o.setupFile.empty() || operands.size() != 2 || operands[0] != "show") {
      *error = "setup needs 'show FILE'";
      return false;
    }
    // Shares the field with --setup, which the check above allows for program only, so no file
    // given that way is overwritten.
    o.setupFile = operands[1];
  } else if (o.verb == Verb::Program) {
    if (operands.empty()) {
      *error = "program needs CHANNEL=SECONDS for one or more channels";
      return false;
    }
    for (const std::string& op : operands) {
      // Splits at the first '=': "5=1,5" gives channel 5 and the text "1,5", read as 1.5 seconds.
      // "=2" fails because its channel is empty.
      const size_t eq = op.find('=');
      ChannelTime ct{};
      if (eq == std::string::npos || !parseChannel(op.substr(0, eq), &ct.channel)) {
        *error = "'" + op + "' is not CHANNEL=SECONDS with a channel of 1..24";
        return false;
      }
      if (!parseSeconds(op.substr(eq + 1), &ct.seconds, error)) return false;
      if (!once(ct.channel)) return false;
      o.program.push_back(ct);
    }
  } else if (!operands.empty()) {
    *error = "unexpected argument '" + operands[0] + "'";
    return false;
  }
  *options = o;
  return true;
}

std::string usageText() {
  return "usage: orvexctl [--visa=LIBRARY|sim|system] [-r RESOURCE] [--json] [--no-journal] "
         "COMMAND\n"
         "  commands: list [--all] | on CH... | off CH... | pulse CH... --time S |\n"
         "            program CH=S... | program --setup FILE |\n"
         "            state [--watch [--interval S]] | selftest | reset | revision |\n"
         "            setup show FILE\n";
}

// The figures in this text are typed out, not taken from the constants: a change to the default
// interval, the channel range or the time limits must be made here too.
std::string helpText() {
  return usageText() +
         "\n"
         "Drives an ORVEX-2 command module through its driver, for scripts.\n"
         "  list              the ORVEX-2 modules found: resource, interface, mainframe LA,\n"
         "                    slot, LA, model\n"
         "  list --all        every instrument VISA finds: resource, interface type, model\n"
         "  on CH..., off CH...  switch channels on or off until their next command\n"
         "  pulse CH... --time S  channels on together for S seconds\n"
         "  program CH=S...   each channel on for its own time, started together\n"
         "  program --setup FILE  the programmed start of a panel setup: its ticked\n"
         "                    channels with their row times, as the panel's programmed start\n"
         "  state             the 24 channel states: on, off or fault\n"
         "  state --watch     one line each time a channel changes, until interrupted;\n"
         "                    the states are read every 0.1 s, or every --interval S\n"
         "  selftest          the module's self-test (exit status 1 when it fails)\n"
         "  reset             all outputs off, stored times cleared\n"
         "  revision          the driver's and the module's revisions\n"
         "  setup show FILE   what a setup file holds (no module needed)\n"
         "Channels are 1..24; times 0.001..16777.215 s in whole milliseconds, with '.' or ','\n"
         "as separator (above 16384 s only the milliseconds the module can be sent).\n"
         "-r may be left out when exactly one ORVEX-2 is present. The commands go to the\n"
         "command journal ($XDG_STATE_HOME/orvex/journal.jsonl) unless --no-journal.\n"
         "With --json every output is JSON: one object (one per line with --watch).\n"
         "Exit status: 0 done, 1 the driver or VISA failed, 2 a usage error.\n";
}

}  // namespace orvexctl
