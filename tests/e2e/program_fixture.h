// Runs the whole program in-process: WinMain with the real run-time
// (offscreen), driver and simulator, a scenario driven from inside the event
// loop, and every pop-up answered and recorded.
#ifndef ORVEX_TESTS_E2E_PROGRAM_FIXTURE_H
#define ORVEX_TESTS_E2E_PROGRAM_FIXTURE_H

#include <gtest/gtest.h>

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_control.h"
#include "tests/support/runtime_testing.h"
#include "tests/support/scratch_dir.h"

// WinMain loads the main, selection and About panels in this order, and the
// run-time numbers panel handles from 1.
constexpr int kMain = 1;
constexpr int kSelect = 2;
constexpr int kAbout = 3;

struct SeenPopup {
  uitest::PopupKind kind;
  std::string title;
  std::string text;
  bool mainPanelShown;  // whether the main panel was on screen when it came
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The simulated system: an example file of sim/examples, or a description.
  void useExample(const std::string& name);
  void useSystem(const std::string& yaml);

  // Runs WinMain; `scenario` runs inside the event loop, then the program is
  // asked to exit (confirmed) unless the scenario already ended it. A program
  // that is still running a few seconds after that (an exit that failed, a
  // scenario that stopped half-way) is ended and the test fails.
  int runProgram(const std::function<void()>& scenario);

  // Operator helpers.
  void select(int channel, bool on = true);  // ticks or unticks a channel's box
  void typeTime(int control, const std::string& seconds);
  std::string stateShown(int channel);  // what channel's state indicator shows
  int intValue(int panel, int control);
  void tick(int times = 3);  // the panel timer's next ticks (it never ticks by itself)
  // Ticks the panel timer until `done` holds, a few ticks at most.
  bool eventually(const std::function<bool()>& done);
  // What channels' state indicators show, e.g. "101" for channels {2, 7, 9}.
  std::string statesOf(std::initializer_list<int> channels);
  void advanceClock(unsigned long long ms) { sim_.clock_advance_ms(ms); }
  unsigned long long registerReads() { return sim_.register_read_count(); }
  unsigned long long commands() { return sim_.command_count(); }

  // Pop-ups seen so far, and those with a title.
  std::vector<SeenPopup> popups;
  std::vector<SeenPopup> popupsTitled(const std::string& title) const;
  // Pop-ups other than the exit confirmation that ends every run.
  std::vector<SeenPopup> popupsBesidesExit() const;
  void clearPopups() { popups.clear(); }

  // Answer for confirmations (1 yes, 0 no); may be changed by a scenario.
  int confirmAnswer = 1;
  // Called for each pop-up before it is answered (e.g. to tick "while it is open").
  std::function<void(const SeenPopup&)> onPopup;

  bool exited_ = false;

 private:
  VisasimControl sim_{};
  std::unique_ptr<testsupport::ScratchDir> scratch_;  // this test's own folder for descriptions
  std::string systemFile_;
  std::unique_ptr<QObject> watchdog_;  // owns the timer that ends a program left running
};

// The real program with the operator's aids installed as the program's start
// installs them, in per-user folders of its own (state and config under
// scratch_), made afresh for each test and removed after it.
class AidedProgramTest : public ProgramTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path scratch_;
};

#endif
