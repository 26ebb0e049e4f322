// orvexctl: the ORVEX-2 from scripts, on the driver alone. Exit status 0 done,
// 1 the driver or VISA failed, 2 a usage error.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/ctl_commands.h"
#include "cli/ctl_options.h"
#include "cli/terminal_text.h"
#include "driver/tlorvex_journal.h"
#include "visa/visa_choice.h"

namespace {

void write(FILE* to, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), to);
}

int usageError(const std::string& message) {
  write(stderr, "orvexctl: " + message + "\n" + orvexctl::usageText());
  return orvexctl::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Only what the output needs from the user's locale: the terminal's
  // encoding for the texts and the language of the system's error texts.
  // Numbers, times and everything else stay in the C locale.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");

  orvexctl::CtlOptions options;
  std::string error;
  if (!orvexctl::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), &options,
                                  &error))
    return usageError(error);
  if (options.verb == orvexctl::Verb::Help) {
    write(stdout, orvexctl::helpText());
    return orvexctl::kExitSuccess;
  }
  if (options.verb == orvexctl::Verb::Version) {
    write(stdout, "orvexctl " ORVEXCTL_VERSION "\n");
    return orvexctl::kExitSuccess;
  }

  // The same choice of VISA library as the panel's.
  orvexvisa::VisaChoice choice;
  if (!orvexvisa::chooseVisaLibrary(options.visa ? options.visa->c_str() : nullptr, &choice,
                                    &error))
    return usageError(error);
  // No system VISA found: said here; the command then fails as a VISA failure.
  if (!error.empty()) write(stderr, "orvexctl: " + error + "\n");
  orvexvisa::useVisaChoice(choice);

  // The commands go to the journal the panel keeps too, unless told otherwise.
  // A journal that cannot be written is said, but fails no command.
  if (options.journal) tlorvex_journal_open(nullptr);
  const orvexctl::Outcome outcome = orvexctl::runCommand(options);
  char why[256] = {};
  const bool journalFailing = tlorvex_journal_status(why, sizeof why) == TLORVEX_JOURNAL_FAILING;
  tlorvex_journal_close();
  write(stdout, outcome.out);
  write(stderr, outcome.err);
  if (journalFailing)
    write(stderr, "orvexctl: the command journal is not written: " + orvexctl::utf8ToTerminal(why) +
                      "\n");
  return outcome.exitCode;
}
