// One simulated system for every process that loads the same description:
// this process drives the built library, a peer process (sim_peer) the same
// system from outside. Each test has its own runtime folder, so the segments
// it makes are its own and are removed with the folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "driver/protocol.h"
#include "sim/orvex_model.h"
#include "sim/resource_locks.h"
#include "sim/segment_layout.h"
#include "sim/sim_control.h"
#include "tests/support/child_process.h"
#include "tests/support/one_orvex_system.h"
#include "tests/support/shared_system_folder.h"
#include "tests/sim/sim_test_support.h"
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

// A peer that runs on while the test goes on: started, read line by line,
// and killed (it may be stopped) when the test is done with it.
class RunningPeer {
 public:
  explicit RunningPeer(std::vector<std::string> args) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }
  ~RunningPeer() {
    end();
    if (out_ >= 0) close(out_);
  }
  pid_t pid() const { return pid_; }
  // The next line it writes, or "" when none comes within a few seconds.
  std::string line() {
    std::string text;
    const long long deadline = childClockMs() + 5000;
    char c = 0;
    while (childClockMs() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      if (read(out_, &c, 1) != 1) break;
      if (c == '\n') return text;
      text += c;
    }
    return "";
  }
  // True once it is stopped (SIGSTOP), within a few seconds.
  bool stopped() const {
    const long long deadline = childClockMs() + 5000;
    while (childClockMs() < deadline) {
      std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      const size_t close = text.rfind(')');
      if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T')
        return true;
      usleep(2000);
    }
    return false;
  }
  void end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// The one segment file of the test's system, read or written whole.
