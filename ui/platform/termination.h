// SIGTERM, SIGINT and SIGHUP, turned into a call on the run-time's thread.
// The handler only writes the signal's number into a pipe; the event loop
// reads it and the run-time does the work there.
#ifndef ORVEX_UI_TERMINATION_H
#define ORVEX_UI_TERMINATION_H

#include <functional>
#include <memory>

class QSocketNotifier;

namespace orvexui {

class TerminationWatcher {
 public:
  // Installs the handlers; `onSignal` runs once, from the event loop, for
  // the first signal, and only while listening: a signal that comes before
  // waits. The dispositions there were before (the default action, as a
  // rule) are put back before it runs; a second signal while the first still
  // waits ends the process at once.
  explicit TerminationWatcher(std::function<void(int signal)> onSignal);
  ~TerminationWatcher();  // the dispositions there were before
  TerminationWatcher(const TerminationWatcher&) = delete;
  TerminationWatcher& operator=(const TerminationWatcher&) = delete;

  // On while the run-time's event loop runs.
  void listen(bool on);

 private:
  void readSignal();
  void restoreDispositions();

  std::function<void(int)> onSignal_;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool installed_ = false;
};

}  // namespace orvexui

#endif
