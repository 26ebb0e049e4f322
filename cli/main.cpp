// orvexctl: the ORVEX-2 from scripts, on the driver alone. Exit status 0 done,
// 1 the driver or VISA failed, 2 a usage error.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/ctl_commands.h"
#include "cli/ctl_options.h"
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
  // The terminal's encoding for the texts; numbers stay in the C locale.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");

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
  orvexvisa::useVisaChoice(choice);

  const orvexctl::Outcome outcome = orvexctl::runCommand(options);
  write(stdout, outcome.out);
  write(stderr, outcome.err);
  return outcome.exitCode;
}
