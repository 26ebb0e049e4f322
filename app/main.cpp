// Start-up of the program on this platform: the run-time is initialised once
// before WinMain, and WinMain's result becomes the exit code.
#include <csignal>
#include <string>

#include "app/orvex.h"
#include "ui/panel_runtime.h"

// There is no instance handle here; this object's address stands for it.
static int instanceHandle;

// The window show state WinMain receives: shown in its normal size.
constexpr int kShowNormal = 1;

int main(int argc, char** argv) {
  void* instance = &instanceHandle;
  if (InitCVIRTEEx(instance, argv, nullptr) == 0) return -1;
  SetForcedCloseCallback(ForcedClose);

  // The command line without the program name.
  std::string commandLine;
  for (int i = 1; i < argc; i++) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }

  const int result = WinMain(instance, nullptr, commandLine.data(), kShowNormal);
  CloseCVIRTE();
  // Ended by a signal: the session is closed; end by that signal, as asked.
  if (const int signal = TerminationSignal()) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  return result;
}
