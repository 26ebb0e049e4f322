// One simulated system for every process that loads the same description:
// this process drives the built library, a peer process (sim_peer) the same
// system from outside. Each test has its own runtime folder, so the segments
// it makes are its own and are removed with the folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/protocol.h"
#include "sim/sim_control.h"
#include "tests/support/child_process.h"
#include "tests/support/one_orvex_system.h"
#include "tests/support/shared_system_folder.h"
#include "visa/visa.h"

namespace fs = std::filesystem;
using namespace orvex;

namespace {

constexpr char kOrvex[] = "VXI0::24::INSTR";

// The register writes of a manual command: channel `ch` to `level`.
std::vector<std::string> manual(int ch, int level) {
  return {"w:" + std::to_string(REG_CHANNEL) + "=" + std::to_string(ch),
          "w:" + std::to_string(REG_LEVEL) + "=" + std::to_string(level),
          "w:" + std::to_string(REG_COMMAND) + "=" + std::to_string(CMD_MANUAL)};
}
const std::string kReadOutputs = "r:" + std::to_string(REG_OUTPUT_LOW);

class SimShared : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.made());
    scratch_ = folder_.path();
    runtime_ = folder_.runtime();
    describe(oneOrvexSystem());
    visasim_clock_manual(0);
    visasim_reset_system();
  }
  void TearDown() override {
    if (rm_ != VI_NULL) viClose(rm_);
    visasim_reset_system();
    unsetenv("ORVEX_SIM_SYSTEM");
  }

  void describe(const std::string& yaml) {
    const fs::path file = scratch_ / "system.yaml";
    std::ofstream(file) << yaml;
    setenv("ORVEX_SIM_SYSTEM", file.c_str(), 1);
  }

  // This process's session on the ORVEX-2 (opened once per test).
  ViSession orvex() {
    if (session_ == VI_NULL) {
      EXPECT_EQ(viOpenDefaultRM(&rm_), VI_SUCCESS);
      EXPECT_EQ(viOpen(rm_, kOrvex, VI_NO_LOCK, 0, &session_), VI_SUCCESS);
    }
    return session_;
  }
  void write(uint16_t reg, uint16_t value) {
    EXPECT_EQ(viOut16(orvex(), VI_A16_SPACE, reg, value), VI_SUCCESS) << "register " << reg;
  }
  ViStatus read(uint16_t reg, ViUInt16* value) {
    return viIn16(orvex(), VI_A16_SPACE, reg, value);
  }
  unsigned outputs() {
    ViUInt16 v = 0xFFFF;
    EXPECT_EQ(read(REG_OUTPUT_LOW, &v), VI_SUCCESS);
    return v;
  }
  void switchHere(int ch, int level) {
    write(REG_CHANNEL, static_cast<uint16_t>(ch));
    write(REG_LEVEL, static_cast<uint16_t>(level));
    write(REG_COMMAND, CMD_MANUAL);
  }
  // Drops this process's hold on the system (its state stays for the others).
  void leave() {
    if (rm_ != VI_NULL) viClose(rm_);
    rm_ = session_ = VI_NULL;
    visasim_reset_system();
  }

  ChildResult peer(std::vector<std::string> ops) {
    ops.insert(ops.begin(), {SIM_PEER, kOrvex});
    return runChild(ops);
  }
  // Channels 1..16 on as the peer reads them; fails the test on any trouble.
  unsigned peerOutputs() {
    ChildResult r = peer({kReadOutputs});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return static_cast<unsigned>(std::strtoul(r.out.c_str(), nullptr, 10));
  }
  std::vector<fs::path> segments() {
    std::vector<fs::path> found;
    const fs::path folder = runtime_ / "orvex-sim";
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder)) found.push_back(e.path());
    return found;
  }

  testsupport::SharedSystemFolder folder_;
  fs::path scratch_, runtime_;
  ViSession rm_ = VI_NULL, session_ = VI_NULL;
};

constexpr unsigned bit(int ch) {
  return 1u << (ch - 1);
}

