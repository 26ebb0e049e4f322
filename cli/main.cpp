// orvexctl: the ORVEX-2 from scripts, on the driver alone. Exit status 0 done,
// 1 the driver or VISA failed (or the output could not be written), 2 a usage
// error.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cli/ctl_commands.h"
#include "cli/ctl_options.h"
#include "cli/ctl_setup.h"
#include "cli/terminal_text.h"
#include "cli/user_locale.h"
#include "cli/visa_report.h"
#include "driver/tlorvex_journal.h"
#include "settings/settings_file.h"
#include "settings/standard_descriptors.h"
#include "visa/visa_choice.h"

namespace {

bool jsonWanted = false;  // --json: even a usage error is a JSON object
int outputError = 0;      // the first failure to write standard output

// Standard output, flushed at once so a pipeline sees each line as it comes
// and a full disk or a closed pipe is seen here, not lost at exit.
bool writeOut(const std::string& text) {
  if (outputError != 0) return false;
  if (text.empty()) return true;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    outputError = errno != 0 ? errno : EIO;
    std::clearerr(stdout);
    return false;
  }
  return true;
}

void writeErr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// The exit status, a failure to write the output said and counted: the
// command's own work may be done, but the script did not get its answer.
int finish(int exitCode) {
  if (outputError == 0 && std::fflush(stdout) != 0) outputError = errno != 0 ? errno : EIO;
  if (outputError == 0) return exitCode;
  writeErr("orvexctl: cannot write the output: " + orvexctl::printableText(
                                                       std::strerror(outputError)) + "\n");
  return exitCode == orvexctl::kExitSuccess ? orvexctl::kExitFailure : exitCode;
}

int usageError(const std::string& message) {
  // The message may quote the operator's arguments, in the terminal's encoding.
  const std::string utf8 =
      orvexctl::convertText(message, orvexctl::terminalCodeset().c_str(), "UTF-8");
  if (jsonWanted)
    writeOut(orvexctl::jsonOutputLine({{"error", {{"kind", "usage"}, {"message", utf8}}}}));
  writeErr("orvexctl: " + orvexctl::terminalText(utf8) + "\n" + orvexctl::usageText());
  return finish(orvexctl::kExitUsage);
}

// SIGINT and SIGTERM end a watch: held back from the start, so one that comes
// while the module is being opened or read waits for the next pause.
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Waits `ms` milliseconds; false as soon as a stop signal arrives, or when
// nobody reads the output any more (the far end of its pipe closed): that is
// the output's failure, and a watch nobody reads must not go on for ever.
bool pauseUnlessStopped(int ms) {
  static const int signals = [] {
    const sigset_t set = stopSignals();
    return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  }();
  const sigset_t set = stopSignals();
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long deadline = now.tv_sec * 1000LL + now.tv_nsec / 1000000 + ms;
  for (;;) {
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long left = deadline - (now.tv_sec * 1000LL + now.tv_nsec / 1000000);
    if (left <= 0) return true;
    if (signals < 0) {  // no signalfd: the signals alone
      const timespec wait{static_cast<time_t>(left / 1000),
                          static_cast<long>(left % 1000) * 1000000};
      if (sigtimedwait(&set, nullptr, &wait) > 0) return false;
      if (errno == EAGAIN) return true;
      continue;
    }
    // No events asked of stdout: only its error or hang-up is reported.
    pollfd fds[2] = {{STDOUT_FILENO, 0, 0}, {signals, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left)) < 0) continue;
    if (fds[1].revents & POLLIN) return false;
    if (fds[0].revents & (POLLERR | POLLHUP)) {
      if (outputError == 0) outputError = EPIPE;
      return false;
    }
  }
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
    writeErr("orvexctl: settings file ignored: " + orvexctl::terminalText(problem) + "\n");
    return true;
  }
  return orvexsettings::journalEnabled(settings);
}

}  // namespace

int main(int argc, char** argv) {
  orvexsettings::keepStandardDescriptorsOpen();
  // Only what the output needs from the user's locale, and only when it
  // changes what is shown: the language of the system's error texts now, the
  // terminal's encoding at the first text that is not plain ASCII. Numbers,
  // times and everything else stay in the C locale.
  orvexctl::takeUserLocale();
  // A closed pipe is a failed write to report, not a death by SIGPIPE with
  // the module's session left open.
  signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string> args(argv + 1, argv + argc);
  jsonWanted = orvexctl::asksForJson(args);
  orvexctl::CtlOptions options;
  std::string error;
  if (!orvexctl::parseCommandLine(args, &options, &error)) return usageError(error);
  if (options.verb == orvexctl::Verb::Help) {
    writeOut(orvexctl::helpText());
    return finish(orvexctl::kExitSuccess);
  }
  if (options.verb == orvexctl::Verb::Version) {
    writeOut(options.json ? orvexctl::jsonOutputLine({{"version", ORVEXCTL_VERSION}})
                          : "orvexctl " ORVEXCTL_VERSION "\n");
    return finish(orvexctl::kExitSuccess);
  }
  if (options.watch) {
    const sigset_t stop = stopSignals();
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before any thread exists
  }

  // A setup file is read before any module is looked for.
  if (options.verb == orvexctl::Verb::SetupShow) {
    const orvexctl::Outcome shown = orvexctl::showSetup(options);
    writeOut(shown.out);
    writeErr(shown.err);
    return finish(shown.exitCode);
  }
  if (!options.setupFile.empty()) {
    orvexctl::Outcome refusal;
    if (!orvexctl::programOfSetup(&options, &refusal)) {
      writeOut(refusal.out);
      writeErr(refusal.err);
      return finish(refusal.exitCode);
    }
  }

  // The same choice of VISA library as the panel's. Without a library there
  // is nothing to do: the one line says why.
  orvexvisa::VisaChoice choice =
      orvexvisa::chooseVisaLibrary(options.visa ? options.visa->c_str() : nullptr);
  orvexvisa::useVisaChoice(choice);
  if (choice.verdict != orvexvisa::VisaVerdict::Usable) {
    writeErr("orvexctl: " + orvexctl::terminalText(choice.problem) + "\n");
    if (options.json)
      writeOut(orvexctl::jsonOutputLine({{"error", {{"kind", "visa"}, {"message", choice.problem}}}}));
    return finish(orvexctl::visaFailureStatus(choice));
  }
  orvexctl::noteVisaChoice(choice);
  if (choice.simulator && !options.json)
    writeErr(orvexctl::utf8ToTerminal(orvexctl::simulatorNotice(choice.path)));

  // The commands go to the journal the panel keeps too, unless told otherwise.
  // A journal that cannot be written is said, but fails no command.
  // [journal] enabled=false in the panel's settings file turns it off too.
  if (options.journal && journalOnInSettings()) tlorvex_journal_open(nullptr);
  orvexctl::Outcome outcome;
  if (options.watch)
    outcome = orvexctl::watchState(options, {writeOut, writeErr, pauseUnlessStopped});
  else
    outcome = orvexctl::runCommand(options);
  char why[256] = {};
  const bool journalFailing = tlorvex_journal_status(why, sizeof why) == TLORVEX_JOURNAL_FAILING;
  tlorvex_journal_close();
  writeOut(outcome.out);
  writeErr(outcome.err);
  if (journalFailing)
    writeErr("orvexctl: the command journal is not written: " + orvexctl::terminalText(why) + "\n");
  return finish(outcome.exitCode);
}
