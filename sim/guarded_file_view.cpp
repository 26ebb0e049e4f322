// The guard is one SIGBUS handler for the process (SA_SIGINFO | SA_NODEFER:
// the jump back leaves the signal unblocked without a call to restore the
// mask). A fault is ours when the kernel raised it (si_code > 0) at an address
// inside a registered view and the thread that took it is inside a load; the
// handler then jumps to that load's recovery point, saved with sigsetjmp
// without the signal mask, so a load makes no system call. The registry of
// views is a fixed table of address ranges read with atomic loads: the
// handler looks at it before it touches the thread's own recovery point,
// which a thread that never loaded has not set up.
#include "guarded_file_view.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace visasim {

namespace {

constexpr int kViews = 32;
std::atomic<uintptr_t> viewBegin[kViews];
std::atomic<uintptr_t> viewEnd[kViews];
std::mutex viewsChanging;  // views are added and taken away one at a time

struct sigaction previousAction;  // set once, before the guard is in place
bool guardInstalled = false;

struct Recovery {
  sigjmp_buf at;
  volatile sig_atomic_t armed;
};
thread_local Recovery recovery;

bool insideAView(uintptr_t address) {
  for (int i = 0; i < kViews; ++i) {
    const uintptr_t begin = viewBegin[i].load(std::memory_order_acquire);
    if (begin != 0 && address >= begin && address < viewEnd[i].load(std::memory_order_acquire))
      return true;
  }
  return false;
}

void handOn(int signal, siginfo_t* info, void* context) {
  if ((previousAction.sa_flags & SA_SIGINFO) != 0) {
    previousAction.sa_sigaction(signal, info, context);
    return;
  }
  if (previousAction.sa_handler == SIG_IGN) {
    // A fault cannot be ignored: the action restored, it comes again and ends
    // the process as the kernel ends it; a signal sent is ignored, as asked.
    if (info != nullptr && info->si_code > 0) sigaction(signal, &previousAction, nullptr);
    return;
  }
  if (previousAction.sa_handler == SIG_DFL) {
    // The default action, as if the guard had never been there: a fault comes
    // again on return, a signal sent is sent again.
    sigaction(signal, &previousAction, nullptr);
    if (info == nullptr || info->si_code <= 0) raise(signal);
    return;
  }
  previousAction.sa_handler(signal);
}

void onSigbus(int signal, siginfo_t* info, void* context) {
  if (info != nullptr && info->si_code > 0 &&
      insideAView(reinterpret_cast<uintptr_t>(info->si_addr)) && recovery.armed != 0) {
    recovery.armed = 0;
    siglongjmp(recovery.at, 1);
  }
  handOn(signal, info, context);
}

bool installGuard() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action{};
    action.sa_sigaction = onSigbus;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    // The previous action is read first and kept before ours replaces it, so
    // the handler never hands on to an action not yet known.
    if (sigaction(SIGBUS, nullptr, &previousAction) != 0) return;
    guardInstalled = sigaction(SIGBUS, &action, nullptr) == 0;
  });
  return guardInstalled;
}

// A library unloaded leaves no handler behind in code that is gone: the
// action there was before is put back, if the guard is still in its place.
struct GuardRemoval {
  ~GuardRemoval() {
    if (GuardedFileView::guardInPlace()) sigaction(SIGBUS, &previousAction, nullptr);
  }
} guardRemoval;

}  // namespace

bool GuardedFileView::guardInPlace() {
  struct sigaction now{};
  return guardInstalled && sigaction(SIGBUS, nullptr, &now) == 0 &&
         (now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == onSigbus;
}

bool GuardedFileView::map(int fd, std::string* why) {
  unmap();
  if (!installGuard()) {
    *why = std::string("cannot install the handler of SIGBUS: ") + std::strerror(errno);
    return false;
  }
  const long page = sysconf(_SC_PAGESIZE);
  const size_t size = page > 0 ? static_cast<size_t>(page) : 4096;
  void* base = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    *why = std::string("cannot map the file: ") + std::strerror(errno);
    return false;
  }
  const auto begin = reinterpret_cast<uintptr_t>(base);
  std::lock_guard<std::mutex> g(viewsChanging);
  for (int i = 0; i < kViews; ++i) {
    if (viewBegin[i].load(std::memory_order_relaxed) != 0) continue;
    // The end first: a slot is looked at only once its beginning is set.
    viewEnd[i].store(begin + size, std::memory_order_release);
    viewBegin[i].store(begin, std::memory_order_release);
    base_ = static_cast<const unsigned char*>(base);
    size_ = size;
    slot_ = i;
    return true;
  }
  munmap(base, size);
  *why = "too many guarded views in this process";
  return false;
}

void GuardedFileView::unmap() {
  if (base_ == nullptr) return;
  {
    std::lock_guard<std::mutex> g(viewsChanging);
    viewBegin[slot_].store(0, std::memory_order_release);
  }
  munmap(const_cast<unsigned char*>(base_), size_);
  base_ = nullptr;
  size_ = 0;
  slot_ = -1;
}

bool GuardedFileView::load(size_t at, uint64_t* value) const {
  if (base_ == nullptr || at % 8 != 0 || at + 8 > size_) return false;
  const auto* word = reinterpret_cast<const uint64_t*>(base_ + at);
  Recovery& r = recovery;
  if (sigsetjmp(r.at, 0) != 0) return false;  // back from a fault: the file is shorter
  r.armed = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const uint64_t v = __atomic_load_n(word, __ATOMIC_ACQUIRE);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  r.armed = 0;
  *value = v;
  return true;
}

}  // namespace visasim
