// One journal and several live processes: every line of every writer arrives
// whole, a lock another program keeps holding costs a command one second at
// most and is said once, writing comes back when the lock is free, and
// writers that rotate at the same moment keep the older files. Also what may
// stand at the journal's name instead of a file: each is refused at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "driver/tlorvex.h"
#include "driver/tlorvex_journal.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr uint64_t kRotateAt = uint64_t{10} << 20;

// journal_writer as a live process: lines to its stdin, replies from its stdout.
class Writer {
 public:
  explicit Writer(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> all = {JOURNAL_WRITER};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
  }
  ~Writer() { finish(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void send(const char* line) {
    if (toChild_ >= 0 && write(toChild_, line, strlen(line)) < 0) ADD_FAILURE() << "write";
  }
  // Its next line, or "" when none came within `boundMs`.
  std::string reply(int boundMs = 5000) {
    std::string line;
    const long long deadline = childClockMs() + boundMs;
    while (fromChild_ >= 0) {
      const long long left = deadline - childClockMs();
      if (left <= 0) return "";
      pollfd p{fromChild_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char c;
      if (read(fromChild_, &c, 1) != 1) return "";
      if (c == '\n') return line;
      line += c;
    }
    return "";
  }
  // Closes its stdin and waits for it to end (killed after 5 s); its exit status.
  int finish() {
    if (toChild_ >= 0) close(toChild_);
    if (fromChild_ >= 0) close(fromChild_);
    toChild_ = fromChild_ = -1;
    if (pid_ <= 0) return -1;
    int status = 0;
    const long long deadline = childClockMs() + 5000;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (childClockMs() > deadline) kill(pid_, SIGKILL);
      usleep(2000);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
};

std::vector<std::string> linesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The notes' texts in `file`; fails the test on a line that is no entry.
std::vector<std::string> notesIn(const fs::path& file) {
  std::vector<std::string> notes;
  for (const std::string& line : linesOf(file)) {
    const Json entry = Json::parse(line, nullptr, false);
    if (entry.is_discarded()) {
      ADD_FAILURE() << file << ": not an entry: " << line.substr(0, 80);
      continue;
    }
    if (entry.value("kind", "") == "note") notes.push_back(entry.value("text", ""));
  }
  return notes;
}

struct Told {
  int failures = 0, again = 0;
};

void count(int event, const TlorvexJournalRecord*, void* context) {
  auto* told = static_cast<Told*>(context);
  told->failures += event == TLORVEX_JOURNAL_WRITE_FAILED;
  told->again += event == TLORVEX_JOURNAL_WRITING_AGAIN;
}

class JournalProcesses : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.made()); }
  void TearDown() override {
    tlorvex_journal_listen(nullptr, nullptr);
    tlorvex_journal_close();
  }
  std::string journal() const { return scratch_.file("journal.jsonl"); }
  testsupport::ScratchDir scratch_;
};

// Two other processes write while this one does, and stay alive: each one's
// lock is given back after every line, so nobody waits and nothing is lost.
TEST_F(JournalProcesses, LiveWritersEachGetEveryLineWrittenWhole) {
  Writer a({journal(), "notes", "200", "A"});
  Writer b({journal(), "notes", "200", "B"});
  ASSERT_TRUE(a.started() && b.started());
  ASSERT_EQ(tlorvex_journal_open(journal().c_str()), VI_SUCCESS);
  a.send("go\n");
  b.send("go\n");
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(tlorvex_journal_note(nullptr, ("C " + std::to_string(i)).c_str()), VI_SUCCESS);
  EXPECT_EQ(a.reply(), "done");
  EXPECT_EQ(b.reply(), "done");
  // Both still run; a line now is not kept waiting by either.
  EXPECT_EQ(tlorvex_journal_note(nullptr, "last"), VI_SUCCESS);
  char why[256];
  EXPECT_EQ(tlorvex_journal_status(why, sizeof why), TLORVEX_JOURNAL_WRITING) << why;
  EXPECT_EQ(a.finish(), 0);
  EXPECT_EQ(b.finish(), 0);

  const std::vector<std::string> notes = notesIn(journal());
  EXPECT_EQ(notes.size(), 601u);
  std::set<std::string> expected = {"last"};
  for (const char* who : {"A", "B", "C"})
    for (int i = 0; i < 200; ++i) expected.insert(std::string(who) + " " + std::to_string(i));
  EXPECT_EQ(std::set<std::string>(notes.begin(), notes.end()), expected);
}

// Another program holds the journal's lock (flock journal.jsonl sleep 20):
// the commands still run, the first waits a second at most, the failure is
// said once, and when the lock is free the journal is written again.
TEST_F(JournalProcesses, ALockHeldElsewhereCostsOneSecondIsSaidOnceAndPasses) {
  std::ofstream(journal()) << "";
  Told told;
  tlorvex_journal_listen(count, &told);
  ASSERT_EQ(tlorvex_journal_open(journal().c_str()), VI_SUCCESS);
  Writer holder({journal(), "hold"});
  ASSERT_EQ(holder.reply(), "held");

  // Should an entry wait for the lock without end, the holder is ended after
  // 4 s, so the case fails then rather than hanging.
  std::mutex m;
  std::condition_variable cv;
  bool passed = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(4), [&] { return passed; }))
      kill(holder.pid(), SIGKILL);
  });
  const long long start = childClockMs();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tlorvex_journal_note(nullptr, "held"), VI_ERROR_IO);
  const long long spent = childClockMs() - start;
  {
    std::lock_guard<std::mutex> lock(m);
    passed = true;
  }
  cv.notify_one();
  watchdog.join();
  EXPECT_LT(spent, 3000) << "every entry waited for the lock";
  EXPECT_EQ(told.failures, 1);
  char why[256];
  EXPECT_EQ(tlorvex_journal_status(why, sizeof why), TLORVEX_JOURNAL_FAILING);
  EXPECT_NE(std::string(why).find("занят другим процессом"), std::string::npos) << why;

  EXPECT_EQ(holder.finish(), 0);
  EXPECT_EQ(tlorvex_journal_note(nullptr, "free"), VI_SUCCESS);
  EXPECT_EQ(tlorvex_journal_status(why, sizeof why), TLORVEX_JOURNAL_WRITING) << why;
  EXPECT_EQ(told.again, 1);
  EXPECT_EQ(told.failures, 1);
  EXPECT_EQ(notesIn(journal()), std::vector<std::string>{"free"});
}