TEST_F(SimShared, TwoProcessesDriveAndReadOneModule) {
  switchHere(3, 1);
  EXPECT_EQ(peerOutputs(), bit(3));

  ChildResult r = peer(manual(7, 1));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(outputs(), bit(3) | bit(7));

  // A timed command counts in the monotonic clock every process reads.
  write(REG_CHANNEL, 5);
  write(REG_TIME_HIGH, 0x00FF);  // about 4.6 hours
  write(REG_TIME_LOW, 0);
  write(REG_COMMAND, CMD_TIMED);
  EXPECT_EQ(peerOutputs(), bit(3) | bit(5) | bit(7));

  // The system outlives the processes that used it, as a powered mainframe does.
  leave();
  EXPECT_EQ(peerOutputs(), bit(3) | bit(5) | bit(7));
  EXPECT_EQ(outputs(), bit(3) | bit(5) | bit(7));

  // Folder and segment are this user's alone.
  struct stat st{};
  ASSERT_EQ(stat((runtime_ / "orvex-sim").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(segments().size(), 1u);
  ASSERT_EQ(stat(segments()[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SimShared, InjectedFaultsAreConsumedOnceForAllProcesses) {
  // Only the second read of the outputs fails, whichever process makes it.
  describe(oneOrvexSystem(
      "            faults:\n"
      "              - {on: register, offset: 0x1A, access: read, from: 2, times: 1}\n"));
  ViUInt16 v = 0;
  EXPECT_EQ(read(REG_OUTPUT_LOW, &v), VI_SUCCESS);
  ChildResult r = peer({kReadOutputs});
  EXPECT_EQ(r.exitCode, 3) << r.out;
  EXPECT_EQ(r.out, "error 0xBFFF0015\n");
  EXPECT_EQ(read(REG_OUTPUT_LOW, &v), VI_SUCCESS);
  EXPECT_EQ(peerOutputs(), 0u);
}

TEST_F(SimShared, AHolderKilledWithTheLockHeldDoesNotHangTheOthers) {
  switchHere(4, 1);
  ChildResult holder = runChild({SIM_PEER, "hold-lock"});
  ASSERT_EQ(holder.out, "holding\n") << holder.err;
  ASSERT_EQ(holder.signal, SIGKILL);

  // The next process gets the lock and the state as the holder left it.
  ChildResult next = peer({kReadOutputs});
  ASSERT_FALSE(next.timedOut) << "the lock of a dead holder was never released";
  EXPECT_EQ(next.out, std::to_string(bit(4)) + "\n");
  switchHere(9, 1);
  EXPECT_EQ(outputs(), bit(4) | bit(9));
}

TEST_F(SimShared, AChangedDescriptionIsANewSystemAndTheOldOneStays) {
  switchHere(3, 1);
  leave();
  describe(oneOrvexSystem() + "# the same devices, another file\n");
  EXPECT_EQ(peerOutputs(), 0u);
  EXPECT_EQ(outputs(), 0u);
  switchHere(6, 1);
  leave();
  EXPECT_EQ(segments().size(), 2u);

  describe(oneOrvexSystem());
  EXPECT_EQ(peerOutputs(), bit(3));
}

TEST_F(SimShared, AProcessOnTheManualClockGoesOnAlone) {
  switchHere(3, 1);
  visasim_clock_manual(1);
  // It keeps what the shared system was ...
  EXPECT_EQ(outputs(), bit(3));
  // ... and from then on neither side sees the other.
  write(REG_CHANNEL, 4);
  write(REG_TIME_HIGH, 0);
  write(REG_TIME_LOW, 100);
  write(REG_COMMAND, CMD_TIMED);
  ChildResult r = peer(manual(5, 1));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(outputs(), bit(3) | bit(4));
  visasim_clock_advance_ms(100);
  EXPECT_EQ(outputs(), bit(3));
  EXPECT_EQ(peerOutputs(), bit(3) | bit(5));

  // Started on the manual clock, a process never touches a segment.
  leave();
  fs::remove_all(runtime_ / "orvex-sim");
  EXPECT_EQ(outputs(), 0u);
  EXPECT_TRUE(segments().empty());
  visasim_clock_manual(0);
}

TEST_F(SimShared, SegmentsAndFoldersNotFitToUseAreRefusedWithOneLine) {
  struct Case {
    const char* what;
    void (*damage)(const fs::path& segment, const fs::path& folder);
    bool needsRoot;
  };
  const Case cases[] = {
      {"a segment of another size",
       [](const fs::path& s, const fs::path&) { fs::resize_file(s, fs::file_size(s) + 8); },
       false},
      {"a segment of another version",
       [](const fs::path& s, const fs::path&) {
         std::fstream f(s, std::ios::in | std::ios::out | std::ios::binary);
         f.write("OTHER-V9", 8);
       },
       false},
      {"a folder others may enter",
       [](const fs::path&, const fs::path& folder) {
         fs::permissions(folder, fs::perms::group_read | fs::perms::group_exec,
                         fs::perm_options::add);
       },
       false},
      {"a segment of another user",
       [](const fs::path& s, const fs::path&) { ASSERT_EQ(chown(s.c_str(), 65534, 65534), 0); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && geteuid() != 0) continue;  // only root can give a file away
    fs::remove_all(runtime_ / "orvex-sim");
    ASSERT_EQ(outputs(), 0u);  // makes the segment
    leave();
    ASSERT_EQ(segments().size(), 1u);
    c.damage(segments()[0], runtime_ / "orvex-sim");

    ChildResult r = peer({kReadOutputs});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.err.rfind("visasim: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(": refused: "), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    ViSession rm = VI_NULL;
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_SYSTEM_ERROR);
    visasim_reset_system();
    fs::permissions(runtime_ / "orvex-sim", fs::perms::owner_all);
  }
}

}  // namespace
