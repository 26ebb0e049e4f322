// Start-up of the program on this platform: the options are read first (help
// and version need no display), the VISA library is chosen, the run-time is
// initialised once before WinMain, and WinMain's result becomes the exit code.

#include <csignal>
#include <cstdio>

#include "app/operator_aids.h"
#include "app/orvex.h"
#include "app/start_options.h"
#include "app/visa_start.h"
#include "settings/standard_descriptors.h"
#include "ui/runtime/panel_runtime.h"

// There is no instance handle here; this object's address stands for it.
static int instanceHandle;

// The window show state WinMain receives: shown in its normal size.
constexpr int kShowNormal = 1;

int main(int argc, char** argv) {
  orvexsettings::keepStandardDescriptorsOpen();
  StartOptions options = readStartOptions(argc, argv);
  switch (options.action) {
    case StartOptions::Action::Help:
      std::fputs(startHelpText().c_str(), stdout);
      return 0;
    case StartOptions::Action::Version:
      std::fputs(startVersionText().c_str(), stdout);
      return 0;
    case StartOptions::Action::UsageError:
      std::fprintf(stderr, "orvex: %s\n", options.error.c_str());
      return kUsageErrorStatus;
    case StartOptions::Action::Run:
      break;
  }
  startVisa(options.visa);

  void* instance = &instanceHandle;
  if (InitCVIRTEEx(instance, argv, nullptr) == 0) return -1;
  orvexaids::installOperatorAids();
  SetForcedCloseCallback(ForcedClose);

  // The command line without the program name and the options read here.
  const int result = WinMain(instance, nullptr, options.commandLine.data(), kShowNormal);
  CloseCVIRTE();
  // Ended by a signal: the session is closed; end by that signal, as asked.
  if (const int signal = TerminationSignal()) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  return result;
}