// Four writers meet a journal a few lines short of its limit: it is rotated
// once, and the files rotated before stay, each one place further on.
TEST_F(JournalProcesses, WritersRotatingAtOnceKeepTheOlderFiles) {
  for (int n = 1; n <= 3; ++n)
    std::ofstream(journal() + "." + std::to_string(n)) << "file " << n << "\n";
  { std::ofstream(journal()) << "big\n"; }
  fs::resize_file(journal(), kRotateAt - 5000);
  std::vector<std::unique_ptr<Writer>> writers;
  for (const char* who : {"A", "B", "C", "D"})
    writers.push_back(std::make_unique<Writer>(std::vector<std::string>{journal(), "notes", "60", who}));
  for (auto& w : writers) ASSERT_TRUE(w->started());
  for (auto& w : writers) w->send("go\n");
  for (auto& w : writers) EXPECT_EQ(w->reply(), "done");
  for (auto& w : writers) EXPECT_EQ(w->finish(), 0);

  auto firstLine = [](const std::string& path) {
    const std::vector<std::string> lines = linesOf(path);
    return lines.empty() ? std::string() : lines.front();
  };
  EXPECT_EQ(firstLine(journal() + ".1"), "big");
  EXPECT_GE(fs::file_size(journal() + ".1"), kRotateAt - 5000);
  EXPECT_EQ(firstLine(journal() + ".2"), "file 1");
  EXPECT_EQ(firstLine(journal() + ".3"), "file 2");
  EXPECT_FALSE(fs::exists(journal() + ".4"));
  // Every note is in the new file or at the end of the one rotated.
  std::vector<std::string> notes = notesIn(journal());
  std::ifstream rotated(journal() + ".1");
  rotated.seekg(static_cast<std::streamoff>(kRotateAt - 5000));
  for (std::string line; std::getline(rotated, line);)
    if (!line.empty() && line[0] == '{') notes.push_back(Json::parse(line).value("text", ""));
  EXPECT_EQ(notes.size(), 240u);
}

