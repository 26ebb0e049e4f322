// How a process reads the shared system from the copy it keeps, and when it
// goes back to the file: another process's write is seen at the very next
// read, a file cut short under a reader is refused and never fatal, and a
// file removed or replaced is noticed within the look's bound, on a clock the
// test moves. "Another process" is a child of a fork with a system of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim/shared_system.h"
#include "tests/sim/sim_test_support.h"
#include "tests/support/shared_system_folder.h"

namespace fs = std::filesystem;
using visasim::SharedSystem;

namespace {

uint64_t testNow = 1000000;
uint64_t testClock() {
  return testNow;
}

// The built-in system, shared, with its ORVEX-2 at hand.
struct Attached {
  visasim::VxiSystem system = visasim::defaultSystem();
  std::unique_ptr<SharedSystem> shared;
  std::string error;
  size_t index = 0;  // of the ORVEX-2 among every device
  visasim::Interface* intf = nullptr;
  visasim::Device* orvex = nullptr;

  Attached() {
    size_t i = 0;
    for (visasim::Interface& f : system.interfaces)
      for (visasim::Device& d : f.devices) {
        if (d.orvex && orvex == nullptr) {
          index = i;
          intf = &f;
          orvex = &d;
        }
        ++i;
      }
    shared = SharedSystem::attach(system, "", &error, testClock);
  }
  bool ok() const { return shared != nullptr && orvex != nullptr; }

