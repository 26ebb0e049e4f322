// A recording ORVEX-2 driver: implements the thirteen functions of
// driver/tlorvex.h, records every call with its arguments, and answers as the
// test scripts it.
//
// Statuses: each function returns, in order, the statuses queued for it with
// queueStatus(), then its default (setDefaultStatus(), 0 unless set).
// Outputs: tlorvex_init writes initSession on a status of 0 or above and
// initSessionOnFailure on a negative one; tlorvex_self_test writes the
// scripted result and message unless setSelfTest(..., writes = false) says it
// leaves them untouched; tlorvex_error_message writes the text set for that
// status, else "driver error 0x%08X"; tlorvex_state writes the scripted states
// when its status is 0. tlorvex_revision_query always writes both texts.
// A hook (setCallHook) runs inside every call, after it is recorded, so a test
// can look at the caller's state at the moment of the call.
#ifndef ORVEX_TESTS_FAKES_FAKE_TLORVEX_H
#define ORVEX_TESTS_FAKES_FAKE_TLORVEX_H

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "driver/tlorvex.h"

namespace fake_driver {

constexpr ViSession kDefaultSession = 0x5001;

struct Call {
  std::string function;              // "tlorvex_init", "tlorvex_reset", ...
  ViSession vi = 0;                  // session argument (tlorvex_init: 0)
  std::string rsrcName;              // tlorvex_init
  ViBoolean idQuery = 0, reset = 0;  // tlorvex_init
  ViStatus status = 0;               // the status argument of tlorvex_error_message
  ViInt16 channel = 0;               // set_cmd_time, command, manual_cmd
  ViReal64 time = 0;                 // set_cmd_time, command, group_command
  ViInt16 state = 0;                 // manual_cmd, manual_group_cmd
  std::vector<ViInt16> flags;        // start, group_command, manual_group_cmd (24 values)
  ViStatus result = 0;               // what the fake returned
};

void reset();

// Statuses.
void queueStatus(const std::string& function, std::vector<ViStatus> statuses);
void setDefaultStatus(const std::string& function, ViStatus status);

// Outputs.
void setInitSession(ViSession session, ViSession onFailure = 0);
void setSelfTest(ViInt16 result, const std::string& message, bool writes = true);
void setRevision(const std::string& driverRev, const std::string& instrRev);
void setErrorText(ViStatus status, const std::string& text);
void setStates(const std::array<ViUInt16, TLORVEX_CHANNELS>& states);
void setCallHook(std::function<void(const Call&)> hook);

// Record.
const std::vector<Call>& calls();
std::vector<Call> callsOf(const std::string& function);
std::vector<std::string> functions();  // names in call order

}  // namespace fake_driver

#endif
