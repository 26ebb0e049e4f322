// The driver's entry points as tlorvex.cpp implements them. The exported
// tlorvex_* functions (journaled_calls.cpp) call these and journal each call.
#ifndef ORVEX_DRIVER_ENTRY_POINTS_H
#define ORVEX_DRIVER_ENTRY_POINTS_H

#include "visa/visa.h"

namespace entry {

// The new session comes back through vi, and the functions below take it by value.
ViStatus tlorvex_init(ViRsrc rsrcName, ViBoolean idQuery, ViBoolean reset, ViSession* vi);
ViStatus tlorvex_close(ViSession vi);
ViStatus tlorvex_reset(ViSession vi);
// No size travels with message, so the caller must provide an array large enough for the text.
ViStatus tlorvex_self_test(ViSession vi, ViInt16* result, ViChar message[]);
ViStatus tlorvex_revision_query(ViSession vi, ViChar driverRev[], ViChar instrRev[]);
// tlorvex_error_message_utf8 passes a zeroed array of 256 characters and reads the result as
// Windows-1251. On a status below VI_SUCCESS it returns that status without converting.
ViStatus tlorvex_error_message(ViSession vi, ViStatus status, ViChar message[]);
ViStatus tlorvex_set_cmd_time(ViSession vi, ViInt16 channel, ViReal64 time);
ViStatus tlorvex_start(ViSession vi, ViInt16 flags[]);
ViStatus tlorvex_command(ViSession vi, ViInt16 channel, ViReal64 time);
ViStatus tlorvex_group_command(ViSession vi, ViReal64 time, ViInt16 flags[]);
ViStatus tlorvex_manual_cmd(ViSession vi, ViInt16 channel, ViInt16 state);
ViStatus tlorvex_manual_group_cmd(ViSession vi, ViInt16 state, ViInt16 flags[]);
ViStatus tlorvex_state(ViSession vi, ViUInt16 states[]);

}  // namespace entry

#endif