std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void putFileBytes(const fs::path& file, const std::string& bytes) {
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
// The same, with the segment's count of changes raised past the file's, as a
// writer raises it: every process then reads the bytes again.
void putChangedFileBytes(const fs::path& file, std::string bytes) {
  uint64_t changes = 0;
  std::memcpy(&changes, fileBytes(file).data() + visasim::kSegmentChangesAt, sizeof changes);
  ++changes;
  bytes.replace(visasim::kSegmentChangesAt, sizeof changes,
                reinterpret_cast<const char*>(&changes), sizeof changes);
  putFileBytes(file, bytes);
}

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
  // The peer runs as it is, or, for a file of another user without root to
  // make one, in a user and mount namespace of its own where a file of root's
  // is bound over the segment (root being no user of that namespace).
  enum class Peer { AsItIs, SegmentOfAnotherUser };
  struct Case {
    const char* what;
    void (*damage)(const fs::path& segment, const fs::path& folder);
    Peer peer;
    const char* why;
  };
  const Case cases[] = {
      {"a segment of another size",
       [](const fs::path& s, const fs::path&) { fs::resize_file(s, fs::file_size(s) + 8); },
       Peer::AsItIs, "bytes where this simulator needs"},
      {"a segment of another version",
       [](const fs::path& s, const fs::path&) {
         std::fstream f(s, std::ios::in | std::ios::out | std::ios::binary);
         f.write("OTHER-V9", 8);
       },
       Peer::AsItIs, "the header's magic"},
      {"a segment of the layout before this one",
       [](const fs::path& s, const fs::path&) {
         std::fstream f(s, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(offsetof(visasim::SegmentHeader, version));
         const uint32_t before = visasim::kSegmentLayoutVersion - 1;
         f.write(reinterpret_cast<const char*>(&before), sizeof before);
       },
       Peer::AsItIs, "the header's layout version"},
      {"a segment others may read",
       [](const fs::path& s, const fs::path&) { ASSERT_EQ(chmod(s.c_str(), 0644), 0); },
       Peer::AsItIs, "mode 0644"},
      {"a folder others may enter",
       [](const fs::path&, const fs::path& folder) {
         fs::permissions(folder, fs::perms::group_read | fs::perms::group_exec,
                         fs::perm_options::add);
       },
       Peer::AsItIs, "not a private folder of this user"},
      {"a segment of another user",
       [](const fs::path& s, const fs::path&) {
         if (geteuid() == 0) {
           ASSERT_EQ(chown(s.c_str(), 65534, 65534), 0);
         }
       },
       Peer::SegmentOfAnotherUser, "belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(runtime_ / "orvex-sim");
    ASSERT_EQ(outputs(), 0u);  // makes the segment
    leave();
    ASSERT_EQ(segments().size(), 1u);
    const fs::path segment = segments()[0];
    c.damage(segment, runtime_ / "orvex-sim");

    std::vector<std::string> args = {SIM_PEER, kOrvex, kReadOutputs};
    if (c.peer == Peer::SegmentOfAnotherUser && geteuid() != 0)
      args.insert(args.begin(),
                  {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
                   "mount --bind /etc/passwd \"$0\" && exec \"$@\"", segment.string()});
    ChildResult r = runChild(args);
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_EQ(r.err.rfind("visasim: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(": refused: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    if (c.peer == Peer::AsItIs || geteuid() == 0) {
      ViSession rm = VI_NULL;
      EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_SYSTEM_ERROR);
    }
    visasim_reset_system();
    fs::permissions(runtime_ / "orvex-sim", fs::perms::owner_all);
  }
}

// What this process says on stderr while `work` runs.
template <class Work>
std::string stderrOf(Work work) {
  ::testing::internal::CaptureStderr();
  work();
  return ::testing::internal::GetCapturedStderr();
}

// A read that finds the file cut short under the page it looks at notices at
// once; a command looks at the file itself, and so notices anything at once.
// (How late a process that only reads notices the rest is the segment's own
// test, on a clock the test moves.)
TEST_F(SimShared, ASegmentCutShortRemovedOrReplacedNeverKillsAProcess) {
  enum class First { Read, Command };
  struct Case {
    const char* what;
    void (*change)(const fs::path& segment);
    First first;       // this process's next access
    ViStatus answer;   // of that access and the read after it
    const char* said;  // the one line it says
  };
  const Case cases[] = {
      {"cut to nothing", [](const fs::path& s) { fs::resize_file(s, 0); }, First::Read,
       VI_ERROR_SYSTEM_ERROR, "refused: 0 bytes where this simulator needs"},
      {"cut to a part of its header", [](const fs::path& s) { fs::resize_file(s, 16); },
       First::Read, VI_ERROR_SYSTEM_ERROR, "refused: 16 bytes where this simulator needs"},
      {"cut by one byte", [](const fs::path& s) { fs::resize_file(s, fs::file_size(s) - 1); },
       First::Command, VI_ERROR_SYSTEM_ERROR, "(cut short, grown or replaced)"},
      {"replaced by a file of its size that is not a system",
       replaceByAForeignFileOfItsSize,
       First::Command, VI_ERROR_SYSTEM_ERROR, "refused: the header's magic"},
      // Powered off: this process goes on with the system the next one makes.
      {"removed with its folder", [](const fs::path& s) { fs::remove_all(s.parent_path()); },
       First::Command, VI_SUCCESS,
       "was removed or replaced; this process now uses the one in its place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    leave();
    fs::remove_all(runtime_ / "orvex-sim");
    switchHere(3, 1);
    ASSERT_EQ(outputs(), bit(3));
    ASSERT_EQ(segments().size(), 1u);
    c.change(segments()[0]);
    ViUInt16 v = 0xFFFF;
    ViStatus first = VI_SUCCESS, second = VI_SUCCESS;
    const std::string said = stderrOf([&] {
      first = c.first == First::Read ? read(REG_OUTPUT_LOW, &v)
                                     : viOut16(orvex(), VI_A16_SPACE, REG_CHANNEL, 1);
      second = read(REG_OUTPUT_LOW, &v);
    });
    EXPECT_EQ(first, c.answer);
    EXPECT_EQ(second, c.answer);
    // One line, not one per access.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("visasim: ", 0), 0u) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    if (c.answer == VI_SUCCESS) {
      EXPECT_EQ(v, 0u) << "the new system starts from power-up";
      ChildResult r = peer(manual(8, 1));
      ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
      EXPECT_EQ(outputs(), bit(8)) << "this process and a new one are on the same system";
    }
  }
}

TEST_F(SimShared, AStoppedHolderOfTheSystemIsNamedAndHoldsNobodyForLong) {
  switchHere(4, 1);
  RunningPeer holder({SIM_PEER, "hold-lock", "stop"});
  ASSERT_EQ(holder.line(), "holding");
  ASSERT_TRUE(holder.stopped());
  const std::string holderText =
      "held by process " + std::to_string(holder.pid()) + " (sim_peer, stopped)";
  // First from a process of its own, bounded, so a wait without end fails in seconds.
  ChildResult other = peer({kReadOutputs, kReadOutputs});
  ASSERT_FALSE(other.timedOut) << "an access waited for the stopped holder without end";
  EXPECT_EQ(other.out, "error 0xBFFF0072\nerror 0xBFFF0072\n");
  EXPECT_EQ(std::count(other.err.begin(), other.err.end(), '\n'), 1) << other.err;
  EXPECT_NE(other.err.find(holderText), std::string::npos) << other.err;

  // This process's copy is still the file's (the holder wrote nothing): its
  // reads go on from it, and its commands wait for the lock.
  EXPECT_EQ(outputs(), bit(4));
  auto command = [&] { return viOut16(orvex(), VI_A16_SPACE, REG_CHANNEL, 2); };
  const long long before = childClockMs();
  std::string said = stderrOf([&] { EXPECT_EQ(command(), VI_ERROR_RSRC_BUSY); });
  EXPECT_NE(said.find(holderText), std::string::npos) << said;
  char text[VI_FIND_BUFLEN] = "";
  ASSERT_EQ(viStatusDesc(orvex(), VI_ERROR_RSRC_BUSY, text), VI_SUCCESS);
  EXPECT_NE(std::string(text).find("(the shared system is " + holderText), std::string::npos)
      << text;
  // Found stuck once, it is not waited for again at every access.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(command(), VI_ERROR_RSRC_BUSY);
  // 21 accesses that each waited the 1 s deadline would take 21 s.
  EXPECT_LT(childClockMs() - before, 10000) << "each access waited the whole deadline";
  // Gone, its hold goes with it; the state is as it was.
  holder.end();
  EXPECT_EQ(outputs(), bit(4));
}

TEST_F(SimShared, AVisaLockHoldsOtherProcessesOffAndGoesWithItsProcess) {
  EXPECT_EQ(outputs(), 0u);
  ASSERT_EQ(viLock(orvex(), VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
  // Reading the segment opens and closes a descriptor of it here, and a close
  // lets go of every record lock the process holds on the file: the holder
  // must still be seen as there.
  ASSERT_FALSE(fileBytes(segments()[0]).empty());
  ChildResult refused = peer({"t:20", kReadOutputs, "lock"});
  EXPECT_EQ(refused.exitCode, 3);
  EXPECT_EQ(refused.out, "error 0xBFFF000F\nerror 0xBFFF000F\n");
  ASSERT_EQ(viUnlock(orvex()), VI_SUCCESS);
  EXPECT_EQ(peerOutputs(), 0u);

  // A holder stopped with its lock keeps it; killed, it lets go.
  RunningPeer holder({SIM_PEER, kOrvex, "lock", "stop"});
  ASSERT_EQ(holder.line(), "stopping");
  ASSERT_TRUE(holder.stopped());
  ASSERT_EQ(viSetAttribute(orvex(), VI_ATTR_TMO_VALUE, 20), VI_SUCCESS);
  ViUInt16 v = 0;
  EXPECT_EQ(read(REG_OUTPUT_LOW, &v), VI_ERROR_RSRC_LOCKED);
  char text[VI_FIND_BUFLEN] = "";
  ASSERT_EQ(viStatusDesc(orvex(), VI_ERROR_RSRC_LOCKED, text), VI_SUCCESS);
  EXPECT_NE(std::string(text).find("VXI0::24::INSTR is locked exclusively by process " +
                                   std::to_string(holder.pid()) + " (sim_peer, stopped)"),
            std::string::npos)
      << text;
  holder.end();
  EXPECT_EQ(read(REG_OUTPUT_LOW, &v), VI_SUCCESS);
  ViAccessMode state = 9;
  ASSERT_EQ(viGetAttribute(orvex(), VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
  EXPECT_EQ(state, static_cast<ViAccessMode>(VI_NO_LOCK));

  // A lock written into the file for a live process that is not on the system
  // (pid 1) holds nobody off: it is dropped as a lock of a process gone.
  char key[VI_FIND_BUFLEN] = "";
  ASSERT_EQ(viLock(orvex(), VI_SHARED_LOCK, 0, "marker-of-the-lock-table", key), VI_SUCCESS);
  std::string bytes = fileBytes(segments()[0]);
  const size_t table = bytes.find("marker-of-the-lock-table");
  ASSERT_NE(table, std::string::npos);
  ASSERT_EQ(viUnlock(orvex()), VI_SUCCESS);
  bytes = fileBytes(segments()[0]);
  const visasim::LockHolder forged{1, 0x1001, 1, 0};
  bytes.replace(table + offsetof(visasim::ResourceLocks, holders), sizeof forged,
                reinterpret_cast<const char*>(&forged), sizeof forged);
  putFileBytes(segments()[0], bytes);
  ChildResult free = peer({"t:0", kReadOutputs});
  EXPECT_EQ(free.exitCode, 0) << free.out << free.err;
  ASSERT_EQ(viGetAttribute(orvex(), VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
  EXPECT_EQ(state, static_cast<ViAccessMode>(VI_NO_LOCK));
}

// The child of a fork goes on with its parent's sessions as a process of its
// own: its locks are its own, held off the others while it lives and gone with it.
TEST_F(SimShared, TheChildOfAForkHoldsLocksOfItsOwn) {
  EXPECT_EQ(outputs(), 0u);
  const ViSession session = orvex();
  const ChildRun child = inChild([session] {
    if (viLock(session, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr) != VI_SUCCESS) return 10;
    ChildResult other = runChild({SIM_PEER, kOrvex, "t:0", kReadOutputs});
    if (other.out != "error 0xBFFF000F\n") return 11;  // not held off
    ViUInt16 v = 0;
    return viIn16(session, VI_A16_SPACE, REG_OUTPUT_LOW, &v) == VI_SUCCESS ? 0 : 12;
  });
  ASSERT_TRUE(WIFEXITED(child.status)) << child.err;
  EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.err;
  // Ended, the child took its lock along; the parent was never its holder.
  ViAccessMode state = 9;
  ASSERT_EQ(viGetAttribute(orvex(), VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
  EXPECT_EQ(state, static_cast<ViAccessMode>(VI_NO_LOCK));
  EXPECT_EQ(peerOutputs(), 0u);
}

// Where a field of the module's state lies in the segment, found by its
// contents rather than by its offset: a stored time no other field holds.
size_t stateOffset(const std::string& segment) {
  constexpr uint32_t kMarker = 0x00ABCDEF;
  const std::string marker(reinterpret_cast<const char*>(&kMarker), sizeof kMarker);
  const size_t at = segment.find(marker);
  if (at == std::string::npos || segment.find(marker, at + 1) != std::string::npos)
    return std::string::npos;
  return at - offsetof(visasim::Orvex2State::Channel, storedTicks) -
         4 * sizeof(visasim::Orvex2State::Channel) - offsetof(visasim::Orvex2State, channels);
}

// A large system's segment is read field by field rather than whole: shared
// and checked all the same.
TEST_F(SimShared, ALargeSystemIsSharedAndCheckedFieldByField) {
  std::string instruments;
  for (int la = 100; la < 220; ++la)
    instruments += "          - {la: " + std::to_string(la) + ", slot: 7}\n";
  describe(oneOrvexSystem() + instruments);
  write(REG_CHANNEL, 5);
  write(REG_TIME_HIGH, 0x00AB);
  write(REG_TIME_LOW, 0xCDEF);
  write(REG_COMMAND, CMD_SET_TIME);
  switchHere(3, 1);
  ASSERT_EQ(segments().size(), 1u);
  const fs::path file = segments()[0];
  ASSERT_GT(fs::file_size(file), 32u * 1024) << "not a segment read field by field";
  EXPECT_EQ(peerOutputs(), bit(3));
  ChildResult r = peer(manual(7, 1));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(outputs(), bit(3) | bit(7));

  const std::string sound = fileBytes(file);
  const size_t state = stateOffset(sound);
  ASSERT_NE(state, std::string::npos);
  std::string damaged = sound;
  damaged[state + offsetof(visasim::Orvex2State, testDone)] = '\x02';
  putFileBytes(file, damaged);
  ViUInt16 v = 0;
  std::string said = stderrOf([&] { EXPECT_EQ(read(REG_OUTPUT_LOW, &v), VI_ERROR_SYSTEM_ERROR); });
  EXPECT_NE(said.find("VXI0::24::INSTR, self-test done flag 2"), std::string::npos) << said;
  putFileBytes(file, sound);
  EXPECT_EQ(outputs(), bit(3) | bit(7));

  fs::resize_file(file, fs::file_size(file) - 1);
  said = stderrOf([&] { EXPECT_EQ(read(REG_OUTPUT_LOW, &v), VI_ERROR_SYSTEM_ERROR); });
  EXPECT_NE(said.find("(cut short, grown or replaced)"), std::string::npos) << said;
}

TEST_F(SimShared, ADamagedFieldRefusesTheSegmentNamingTheField) {
  // Channel 5 stores the marker time; a shared lock marks the lock table.
  write(REG_CHANNEL, 5);
  write(REG_TIME_HIGH, 0x00AB);
  write(REG_TIME_LOW, 0xCDEF);
  write(REG_COMMAND, CMD_SET_TIME);
  // The lock, held, would keep the peer off the state; it only shows where the table lies.
  char key[VI_FIND_BUFLEN] = "";
  ASSERT_EQ(viLock(orvex(), VI_SHARED_LOCK, 0, "marker-key-of-the-test", key), VI_SUCCESS);
  ASSERT_EQ(segments().size(), 1u);
  const fs::path file = segments()[0];
  const size_t locks = fileBytes(file).find("marker-key-of-the-test");
  ASSERT_NE(locks, std::string::npos);
  ASSERT_EQ(viUnlock(orvex()), VI_SUCCESS);
  const std::string sound = fileBytes(file);
  const size_t state = stateOffset(sound);
  ASSERT_NE(state, std::string::npos);

  using visasim::Orvex2State;
  using visasim::ResourceLocks;
  auto channel = [&](int n, size_t field) {
    return state + offsetof(Orvex2State, channels) + (n - 1) * sizeof(Orvex2State::Channel) + field;
  };
  struct Case {
    const char* what;
    size_t at;
    std::string bytes;
    const char* named;
  };
  auto u64 = [](uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  const Case cases[] = {
      {"a manual level", channel(2, offsetof(Orvex2State::Channel, manualOn)), "\x07",
       "VXI0::24::INSTR, channel 2: manual level 7 (0 or 1)"},
      {"an end beyond the longest command", channel(1, offsetof(Orvex2State::Channel, timedUntil)),
       u64(~uint64_t{0} - 5), "channel 1: timed to end"},
      {"a stored time beyond the counter", channel(5, offsetof(Orvex2State::Channel, storedTicks)),
       u32(0x01000000), "channel 5: stored time 16777216 ms"},
      {"a command status no command sets", state + offsetof(Orvex2State, cmdStatus), u16(0x8000),
       "command status 0x8000 has bits no command sets"},
      {"a self-test result without a self-test", state + offsetof(Orvex2State, testFailed),
       u32(1), "self-test result 0x00000001 without a self-test"},
      {"a self-test flag", state + offsetof(Orvex2State, testDone), "\x02",
       "self-test done flag 2 (0 or 1)"},
      {"an access key without its end", locks + offsetof(ResourceLocks, key),
       std::string(visasim::kAccessKeySize, 'k'), "locks of VXI0::24::INSTR, the access key"},
      {"a holder's process id", locks + offsetof(ResourceLocks, holders), u32(5000000),
       "lock holder 1: process id 5000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = sound;
    damaged.replace(c.at, c.bytes.size(), c.bytes);
    putFileBytes(file, damaged);
    ChildResult r = peer({kReadOutputs});
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_EQ(r.out, "error 0xBFFF0000\n");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(": refused: damaged: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    putFileBytes(file, sound);
  }
  // Mended, it is used again; damaged again later, that is said again.
  EXPECT_EQ(peerOutputs(), 0u);
  std::string damaged = fileBytes(file);
  damaged[cases[0].at] = '\x07';
  for (int episode = 0; episode < 2; ++episode) {
    SCOPED_TRACE("episode " + std::to_string(episode + 1));
    const std::string mended = fileBytes(file);
    putChangedFileBytes(file, damaged);
    ViUInt16 v = 0;
    const std::string said = stderrOf([&] {
      EXPECT_EQ(read(REG_OUTPUT_LOW, &v), VI_ERROR_SYSTEM_ERROR);
      EXPECT_EQ(read(REG_OUTPUT_LOW, &v), VI_ERROR_SYSTEM_ERROR);
    });
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("channel 2: manual level 7"), std::string::npos) << said;
    putChangedFileBytes(file, mended);
    EXPECT_EQ(read(REG_OUTPUT_LOW, &v), VI_SUCCESS);
  }
  // Damage that leaves the count as it was leaves this process's copy sound
  // and in use; its next command reads the file and refuses it.
  damaged = fileBytes(file);
  damaged[cases[0].at] = '\x07';
  putFileBytes(file, damaged);
  ViUInt16 v = 0xFFFF;
  const std::string said = stderrOf([&] {
    EXPECT_EQ(read(REG_OUTPUT_LOW, &v), VI_SUCCESS);
    EXPECT_EQ(viOut16(orvex(), VI_A16_SPACE, REG_CHANNEL, 1), VI_ERROR_SYSTEM_ERROR);
  });
  EXPECT_EQ(v, 0u);
  EXPECT_NE(said.find("channel 2: manual level 7"), std::string::npos) << said;
}

TEST_F(SimShared, RandomDamagesOfTheStateAreRefusedOrUsedNeverAProcessLost) {
  write(REG_CHANNEL, 5);
  write(REG_TIME_HIGH, 0x00AB);
  write(REG_TIME_LOW, 0xCDEF);
  write(REG_COMMAND, CMD_SET_TIME);
  const fs::path file = segments()[0];
  const std::string sound = fileBytes(file);
  const size_t state = stateOffset(sound);
  ASSERT_NE(state, std::string::npos);
  // A fixed seed: the same damages every run.
  std::mt19937 random(2612);
  int refused = 0;
  for (int round = 0; round < 150; ++round) {
    std::string damaged = sound;
    const int bytes = 1 + static_cast<int>(random() % 4);
    for (int b = 0; b < bytes; ++b)
      damaged[state + random() % sizeof(visasim::Orvex2State)] = static_cast<char>(random());
    putFileBytes(file, damaged);
    // Every register the module decodes, read and written once.
    ChildResult r = peer({"r:0x0C", "r:0x1A", "r:0x1C", "r:0x22", "r:0x26", "w:0x0A=4"});
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.signal, 0) << r.err;
    ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.exitCode << r.err;
    if (r.exitCode == 3) {
      ++refused;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find(": refused: damaged: VXI0::24::INSTR, "), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
  // Padding and operands take any value; most damages hit a checked field.
  EXPECT_GT(refused, 0);
  putFileBytes(file, sound);
}

}  // namespace
