// orvexctl: the ORVEX-2 from scripts, on the driver alone. Exit status 0 done,
// 1 the driver or VISA failed, 2 a usage error.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <nlohmann/json.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/ctl_commands.h"
#include "cli/ctl_options.h"
#include "cli/ctl_setup.h"
#include "cli/terminal_text.h"
#include "cli/visa_report.h"
#include "driver/tlorvex_journal.h"
#include "settings/settings_file.h"
#include "visa/visa_choice.h"

namespace {

void write(FILE* to, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), to);
}

int usageError(const std::string& message) {
  write(stderr, "orvexctl: " + message + "\n" + orvexctl::usageText());
  return orvexctl::kExitUsage;
}

// Whether the settings file leaves the journal on; a file that cannot be
// used is said once and leaves it on.
bool journalOnInSettings() {
  const std::string path = orvexsettings::settingsFilePath();
  if (path.empty()) return true;
  orvexsettings::SettingsFile settings;
  std::string problem;
  const auto read = settings.read(path, &problem);
  if (read == orvexsettings::SettingsFile::Read::Refused ||
      read == orvexsettings::SettingsFile::Read::Damaged) {
    write(stderr, "orvexctl: settings file ignored: " + orvexctl::utf8ToTerminal(problem) + "\n");
    return true;
  }
  return orvexsettings::journalEnabled(settings);
}

}  // namespace

// Descriptors 0-2 are open (on /dev/null) before anything else is: a file
// opened later (the journal, the settings) must never become the standard
// error that diagnostics are written to.
static void keepStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

int main(int argc, char** argv) {
  keepStandardDescriptorsOpen();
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

  // A setup file is read before any module is looked for.
  if (options.verb == orvexctl::Verb::SetupShow) {
    const orvexctl::Outcome shown = orvexctl::showSetup(options);
    write(stdout, shown.out);
    write(stderr, shown.err);
    return shown.exitCode;
  }
  if (!options.setupFile.empty()) {
    orvexctl::Outcome refusal;
    if (!orvexctl::programOfSetup(&options, &refusal)) {
      write(stdout, refusal.out);
      write(stderr, refusal.err);
      return refusal.exitCode;
    }
  }

  // The same choice of VISA library as the panel's. Without a library there
  // is nothing to do: the one line says why.
  orvexvisa::VisaChoice choice =
      orvexvisa::chooseVisaLibrary(options.visa ? options.visa->c_str() : nullptr);
  orvexvisa::useVisaChoice(choice);
  if (choice.verdict != orvexvisa::VisaVerdict::Usable) {
    write(stderr, "orvexctl: " + orvexctl::utf8ToTerminal(choice.problem) + "\n");
    if (options.json)
      write(stdout, nlohmann::json{{"error", {{"kind", "visa"}, {"message", choice.problem}}},
                                   {"schema", 1}}
                            .dump() +
                        "\n");
    return orvexctl::visaFailureStatus(choice);
  }
  orvexctl::noteVisaChoice(choice);
  if (choice.simulator && !options.json)
    write(stderr, orvexctl::utf8ToTerminal(orvexctl::simulatorNotice(choice.path)));

  // The commands go to the journal the panel keeps too, unless told otherwise.
  // A journal that cannot be written is said, but fails no command.
  // [journal] enabled=false in the panel's settings file turns it off too.
  if (options.journal && journalOnInSettings()) tlorvex_journal_open(nullptr);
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
