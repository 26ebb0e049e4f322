// tlorvex: the ORVEX-2 module driver. Thirteen functions, each returning a VISA
// status: 0 success, negative error, positive warning. Texts are Windows-1251,
// at most 255 bytes plus the terminator; tlorvex_error_message_utf8 gives them
// in UTF-8.
#ifndef ORVEX_TLORVEX_H
#define ORVEX_TLORVEX_H

#include "visa/visa.h"

#ifdef __cplusplus
extern "C" {
#endif

// The library is built with hidden visibility: what is declared here is its
// interface, and driver/tlorvex.map lists each name it exports.
#pragma GCC visibility push(default)

// Channel states written by tlorvex_state.
#define TLORVEX_STATE_OFF 0
#define TLORVEX_STATE_ON 1
#define TLORVEX_STATE_FAULT 2

// On/off values of the manual commands.
#define TLORVEX_OFF 0
#define TLORVEX_ON 1

#define TLORVEX_CHANNELS 24

// The driver's own status codes.
#define TLORVEX_ERROR_CMD_REFUSED \
  ((ViStatus)(VI_INSTR_ERROR_OFFSET + 0))                               // module refused a command
#define TLORVEX_ERROR_NOT_OPEN ((ViStatus)(VI_INSTR_ERROR_OFFSET + 1))  // session not open
#define TLORVEX_ERROR_NO_TIME \
  ((ViStatus)(VI_INSTR_ERROR_OFFSET + 2))  // start without a stored time

ViStatus tlorvex_init(ViRsrc rsrcName, ViBoolean idQuery, ViBoolean reset, ViSession* vi);
ViStatus tlorvex_close(ViSession vi);
ViStatus tlorvex_reset(ViSession vi);
ViStatus tlorvex_self_test(ViSession vi, ViInt16* result, ViChar message[]);
ViStatus tlorvex_revision_query(ViSession vi, ViChar driverRev[], ViChar instrRev[]);
ViStatus tlorvex_error_message(ViSession vi, ViStatus status, ViChar message[]);
ViStatus tlorvex_set_cmd_time(ViSession vi, ViInt16 channel, ViReal64 time);
ViStatus tlorvex_start(ViSession vi, ViInt16 flags[]);
ViStatus tlorvex_command(ViSession vi, ViInt16 channel, ViReal64 time);
ViStatus tlorvex_group_command(ViSession vi, ViReal64 time, ViInt16 flags[]);
ViStatus tlorvex_manual_cmd(ViSession vi, ViInt16 channel, ViInt16 state);
ViStatus tlorvex_manual_group_cmd(ViSession vi, ViInt16 state, ViInt16 flags[]);
ViStatus tlorvex_state(ViSession vi, ViUInt16 states[]);

// The text tlorvex_error_message gives, in UTF-8, in `message` of `size`
// bytes. TLORVEX_UTF8_MESSAGE_SIZE bytes hold any text; a smaller buffer gets
// the text cut after the last whole character that fits.
#define TLORVEX_UTF8_MESSAGE_SIZE 768
ViStatus tlorvex_error_message_utf8(ViSession vi, ViStatus status, ViChar message[], size_t size);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
