/*
 * Drives a whole WinMain run from inside a test. SetUp opens the simulator's control, freezes its
 * clock and the panel timer, and installs a responder that records and answers pop-ups; runProgram
 * then hooks the scenario into the program's start and blocks until WinMain returns. Time passes
 * for the panel only through tick, eventually and advanceClock, so a scenario decides when states
 * are polled. AidedProgramTest wraps the same steps with per-test state and config folders, which
 * have to exist before the aids are installed.
 */
#include "program_fixture.h"

#include <QTimer>
#include <charconv>
#include <cstdlib>
#include <fstream>

#include "app/operator_aids.h"
#include "app/orvex.h"
#include "ui/runtime/panel_runtime.h"
#include "visa/visa_binding.h"

void ProgramTest::SetUp() {
  ASSERT_NE(InitCVIRTEEx(nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(visasimControlOpen(visaBindingDefaultLibrary(), &sim_), 0);
  // The simulator's clock moves only when a test moves it.
  sim_.clock_manual(1);
  // And the panel timer ticks only when a test ticks it.
  uitest::holdTimers(true);
  // Clears what an earlier test's useExample or useSystem left in the process environment; those
  // two must therefore be called after SetUp.
  unsetenv("ORVEX_SIM_SYSTEM");
  uitest::setPopupResponder([this](const uitest::PopupRequest& request) {
    SeenPopup seen{request.kind, request.title, request.text, uitest::panelVisible(kMain)};
    // Recorded before onPopup runs, so the callback finds this pop-up already in popups. The
    // answer is read after it, so the callback may still change confirmAnswer.
    popups.push_back(seen);
    if (onPopup) onPopup(seen);
    return request.kind == uitest::PopupKind::Confirm ? confirmAnswer : 1;
  });
}

void ProgramTest::TearDown() {
  // The responder and the start hook capture this fixture, so both go before it is destroyed.
  uitest::setPopupResponder({});
  uitest::setStartHook({});
  uitest::holdTimers(false);
  watchdog_.reset();
  scratch_.reset();
}

void ProgramTest::useExample(const std::string& name) {
  systemFile_ = std::string(ORVEX_EXAMPLES_DIR) + "/" + name;
  setenv("ORVEX_SIM_SYSTEM", systemFile_.c_str(), 1);
}

void ProgramTest::useSystem(const std::string& yaml) {
  if (!scratch_) scratch_ = std::make_unique<testsupport::ScratchDir>();
  ASSERT_TRUE(scratch_->made());
  systemFile_ = scratch_->file("system.yaml");
  // The temporary stream closes at the end of the statement, so the description is complete on
  // disk before the variable names it.
  std::ofstream(systemFile_) << yaml;
  setenv("ORVEX_SIM_SYSTEM", systemFile_.c_str(), 1);
}

int ProgramTest::runProgram(const std::function<void()>& scenario) {
  uitest::setStartHook([this, scenario] {
    scenario();
    if (!exited_) {
      // A scenario may have left the answer at 0, which would refuse the exit question.
      confirmAnswer = 1;
      uitest::triggerMenuItem(kMain, "MnuProgExit");
    }
    // Had the program left, its event loop would be gone before this fires.
    watchdog_ = std::make_unique<QObject>();
    // The watchdog object is the timer's context: resetting it once WinMain returns cancels the
    // shot, so it can't fire in a later test.
    QTimer::singleShot(3000, watchdog_.get(), [] {
      ADD_FAILURE() << "the program was still running 3 s after the scenario ended";
      QuitUserInterface(0);
    });
  });
  char commandLine[] = "";
  const int result = WinMain(nullptr, nullptr, commandLine, 1);
  watchdog_.reset();
  return result;
}

void ProgramTest::select(int channel, bool on) {
  // A click toggles the box, so it is sent only when the box differs from what is wanted.
  if ((intValue(kMain, selCtrl[channel - 1]) != 0) != on) {
    ASSERT_EQ(uitest::click(kMain, selCtrl[channel - 1]), 0);
  }
  ASSERT_EQ(intValue(kMain, selCtrl[channel - 1]) != 0, on) << "channel " << channel;
}

void ProgramTest::typeTime(int control, const std::string& seconds) {
  ASSERT_EQ(uitest::typeValue(kMain, control, seconds), 0);
  float value = 0;
  ASSERT_EQ(GetCtrlVal(kMain, control, &value), 0);
  // Read as the C locale reads it, whatever the test's locale: "1.5" or "1,5".
  std::string plain = seconds;
  for (char& c : plain)
    if (c == ',') c = '.';
  double expected = 0;
  // from_chars ignores the locale and takes only a point: "1,5" becomes "1.5" and parses as 1.5.
  // The tolerance covers the field's float against this double.
  std::from_chars(plain.data(), plain.data() + plain.size(), expected);
  ASSERT_NEAR(value, expected, 1e-4) << "time field " << control;
}

std::string ProgramTest::stateShown(int channel) {
  return uitest::displayedText(kMain, stateCtrl[channel - 1]);
}

int ProgramTest::intValue(int panel, int control) {
  int value = -12345;
  EXPECT_EQ(GetCtrlVal(panel, control, &value), 0) << "control " << control;
  return value;
}

void ProgramTest::tick(int times) {
  for (int i = 0; i < times; ++i)
    ASSERT_EQ(uitest::tickTimers(kMain), 1) << "the main panel's timer";
}

// Checks before each tick, so a condition that already holds costs none; the last check follows
// the fifth tick. The simulator's clock is not advanced here.
bool ProgramTest::eventually(const std::function<bool()>& done) {
  // A few ticks, for what needs more than one poll (a report, then a retry).
  for (int ticks = 0; ticks < 5; ++ticks) {
    if (done()) return true;
    uitest::tickTimers(kMain);
  }
  return done();
}

std::string ProgramTest::statesOf(std::initializer_list<int> channels) {
  std::string shown;
  for (int ch : channels) shown += stateShown(ch);
  return shown;
}

std::vector<SeenPopup> ProgramTest::popupsTitled(const std::string& title) const {
  std::vector<SeenPopup> found;
  for (const auto& p : popups)
    if (p.title == title) found.push_back(p);
  return found;
}

std::vector<SeenPopup> ProgramTest::popupsBesidesExit() const {
  std::vector<SeenPopup> found;
  // Both kind and title must match: a plain message under the same title is kept.
  for (const auto& p : popups)
    if (!(p.kind == uitest::PopupKind::Confirm && p.title == "Приборная панель ORVEX"))
      found.push_back(p);
  return found;
}

void AidedProgramTest::SetUp() {
  std::string pattern = ::testing::TempDir() + "orvex_aided_XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  // This path is separate from the base class's private scratch_, which holds system descriptions.
  scratch_ = pattern;
  std::filesystem::create_directories(scratch_ / "state");
  std::filesystem::create_directories(scratch_ / "config");
  setenv("XDG_STATE_HOME", (scratch_ / "state").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
  ProgramTest::SetUp();
  orvexaids::installOperatorAids();
}

void AidedProgramTest::TearDown() {
  ProgramTest::TearDown();
  std::filesystem::remove_all(scratch_);
}