// What may stand at the journal's name: each is refused at once with the
// usual report, and nothing is written through it.
TEST_F(JournalProcesses, OnlyARegularFileIsWritten) {
  const std::string victim = scratch_.file("victim.txt");
  std::ofstream(victim) << "keep\n";
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> make;
    const char* said;
  };
  const Case cases[] = {
      {"FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, "канал (FIFO)"},
      {"link to a file", [&](const std::string& p) { return symlink(victim.c_str(), p.c_str()) == 0; },
       "символическая ссылка"},
      {"link to /dev/null", [](const std::string& p) { return symlink("/dev/null", p.c_str()) == 0; },
       "символическая ссылка"},
      {"folder", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }, "журнал"},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = scratch_.file("journal-" + std::to_string(++made));
    ASSERT_TRUE(c.make(path));
    // In a child, so that a journal that blocks fails the case in seconds.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeEnds[0]);
      const ViStatus opened = tlorvex_journal_open(path.c_str());
      const ViStatus noted = tlorvex_journal_note(nullptr, "through");
      char why[512] = {};
      tlorvex_journal_status(why, sizeof why);
      const std::string out = std::to_string(opened) + " " + std::to_string(noted) + " " + why;
      if (write(pipeEnds[1], out.data(), out.size()) < 0) _exit(2);
      _exit(0);
    }
    close(pipeEnds[1]);
    std::string said;
    const long long deadline = childClockMs() + 3000;
    pollfd p{pipeEnds[0], POLLIN, 0};
    while (childClockMs() < deadline) {
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      said.append(buffer, static_cast<size_t>(n));
    }
    close(pipeEnds[0]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_FALSE(said.empty()) << "the journal's open did not end";
    EXPECT_EQ(said.substr(0, said.find(' ')), std::to_string(VI_ERROR_IO)) << said;
    EXPECT_NE(said.find(std::to_string(VI_ERROR_IO) + " " + std::to_string(VI_ERROR_IO)),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
  std::ifstream in(victim);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "keep\n");
}

// orvexctl with a FIFO where its journal should be: the command runs, and the
// journal that is not written is said.
TEST_F(JournalProcesses, OrvexctlWithAFifoForItsJournalRunsItsCommand) {
  fs::create_directories(scratch_.path() / "state" / "orvex");
  ASSERT_EQ(mkfifo((scratch_.path() / "state" / "orvex" / "journal.jsonl").c_str(), 0600), 0);
  setenv("XDG_STATE_HOME", (scratch_.path() / "state").c_str(), 1);
  const ChildResult r = runChild({ORVEXCTL, "--visa=sim", "on", "1"}, 5000);
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut) << "orvexctl hung on the FIFO";
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("journal"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// orvexctl started with its standard error closed (2>&-): the
// journal it opens must not become its standard error, so what the simulator
// says about a missing description never lands in the journal.
TEST_F(JournalProcesses, OrvexctlStartedWithStderrClosedKeepsDiagnosticsOutOfTheJournal) {
  const fs::path state = scratch_.path() / "state";
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  setenv("ORVEX_SIM_SYSTEM", scratch_.file("missing.yaml").c_str(), 1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, 2);
  std::string program = ORVEXCTL, visa = "--visa=sim", verb = "on", channel = "1";
  char* argv[] = {program.data(), visa.data(), verb.data(), channel.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  const long long deadline = childClockMs() + 5000;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (childClockMs() > deadline) kill(pid, SIGKILL);
    usleep(2000);
  }
  unsetenv("ORVEX_SIM_SYSTEM");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);  // no system: the VISA failure
  const fs::path journalFile = state / "orvex" / "journal.jsonl";
  std::ifstream in(journalFile);
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept.find("missing.yaml"), std::string::npos) << kept;
  for (const std::string& line : linesOf(journalFile))
    EXPECT_FALSE(Json::parse(line, nullptr, false).is_discarded()) << line;
}

}  // namespace

namespace {

// The panel started with its standard error closed: once it has opened its
// journal, its descriptor 2 is /dev/null and the journal is some other one.
TEST_F(JournalProcesses, ThePanelStartedWithStderrClosedKeepsItsJournalOffDescriptorTwo) {
  const fs::path state = scratch_.path() / "state";
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch_.path() / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", scratch_.path().c_str(), 1);
  setenv("ORVEX_SIM_SYSTEM", scratch_.file("missing.yaml").c_str(), 1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, 2);
  std::string program = ORVEX_PROGRAM, visa = "--visa=sim";
  char* argv[] = {program.data(), visa.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  unsetenv("ORVEX_SIM_SYSTEM");

  const std::string journalFile = (state / "orvex" / "journal.jsonl").string();
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  int journalFd = -1;
  for (const long long deadline = childClockMs() + 5000; journalFd < 0 && childClockMs() < deadline;) {
    std::error_code e;
    for (const auto& fd : fs::directory_iterator(fds, e))
      if (fs::read_symlink(fd.path(), e) == journalFile) journalFd = std::stoi(fd.path().filename());
    if (journalFd < 0) usleep(10000);
  }
  std::error_code e;
  const fs::path two = fs::read_symlink(fds / "2", e);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_GE(journalFd, 0) << "the panel never opened its journal";
  EXPECT_NE(journalFd, 2);
  EXPECT_EQ(two, "/dev/null");
}

}  // namespace