  // One read hold: its status, whether it took the lock, and *why.
  struct Read {
    ViStatus status;
    bool locked;
    std::string why;
  };
  Read read() {
    Read r{};
    r.status = shared->lock(&r.why, SharedSystem::Hold::Read);
    r.locked = shared->locked();
    if (r.status == VI_SUCCESS) {
      r.status = shared->readDevice(index, *intf, *orvex, testNow, &r.why);
      shared->unlock();
    }
    return r;
  }
  bool on(int channel) { return orvex->orvex->state().channels[channel - 1].manualOn != 0; }
  // Switches `channel` as a command does, under the lock.
  bool switchChannel(int channel, bool on) {
    std::string why;
    if (shared->lock(&why, SharedSystem::Hold::Write) != VI_SUCCESS) return false;
    bool ok = shared->readDevice(index, *intf, *orvex, testNow, &why) == VI_SUCCESS;
    if (ok) {
      orvex->orvex->state().channels[channel - 1].manualOn = on ? 1 : 0;
      shared->writeDevice(index, *orvex);
    }
    shared->unlock();
    return ok;
  }
};

class SegmentAccess : public ::testing::Test {
 protected:
  fs::path segment() const {
    for (const auto& e : fs::directory_iterator(folder_.segments())) return e.path();
    return {};
  }
  testsupport::SharedSystemFolder folder_;
};

TEST_F(SegmentAccess, AWriteByAnotherProcessIsSeenAtTheVeryNextRead) {
  ASSERT_TRUE(folder_.made());
  Attached reader;
  ASSERT_TRUE(reader.ok()) << reader.error;
  // Read once under the lock, the copy serves the reads after it.
  ASSERT_EQ(reader.read().status, VI_SUCCESS);
  Attached::Read r = reader.read();
  ASSERT_EQ(r.status, VI_SUCCESS) << r.why;
  EXPECT_FALSE(r.locked) << "a read with nothing changed took the lock";
  for (int channel = 1; channel <= 3; ++channel) {
    SCOPED_TRACE("channel " + std::to_string(channel));
    const ChildRun writer = inChild([channel] {
      Attached other;
      return other.ok() && other.switchChannel(channel, true) ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(writer.status) && WEXITSTATUS(writer.status) == 0) << writer.err;
    r = reader.read();
    ASSERT_EQ(r.status, VI_SUCCESS) << r.why;
    EXPECT_TRUE(reader.on(channel)) << "the other process's write was not seen";
    r = reader.read();
    EXPECT_FALSE(r.locked);
    EXPECT_TRUE(reader.on(channel));
  }
  // This process's own write raises the count too, and its copy follows it.
  ASSERT_TRUE(reader.switchChannel(1, false));
  r = reader.read();
  EXPECT_FALSE(r.locked);
  EXPECT_FALSE(reader.on(1));
  const ChildRun other = inChild([] {
    Attached fresh;
    return fresh.ok() && fresh.read().status == VI_SUCCESS && !fresh.on(1) && fresh.on(2) ? 0 : 1;
  });
  EXPECT_TRUE(WIFEXITED(other.status) && WEXITSTATUS(other.status) == 0) << other.err;
}

TEST_F(SegmentAccess, ASegmentCutShortUnderAReaderIsRefusedAndNeverFatal) {
  ASSERT_TRUE(folder_.made());
  struct Case {
    const char* what;
    off_t size;  // cut to; -1: by one byte
    bool atOnce;  // seen by the next read, else within the look
  };
  const Case cases[] = {
      {"to nothing (the view faults)", 0, true},
      {"to part of the header (the count reads zero)", 16, true},
      {"by one byte (the count still there)", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_.segments());
    Attached reader;
    ASSERT_TRUE(reader.ok()) << reader.error;
    ASSERT_EQ(reader.read().status, VI_SUCCESS);
    const fs::path file = segment();
    const off_t size = c.size >= 0 ? c.size : static_cast<off_t>(fs::file_size(file)) - 1;
    const ChildRun cut = inChild([&] { return truncate(file.c_str(), size) == 0 ? 0 : 1; });
    ASSERT_TRUE(WIFEXITED(cut.status) && WEXITSTATUS(cut.status) == 0);
    if (!c.atOnce) testNow += SharedSystem::kLookEveryMs;
    for (int again = 0; again < 2; ++again) {
      const Attached::Read r = reader.read();
      EXPECT_EQ(r.status, VI_ERROR_SYSTEM_ERROR);
      EXPECT_NE(r.why.find(": refused: " + std::to_string(size) + " bytes where this simulator"),
                std::string::npos)
          << r.why;
    }
  }
}

TEST_F(SegmentAccess, ARemovedOrReplacedSegmentIsNoticedWithinTheLook) {
  ASSERT_TRUE(folder_.made());
  struct Case {
    const char* what;
    void (*change)(const fs::path& segment);
    ViStatus answer;
    const char* said;  // in *why, or on stderr
  };
  const Case cases[] = {
      {"removed with its folder", [](const fs::path& s) { fs::remove_all(s.parent_path()); },
       VI_SUCCESS, "was removed or replaced; this process now uses the one in its place"},
      {"replaced by a file of its size that is not a system",
       replaceByAForeignFileOfItsSize,
       VI_ERROR_SYSTEM_ERROR, "refused: the header's magic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_.segments());
    Attached reader;
    ASSERT_TRUE(reader.ok()) << reader.error;
    ASSERT_TRUE(reader.switchChannel(5, true));
    c.change(segment());
    testNow += SharedSystem::kLookEveryMs;
    ::testing::internal::CaptureStderr();
    const Attached::Read r = reader.read();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.status, c.answer) << r.why;
    EXPECT_NE((r.why + said).find(c.said), std::string::npos) << r.why << said;
    if (c.answer == VI_SUCCESS) {
      EXPECT_FALSE(reader.on(5)) << "not the new system, at power-up";
    }
  }
}

// A handler of SIGBUS put in the guard's place would be given the faults of
// the view: from the next look on, every read is locked, and a cut is a
// refusal still. (In a process of its own: the handler is the process's.)
TEST_F(SegmentAccess, AnotherHandlerOfSigbusTurnsEveryReadToALockedOne) {
  ASSERT_TRUE(folder_.made());
  const ChildRun run = inChild([this] {
    Attached reader;
    if (!reader.ok() || reader.read().status != VI_SUCCESS || reader.read().locked) return 10;
    signal(SIGBUS, SIG_DFL);
    testNow += SharedSystem::kLookEveryMs;
    if (!reader.read().locked || !reader.read().locked) return 11;
    if (truncate(segment().c_str(), 0) != 0) return 12;
    const Attached::Read r = reader.read();
    return r.status == VI_ERROR_SYSTEM_ERROR && r.why.find("refused: 0 bytes") != std::string::npos
               ? 0
               : 13;
  });
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << run.err;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
}

}  // namespace
