// Fixtures for unit tests of the application module against the fakes. A test
// file includes "app/orvex.cpp" first (so its private state is in reach) and
// then this header. Every test file is compiled with the module's Windows-1251
// execution character set, so Russian literals compare byte for byte.
#ifndef ORVEX_TESTS_APP_MODULE_FIXTURE_H
#define ORVEX_TESTS_APP_MODULE_FIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/state_reading.cpp"  // the state-reading note, its private state in reach
#include "tests/fakes/fake_journal.h"
#include "tests/fakes/fake_panel_runtime.h"
#include "tests/fakes/fake_tlorvex.h"
#include "tests/fakes/fake_visa.h"

namespace orvex_test {

constexpr int kTimerControl = 130;
constexpr ViSession kSession = fake_driver::kDefaultSession;
constexpr ViStatus kDriverError = TLORVEX_ERROR_CMD_REFUSED;
constexpr ViStatus kDriverWarning = VI_WARN_NSUP_RESET;

// The controls of "orvex.uir" that the module reads or writes, with the value
// types and defaults of the panel resource.
inline void declareOrvexPanels() {
  using fake_ui::declareControl;
  for (int id : {(int)MAIN_ERROR_LED, (int)MAIN_MODULE_LED, (int)MAIN_INTF_NUM, (int)MAIN_SLOT,
                 (int)MAIN_MAINFRAME_LA, (int)MAIN_SELF_TEST})
    declareControl(PANEL_MAIN, id, 0);
  declareControl(PANEL_MAIN, MAIN_MANUAL_SWITCH, 1);  // 1 reads "off"
  declareControl(PANEL_MAIN, MAIN_COMMON_TIME, 1.0f);
  declareControl(PANEL_MAIN, MAIN_STATE_NOTE, std::string(""));
  for (int i = 0; i < kChannels; i++) {
    declareControl(PANEL_MAIN, selCtrl[i], 0);
    declareControl(PANEL_MAIN, timeCtrl[i], 1.0f);
    declareControl(PANEL_MAIN, stateCtrl[i], 0);
  }
  fake_ui::declareList(PANEL_SELECT, SELECT_LIST);
  declareControl(PANEL_ABOUT, ABOUT_VERSION, std::string(""));
  declareControl(PANEL_ABOUT, ABOUT_DRIVER, std::string("initial"));
}

// Every module variable back to its start value, so a test binary also runs
// all its cases in one process.
inline void resetModuleState() {
  memset(panels, 0, sizeof panels);
  instrSession = 0;
  status = 0;
  demoMode = helpMode = pollEnabled = 0;
  channelNo = 0;
  cmdTime = 0;
  manualState = 0;
  memset(chanFlags, 0, sizeof chanFlags);
  memset(chanState, 0, sizeof chanState);
  memset(msgBuf, 0, sizeof msgBuf);
  curInstr = nullptr;
  memset(instrTable, 0, sizeof instrTable);
  instrCount = 0;
  rmSession = 0;
  memset(rsrcDesc, 0, sizeof rsrcDesc);
  findList = 0;
  findCount = 0;
  visaStatus = 0;
  listIndex = 0;
  listedCount = 0;
  memset(driverRev, 0, sizeof driverRev);
  memset(instrRev, 0, sizeof instrRev);
  memset(savedSelect, 0, sizeof savedSelect);
  memset(savedTime, 0, sizeof savedTime);
  savedCommonTime = 0;
  reading = StateReading{};
  cellsNotCurrent = -1;
}

inline InstrRecord orvexRecord(const char* name, ViUInt16 slot, ViUInt16 la, ViUInt16 intfNum = 0,
                               ViUInt16 mainframeLA = 0) {
  InstrRecord r = {};
  snprintf(r.rsrcName, sizeof r.rsrcName, "%s", name);
  r.modelCode = kOrvexModelCode;
  r.intfNum = intfNum;
  r.mainframeLA = mainframeLA;
  r.la = la;
  r.slot = slot;
  snprintf(r.intfType, sizeof r.intfType, "VXI");
  return r;
}

// A fresh module, the fakes reset and the panel resource declared; no panel loaded.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_visa::reset();
    fake_driver::reset();
    fake_ui::reset();
    resetModuleState();
    declareOrvexPanels();
  }

  // The module must only use panels and controls that exist, with their types.
  void TearDown() override {
    for (const fake_ui::Error& e : fake_ui::errors())
      ADD_FAILURE() << "run-time refused " << e.op << " on panel " << e.panel << " control "
                    << e.control << ": " << e.status;
  }

  static std::vector<std::string> popupTitles() {
    std::vector<std::string> titles;
    for (const fake_ui::Popup& p : fake_ui::popups()) titles.push_back(p.title);
    return titles;
  }

  // Calls made by the module to the driver, the error-text query left out.
  static std::vector<std::string> commandCalls() {
    std::vector<std::string> names;
    for (const std::string& f : fake_driver::functions())
      if (f != "tlorvex_error_message") names.push_back(f);
    return names;
  }

  // Records the polling gate at every driver call the module makes.
  void watchGateAtDriverCalls() {
    fake_driver::setCallHook([this](const fake_driver::Call& c) {
      gateAtCall.push_back({c.function, pollEnabled});
    });
  }
  std::vector<std::pair<std::string, int>> gateAtCall;
};

// The three panels loaded as start-up loads them; the journal starts empty.
class PanelsTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    panels[0] = LoadPanel(0, "orvex.uir", PANEL_MAIN);
    panels[1] = LoadPanel(panels[0], "orvex.uir", PANEL_SELECT);
    panels[2] = LoadPanel(panels[0], "orvex.uir", PANEL_ABOUT);
    ASSERT_GT(panels[0], 0);
    ASSERT_GT(panels[1], 0);
    ASSERT_GT(panels[2], 0);
    fake_journal::reset();
  }

  int mainPanel() const { return panels[0]; }
  int selectPanel() const { return panels[1]; }
  int aboutPanel() const { return panels[2]; }

  // A module open on instrTable[0], as SetCurInstr leaves it.
  void openModule() {
    instrTable[0] = orvexRecord("VXI0::24::INSTR", 5, 24);
    instrTable[0].session = kSession;
    curInstr = &instrTable[0];
    instrSession = kSession;
  }

  void select(std::initializer_list<int> channels) {
    for (int channel : channels) fake_ui::setValue(mainPanel(), selCtrl[channel - 1], 1);
  }
  void setMain(int control, fake_ui::Value v) { fake_ui::setValue(mainPanel(), control, v); }
  int mainInt(int control) const { return fake_ui::intValue(mainPanel(), control); }
  float mainFloat(int control) const { return fake_ui::floatValue(mainPanel(), control); }

  int commit(CtrlCallbackPtr callback, int control) {
    return callback(mainPanel(), control, EVENT_COMMIT, nullptr, 0, 0);
  }
  int tick() { return teimer(mainPanel(), kTimerControl, EVENT_TIMER_TICK, nullptr, 0, 0); }
};

}  // namespace orvex_test

#endif
