// Soak run of the whole program: the real WinMain, run-time (offscreen),
// driver and simulated module, driven for a long shift in one process. The
// module's registers fail now and then (state reads, channel and level
// writes). At the end it checks that
//   - resident memory grew by less than 1 MiB after the warm-up,
//   - every command the panel gave reached the module exactly once and in
//     order (the simulator's trace against the commands this run predicts),
//     and the module executed that many,
//   - every state poll reached the module, and every failure and refusal was
//     reported to the operator exactly once.
// Leaks are LeakSanitizer's job: build with ORVEX_SANITIZE=ON.
//
//   orvex_soak [TICKS [COMMANDS]]   (defaults 200000 and 20000; the commands
//   cycle through all seven kinds: programmed start, timed, group, manual,
//   manual group, self-test, reset)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/orvex.h"
#include "driver/protocol.h"
#include "driver/tlorvex_journal.h"
#include "sim/sim_control.h"
#include "tests/support/one_orvex_system.h"
#include "ui/runtime/panel_runtime.h"
#include "ui/runtime/runtime.h"
#include "tests/support/runtime_testing.h"
#include "visa/visa_binding.h"

namespace {

constexpr int kMainPanel = 1;
constexpr int kTimerControl = 130;
constexpr long kMiB = 1024 * 1024;

// Accesses (counted from 1 per register and direction) that the simulated
// module fails, once each.
struct FaultPlan {
  std::set<unsigned long> channelWrites;  // REG_CHANNEL
  std::set<unsigned long> levelWrites;    // REG_LEVEL
  std::set<unsigned long> outputReads;    // REG_OUTPUT_LOW: the state polls
};

FaultPlan planFaults() {
  FaultPlan plan;
  for (unsigned long i = 0; i < 40; i++) {
    plan.channelWrites.insert(101 + 1009 * i);
    plan.levelWrites.insert(53 + 1013 * i);
    plan.outputReads.insert(777 + 4999 * i);
  }
  return plan;
}

std::string describeSystem(const FaultPlan& plan) {
  std::string yaml = oneOrvexSystem("            faults:\n");
  auto add = [&yaml](const std::set<unsigned long>& at, const char* offset, const char* access,
                     const char* error) {
    for (unsigned long n : at)
      yaml += std::string("              - {on: register, error: ") + error +
              ", offset: " + offset + ", access: " + access + ", from: " + std::to_string(n) +
              ", times: 1}\n";
  };
  add(plan.channelWrites, "0x0E", "write", "timeout");
  add(plan.levelWrites, "0x18", "write", "bus_error");
  add(plan.outputReads, "0x1A", "read", "timeout");
  return yaml;
}

long residentBytes() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return got == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// What the module must see, worked out from what the panel is asked to do and
// where the plan makes the registers fail.
class Prediction {
 public:
  // The list is filled in before the run, so its growth is not counted as
  // the program's.
  Prediction(FaultPlan plan, size_t most) : commands(most), plan_(std::move(plan)) {}

  std::vector<uint16_t> commands;  // command codes, in order: the first `count`
  size_t count = 0;
  void expect(uint16_t code) { commands.at(count++) = code; }
  std::vector<uint16_t> list() const { return {commands.begin(), commands.begin() + count}; }
  unsigned long polls = 0;    // state polls that reached the module
  unsigned long reports = 0;  // pop-ups the operator must see
  bool gateOpen = false;

  // A write of REG_CHANNEL / REG_LEVEL, or a poll: false when the plan fails it.
  bool channelWrite() { return !plan_.channelWrites.count(++channelWrites_); }
  bool levelWrite() { return !plan_.levelWrites.count(++levelWrites_); }
  bool poll() {
    polls++;
    if (!plan_.outputReads.count(++outputReads_)) return true;
    ++outputReads_;  // the driver reads the register again, alone, to name it
    return false;
  }
  void failed() {
    reports++;  // the error report
    gateOpen = true;
  }

