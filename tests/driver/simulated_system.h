// A simulated VXI system for one test: an optional description file, the
// simulator's manual clock, and helpers to read the driver's texts.
#ifndef ORVEX_TESTS_DRIVER_SIMULATED_SYSTEM_H
#define ORVEX_TESTS_DRIVER_SIMULATED_SYSTEM_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <fstream>
#include <memory>
#include <string>

#include "driver/tlorvex.h"
#include "sim/sim_control.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/one_orvex_system.h"
#include "visa/visa_binding.h"

namespace driver_test {

constexpr char ORVEX_RESOURCE[] = "VXI0::24::INSTR";  // the ORVEX-2 of the default system
constexpr char OTHER_RESOURCE[] = "VXI0::16::INSTR";  // a register-based instrument there

class SimulatedSystem {
 public:
  // Must run before the first VISA call of the process: the simulator reads
  // its description when the first resource manager opens.
  explicit SimulatedSystem(const std::string& description = "") {
    if (!description.empty()) {
      scratch_ = std::make_unique<testsupport::ScratchDir>();
      if (!scratch_->made()) {
        ADD_FAILURE() << "no scratch folder for the system description";
        return;
      }
      path_ = scratch_->file("system.yaml");
      std::ofstream(path_) << description;
      setenv("ORVEX_SIM_SYSTEM", path_.c_str(), 1);
    } else {
      unsetenv("ORVEX_SIM_SYSTEM");
    }
    if (visasimControlOpen(visaBindingDefaultLibrary(), &control_) != 0) {
      ADD_FAILURE() << "simulator not loadable: " << visaBindingDefaultLibrary();
      return;
    }
    control_.clock_manual(1);
  }
  ~SimulatedSystem() {
    if (control_.library != nullptr) control_.reset_system();
    visasimControlClose(&control_);
  }
  SimulatedSystem(const SimulatedSystem&) = delete;
  SimulatedSystem& operator=(const SimulatedSystem&) = delete;

  void advanceMs(unsigned long long ms) { control_.clock_advance_ms(ms); }
  unsigned long openObjects() { return control_.open_object_count(); }

 private:
  std::unique_ptr<testsupport::ScratchDir> scratch_;  // this test's own folder
  std::string path_;
  VisasimControl control_{};
};

// Opens the ORVEX-2 of the running system, failing the test if it cannot.
inline ViSession openOrvex(const char* resource = ORVEX_RESOURCE) {
  ViSession vi = VI_NULL;
  ViStatus s = tlorvex_init(const_cast<ViRsrc>(resource), VI_TRUE, VI_TRUE, &vi);
  EXPECT_EQ(s, VI_SUCCESS) << "init of " << resource;
  EXPECT_NE(vi, VI_NULL);
  return vi;
}

inline std::string errorText(ViSession vi, ViStatus status) {
  ViChar text[256] = {};
  tlorvex_error_message(vi, status, text);
  return text;
}

inline std::array<ViUInt16, TLORVEX_CHANNELS> states(ViSession vi) {
  std::array<ViUInt16, TLORVEX_CHANNELS> out{};
  out.fill(0xFFFF);
  EXPECT_EQ(tlorvex_state(vi, out.data()), VI_SUCCESS);
  return out;
}

// The states of the 24 channels, with `on` for the listed channels and 0 for the rest.
inline std::array<ViUInt16, TLORVEX_CHANNELS> statesWith(std::initializer_list<int> channels,
                                                         ViUInt16 value = TLORVEX_STATE_ON) {
  std::array<ViUInt16, TLORVEX_CHANNELS> out{};
  for (int ch : channels) out[ch - 1] = value;
  return out;
}

inline std::array<ViInt16, TLORVEX_CHANNELS> flagsFor(std::initializer_list<int> channels) {
  std::array<ViInt16, TLORVEX_CHANNELS> out{};
  for (int ch : channels) out[ch - 1] = 1;
  return out;
}

}  // namespace driver_test

#endif
