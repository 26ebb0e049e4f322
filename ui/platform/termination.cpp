/*
 * Carries a termination signal from the handler to the event loop through a pipe. The handler can
 * reach only the globals here, so the pipe and the saved dispositions belong to the process and
 * serve a single watcher. The watcher's notifier reads the byte once listening is on, puts the old
 * dispositions back and then calls the callback.
 */
#include "ui/platform/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace orvexui {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int gPipe[2] = {-1, -1};
std::atomic<int> gSignalsSeen{0};  // lock-free, so a handler may touch it
struct sigaction gPrevious[sizeof kSignals / sizeof kSignals[0]];

void onSignal(int signal) {
  if (gSignalsSeen.fetch_add(1) > 0) {
    // The first is still waiting (start-up not done, or the close stuck).
    ::signal(signal, SIG_DFL);
    // The signal is blocked while its own handler runs, so the raised one takes effect, with the
    // default action, when the handler returns.
    raise(signal);
    return;
  }
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // Non-blocking: a full pipe already holds a signal to act on.
  [[maybe_unused]] const ssize_t written = write(gPipe[1], &number, 1);
  // The interrupted code may be about to read errno, which write can change.
  errno = saved;
}

}  // namespace

TerminationWatcher::TerminationWatcher(std::function<void(int)> onSignalCallback)
    : onSignal_(std::move(onSignalCallback)) {
  // A second watcher stays without a notifier, which makes its listen() do nothing and keeps its
  // destructor away from the first one's pipe.
  if (gPipe[0] >= 0) return;  // one watcher per process
  if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    gPipe[0] = gPipe[1] = -1;
    return;
  }
  gSignalsSeen = 0;
  notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
  notifier_->setEnabled(false);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readSignal(); });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    sigaction(kSignals[i], &action, &gPrevious[i]);
  installed_ = true;
}

TerminationWatcher::~TerminationWatcher() {
  if (!notifier_) return;
  // Handlers go first, so that no signal can write to a closed descriptor; the notifier goes
  // before the descriptor it watches.
  restoreDispositions();
  notifier_.reset();
  close(gPipe[0]);
  close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

void TerminationWatcher::listen(bool on) {
  if (notifier_ && installed_) notifier_->setEnabled(on);
}

void TerminationWatcher::restoreDispositions() {
  if (!installed_) return;
  // Both readSignal and the destructor come here, and the flag makes the second call harmless.
  // Once it is cleared, listen() can no longer enable the notifier.
  installed_ = false;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    sigaction(kSignals[i], &gPrevious[i], nullptr);
}

void TerminationWatcher::readSignal() {
  unsigned char number = 0;
  if (read(gPipe[0], &number, 1) != 1) return;
  notifier_->setEnabled(false);
  restoreDispositions();
  if (onSignal_) onSignal_(number);
}

}  // namespace orvexui