 private:
  FaultPlan plan_;
  unsigned long channelWrites_ = 0, levelWrites_ = 0, outputReads_ = 0;
};

struct TraceCounts {
  std::vector<uint16_t> commands;  // codes written to REG_COMMAND and accepted by the bus
  unsigned long polls = 0;         // block reads from REG_OUTPUT_LOW, failed ones included
};

TraceCounts readTrace(const std::string& path) {
  TraceCounts counts;
  std::ifstream in(path);
  std::string line;
  char command[32], poll[32];
  std::snprintf(command, sizeof command, ", A16, 0x%04X, 0x", orvex::REG_COMMAND);
  // A poll is one block read from the outputs on (a failed one is followed
  // by single reads that name the register at fault; they are not polls).
  std::snprintf(poll, sizeof poll, ", A16, 0x%04X, 4, &", orvex::REG_OUTPUT_LOW);
  while (std::getline(in, line)) {
    if (line.find(" viOut16(") != std::string::npos) {
      const size_t at = line.find(command);
      if (at == std::string::npos || line.find(") = 0x00000000 ") == std::string::npos) continue;
      counts.commands.push_back(static_cast<uint16_t>(
          std::strtoul(line.c_str() + at + std::strlen(command), nullptr, 16)));
    } else if (line.find(" viMoveIn16(") != std::string::npos &&
               line.find(poll) != std::string::npos) {
      counts.polls++;
    }
  }
  return counts;
}

class Soak {
 public:
  // At most 25 module commands per panel command: a programmed start of all
  // 24 channels; and the reset when the driver opens the module at start-up.
  Soak(long ticks, long commands, VisasimControl sim)
      : ticks_(ticks),
        commands_(commands),
        sim_(sim),
        expect_(planFaults(), static_cast<size_t>(commands) * 25 + 1) {
    expect_.expect(orvex::CMD_RESET);
    // The module opened at start is read at once, and from then on every tick.
    expect_.gateOpen = true;
    if (!expect_.poll()) expect_.failed();
  }

  unsigned long popups = 0;
  long rssWarm = 0, rssEnd = 0;
  Prediction& expected() { return expect_; }

  void run() {
    const long kinds = 7;
    const long total = commands_;
    const long warmUp = total / 10;
    for (long i = 0; i < total; i++) {
      command(static_cast<int>(i % kinds));
      // Ticks spread evenly between the commands.
      const long due = (i + 1) * ticks_ / total - i * ticks_ / total;
      for (long t = 0; t < due; t++) tick();
      if (i + 1 == warmUp) rssWarm = residentBytes();
      if ((i + 1) % (total / 10) == 0)
        std::fprintf(stderr, "soak: %ld%%, resident %.1f MiB\n", (i + 1) * 100 / total,
                     static_cast<double>(residentBytes()) / kMiB);
    }
    rssEnd = residentBytes();
  }

 private:
  void tick() {
    sim_.clock_advance_ms(100);
    if (expect_.gateOpen && !expect_.poll()) expect_.failed();
    teimer(kMainPanel, kTimerControl, EVENT_TIMER_TICK, nullptr, 0, 0);
    ProcessSystemEvents();  // what changed is drawn, as between the real ticks
  }

  // The operator's settings before a command: ticked channels, times, switch.
  std::vector<int> chooseChannels() {
    std::vector<int> chosen;
    const bool none = random_() % 50 == 0;  // now and then nothing is ticked
    for (int i = 0; i < kChannels; i++) {
      const bool on = !none && random_() % 10 < 3;
      SetCtrlVal(kMainPanel, selCtrl[i], on ? 1 : 0);
      if (on) chosen.push_back(i);
      SetCtrlVal(kMainPanel, timeCtrl[i], 0.001 * static_cast<double>(1 + random_() % 20000));
    }
    SetCtrlVal(kMainPanel, MAIN_COMMON_TIME, 0.001 * static_cast<double>(1 + random_() % 20000));
    SetCtrlVal(kMainPanel, MAIN_MANUAL_SWITCH, static_cast<int>(random_() % 2));
    return chosen;
  }

  void refused() {
    expect_.reports++;
    expect_.gateOpen = true;
  }

