// The guarded view of a file that others may cut short. Each case runs in a
// process of its own: the guard is installed once per process, after whatever
// handler of SIGBUS the process had, and a case may end its process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "sim/guarded_file_view.h"
#include "tests/sim/sim_test_support.h"
#include "tests/support/scratch_dir.h"

namespace {

using visasim::GuardedFileView;

// A file of one page whose first word is `word`; -1 when it cannot be made.
int pageFile(const testsupport::ScratchDir& dir, const char* name, uint64_t word) {
  const int fd = open(dir.file(name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (ftruncate(fd, 4096) != 0 || pwrite(fd, &word, sizeof word, 0) != sizeof word) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(GuardedFileView, AWordPastTheEndOfACutFileIsGoneAndTheProcessGoesOn) {
  testsupport::ScratchDir dir;
  ASSERT_TRUE(dir.made());
  const ChildRun run = inChild([&] {
    const int fd = pageFile(dir, "segment", 0x1234);
    GuardedFileView view;
    std::string why;
    uint64_t word = 0;
    if (fd < 0 || !view.map(fd, &why)) return 10;
    if (!view.load(0, &word) || word != 0x1234) return 11;
    // Cut to nothing by another process, then read again and again: each
    // fault comes back, none is left blocked for the next.
    const ChildRun cut = inChild([fd] { return ftruncate(fd, 0) == 0 ? 0 : 1; });
    if (!WIFEXITED(cut.status) || WEXITSTATUS(cut.status) != 0) return 12;
    for (int i = 0; i < 3; ++i)
      if (view.load(0, &word)) return 13;
    // Grown again, the file has the word again (zero now), without a new view.
    if (ftruncate(fd, 4096) != 0 || !view.load(0, &word) || word != 0) return 14;
    // Out of the view, or not a whole aligned word: never a read.
    if (view.load(4096, &word) || view.load(3, &word)) return 15;
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << run.err;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
}

// A SIGBUS not raised in a view is the process's own business: it reaches the
// handler the process had before the guard, or ends the process as it would
// have, whether the kernel raised it (a fault) or someone sent it.
void exit42(int, siginfo_t*, void*) {
  _exit(42);
}

TEST(GuardedFileView, AnyOtherSigbusGoesWhereItWentBefore) {
  testsupport::ScratchDir dir;
  ASSERT_TRUE(dir.made());
  enum class Before { OwnHandler, DefaultAction };
  enum class Raised { FaultElsewhere, Sent };
  struct Case {
    const char* what;
    Before before;
    Raised raised;
  };
  const Case cases[] = {
      {"a fault elsewhere, to the handler there was", Before::OwnHandler, Raised::FaultElsewhere},
      {"a signal sent, to the handler there was", Before::OwnHandler, Raised::Sent},
      {"a fault elsewhere, the default action", Before::DefaultAction, Raised::FaultElsewhere},
      {"a signal sent, the default action", Before::DefaultAction, Raised::Sent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildRun run = inChild([&] {
      if (c.before == Before::OwnHandler) {
        struct sigaction own{};
        own.sa_sigaction = exit42;
        own.sa_flags = SA_SIGINFO;
        if (sigaction(SIGBUS, &own, nullptr) != 0) return 10;
      }
      const int fd = pageFile(dir, "segment", 1);
      const int other = pageFile(dir, "other", 1);
      GuardedFileView view;
      std::string why;
      uint64_t word = 0;
      if (fd < 0 || other < 0 || !view.map(fd, &why) || !view.load(0, &word)) return 11;
      if (c.raised == Raised::Sent) {
        kill(getpid(), SIGBUS);
      } else {
        void* elsewhere = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, other, 0);
        if (elsewhere == MAP_FAILED || ftruncate(other, 0) != 0) return 12;
        word = *static_cast<volatile const uint64_t*>(elsewhere);
      }
      return 0;  // the signal went nowhere
    });
    if (c.before == Before::OwnHandler) {
      ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << run.err;
      EXPECT_EQ(WEXITSTATUS(run.status), 42) << run.err;
    } else {
      // SIGBUS, or the abort of a sanitizer's own handler that was there before.
      ASSERT_TRUE(WIFSIGNALED(run.status)) << "exited " << WEXITSTATUS(run.status) << run.err;
      EXPECT_NE(WTERMSIG(run.status), SIGALRM) << "it hung";
    }
  }
}

TEST(GuardedFileView, AHandlerPutInTheGuardsPlaceIsSeen) {
  testsupport::ScratchDir dir;
  ASSERT_TRUE(dir.made());
  const ChildRun run = inChild([&] {
    const int fd = pageFile(dir, "segment", 1);
    GuardedFileView view;
    std::string why;
    if (fd < 0 || !view.map(fd, &why)) return 10;
    if (!GuardedFileView::guardInPlace()) return 11;
    signal(SIGBUS, SIG_DFL);
    return GuardedFileView::guardInPlace() ? 12 : 0;
  });
  ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
}

}  // namespace