  void command(int kind) {
    std::vector<int> chosen = chooseChannels();
    Prediction& e = expect_;
    auto commit = [](CtrlCallbackPtr callback, int control) {
      callback(kMainPanel, control, EVENT_COMMIT, nullptr, 0, 0);
    };
    switch (kind) {
      case 0: {  // programmed start: a time per ticked channel, then the start
        bool ok = true;
        for (size_t n = 0; n < chosen.size() && ok; n++) {
          ok = e.channelWrite();
          if (ok) e.expect(orvex::CMD_SET_TIME);
        }
        if (chosen.empty())
          refused();
        else if (!ok)
          e.failed();
        else
          e.expect(orvex::CMD_START), e.gateOpen = true;
        commit(zap, MAIN_PROG_START);
        break;
      }
      case 1:  // timed command on the first ticked channel
        if (chosen.empty())
          refused();
        else if (!e.channelWrite())
          e.failed();
        else
          e.expect(orvex::CMD_TIMED), e.gateOpen = true;
        commit(zap1, MAIN_COMMAND);
        break;
      case 2:  // timed group command
        if (chosen.empty())
          refused();
        else
          e.expect(orvex::CMD_GROUP_TIMED), e.gateOpen = true;
        commit(zap2, MAIN_GROUP_COMMAND);
        break;
      case 3:  // manual command: channel, then level
        if (chosen.empty())
          refused();
        else if (!e.channelWrite() || !e.levelWrite())
          e.failed();
        else
          e.expect(orvex::CMD_MANUAL), e.gateOpen = true;
        commit(zap3, MAIN_MANUAL_COMMAND);
        break;
      case 4:  // manual group command: mask, then level
        if (chosen.empty())
          refused();
        else if (!e.levelWrite())
          e.failed();
        else
          e.expect(orvex::CMD_MANUAL_GROUP), e.gateOpen = true;
        commit(zap4, MAIN_MANUAL_GROUP);
        break;
      case 5:  // self-test (its result is shown), then the reset that follows it
        e.expect(orvex::CMD_SELF_TEST);
        e.expect(orvex::CMD_RESET);
        e.reports++;
        e.gateOpen = true;
        SetCtrlVal(kMainPanel, MAIN_SELF_TEST, 1);
        commit(test, MAIN_SELF_TEST);
        break;
      case 6:  // reset: panels to their defaults, module reset, states read again
        e.expect(orvex::CMD_RESET);
        e.gateOpen = true;
        commit(reset_main, MAIN_RESET);
        break;
    }
  }

  long ticks_, commands_;
  VisasimControl sim_;
  Prediction expect_;
  std::mt19937 random_{20261218};
};

// The command codes the journal's entries stand for, in order.
std::vector<uint16_t> journaledCommands(const std::string& path) {
  static const std::map<std::string, uint16_t> codes = {
      {"init", orvex::CMD_RESET},         {"reset", orvex::CMD_RESET},
      {"self_test", orvex::CMD_SELF_TEST}, {"set_cmd_time", orvex::CMD_SET_TIME},
      {"start", orvex::CMD_START},        {"command", orvex::CMD_TIMED},
      {"group_command", orvex::CMD_GROUP_TIMED}, {"manual_cmd", orvex::CMD_MANUAL},
      {"manual_group_cmd", orvex::CMD_MANUAL_GROUP}};
  std::vector<uint16_t> found;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const auto entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_object()) continue;
    auto code = codes.find(entry.value("kind", ""));
    if (code != codes.end()) found.push_back(code->second);
  }
  return found;
}

// Whether every command of the trace has its journal entry, in the same
// order. The journal holds more: calls that failed before the module saw them.
bool journalHoldsTrace(const std::vector<uint16_t>& journal, const std::vector<uint16_t>& trace) {
  size_t at = 0;
  for (uint16_t code : trace) {
    while (at < journal.size() && journal[at] != code) ++at;
    if (at == journal.size()) return false;
    ++at;
  }
  return true;
}

bool check(bool ok, const char* what) {
  std::printf("%-60s %s\n", what, ok ? "ok" : "FAILED");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const long ticks = argc > 1 ? std::atol(argv[1]) : 200000;
  const long commands = argc > 2 ? std::atol(argv[2]) : 20000;
  if (ticks < 0 || commands < 70) {
    std::fprintf(stderr, "usage: orvex_soak [TICKS [COMMANDS (70 or more)]]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char dir[] = "/tmp/orvex-soak-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string systemFile = std::string(dir) + "/system.yaml";
  const std::string traceFile = std::string(dir) + "/trace";
  std::ofstream(systemFile) << describeSystem(planFaults());
  setenv("ORVEX_SIM_SYSTEM", systemFile.c_str(), 1);
  setenv("ORVEX_SIM_TRACE", traceFile.c_str(), 1);
  const std::string journalFile = std::string(dir) + "/journal.jsonl";
  tlorvex_journal_open(journalFile.c_str());

  VisasimControl sim{};
  if (visasimControlOpen(visaBindingDefaultLibrary(), &sim) != 0) {
    std::fprintf(stderr, "soak: cannot reach the simulator\n");
    return 1;
  }
  sim.clock_manual(1);
  static int instance;
  if (InitCVIRTEEx(&instance, argv, nullptr) == 0) return 1;

  Soak soak(ticks, commands, sim);
  uitest::setPopupResponder([&soak](const uitest::PopupRequest&) {
    soak.popups++;
    return 1;  // "yes" to the exit confirmation
  });
  uitest::setStartHook([&soak] {
    // The soak gives the ticks itself, as fast as they run; the panel's own
    // 100 ms timer would add ticks nobody counted.
    if (orvexui::Panel* panel = orvexui::Runtime::instance()->panel(kMainPanel))
      for (auto& timer : panel->timers) timer->timer->stop();
    soak.run();
    // Leaving reads the states once more, to say which channels are left on.
    soak.expected().poll();
    uitest::triggerMenuItem(kMainPanel, "MnuProgExit");
  });
  char commandLine[] = "";
  const int result = WinMain(&instance, nullptr, commandLine, 1);
  CloseCVIRTE();

  Prediction& e = soak.expected();
  const TraceCounts seen = readTrace(traceFile);
  const unsigned long long executed = sim.command_count();
  std::printf("soak: %ld ticks, %ld commands of all 7 kinds\n", ticks, commands);
  std::printf("module commands: predicted %zu, in the trace %zu, executed %llu\n", e.count,
              seen.commands.size(), executed);
  std::printf("state polls: predicted %lu, in the trace %lu; pop-ups: predicted %lu, seen %lu\n",
              e.polls, seen.polls, e.reports + 1, soak.popups);
  const double growth = static_cast<double>(soak.rssEnd - soak.rssWarm) / kMiB;
  std::printf("resident memory: %.2f MiB after warm-up, %.2f MiB at the end (%+.3f MiB)\n",
              static_cast<double>(soak.rssWarm) / kMiB, static_cast<double>(soak.rssEnd) / kMiB,
              growth);

  bool ok = check(result == 0, "the program exited normally");
  ok &= check(seen.commands == e.list(), "every command reached the module once, in order (trace)");
  ok &= check(executed == e.count, "the module executed exactly those commands");
  tlorvex_journal_close();
  ok &= check(journalHoldsTrace(journaledCommands(journalFile), seen.commands),
              "the command journal holds every command of the trace, in order");
  ok &= check(seen.polls == e.polls, "every state poll reached the module");
  ok &= check(soak.popups == e.reports + 1, "every failure and refusal was reported once");
#if defined(__SANITIZE_ADDRESS__)
  std::printf("%-60s %s\n", "resident memory grew by less than 1 MiB",
              "not judged under AddressSanitizer (its quarantine holds freed memory)");
#else
  ok &= check(growth < 1.0, "resident memory grew by less than 1 MiB");
#endif
  std::remove(traceFile.c_str());
  std::remove(journalFile.c_str());
  std::remove(systemFile.c_str());
  rmdir(dir);
  return ok ? 0 : 1;
}
