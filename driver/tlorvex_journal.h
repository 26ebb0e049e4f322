// The driver's command journal: every command a caller sends through the
// driver, appended as one JSON line (UTF-8) to a file the caller asks for.
// It is off until tlorvex_journal_open; a program that links the driver and
// never opens it gets no file. Writing it never changes a command's status.
//
// Each line holds: "time" (ISO 8601, local time with milliseconds and offset),
// "resource", "kind" (the driver function without its prefix: "init",
// "command", "group_command", ..., or "note" for a program's own note),
// "channels" and "times" where the call has them, "state" for the manual
// commands, "status" and "text" (the driver's text for that status, or the
// note). State reads are never written to the file.
//
// The file is rotated when a line would take it past 10 MiB: journal.jsonl
// becomes journal.jsonl.1, .1 becomes .2, .2 becomes .3, and the oldest goes.
// Several processes may write one journal: each line is written whole under
// an exclusive lock, which is waited for one second at most; past that the
// entry is not written and the journal reports it as failing (once). The
// file must be a regular file; a symbolic link, a FIFO or a device there is
// refused.
#ifndef ORVEX_TLORVEX_JOURNAL_H
#define ORVEX_TLORVEX_JOURNAL_H

#include <stddef.h>
#include <stdint.h>

#include "visa/visa.h"

#ifdef __cplusplus
extern "C" {
#endif

// Exported like the entry points of tlorvex.h (driver/tlorvex.map).
#pragma GCC visibility push(default)

// What a listener is told (the `event` of TlorvexJournalListener).
#define TLORVEX_JOURNAL_ENTRY 1          // a command or a note: what the file gets
#define TLORVEX_JOURNAL_STATE_READ 2     // a state read; never written to the file
#define TLORVEX_JOURNAL_WRITE_FAILED 3   // the file could not be written: `text` says why
#define TLORVEX_JOURNAL_WRITING_AGAIN 4  // after a failure, an entry was written again

// Answers of tlorvex_journal_status.
#define TLORVEX_JOURNAL_CLOSED 0
#define TLORVEX_JOURNAL_WRITING 1
#define TLORVEX_JOURNAL_FAILING (-1)

// One call as the journal knows it. Every pointer is valid only while the
// listener runs and is never null; texts are UTF-8.
typedef struct TlorvexJournalRecord {
  // "init", "close", "reset", "self_test", "set_cmd_time", "start", "command",
  // "group_command", "manual_cmd", "manual_group_cmd", "state", "note"; ""
  // for WRITE_FAILED and WRITING_AGAIN.
  const char* kind;
  const char* resource;  // the session's resource name; "" when unknown
  ViSession session;     // the driver's handle (VI_NULL for a failed init, a note)
  // When the call returned: CLOCK_REALTIME (for showing) and CLOCK_MONOTONIC
  // (for ordering and durations), in nanoseconds.
  int64_t realtimeNs;
  int64_t monotonicNs;
  // The channels the call names, 1..24, in rising order (a single-channel
  // call: that channel as given, even out of range); empty when none.
  const ViInt16* channels;
  int channelCount;
  // The times in seconds it names (set_cmd_time, command, group_command: one);
  // empty when none.
  const ViReal64* times;
  int timeCount;
  int hasState;   // 1 for the manual commands: `state` is TLORVEX_ON or TLORVEX_OFF
  int state;
  ViStatus status;   // what the driver returned
  const char* text;  // the driver's text for `status` (a self-test: its message;
                     // a note: the note; WRITE_FAILED: why; WRITING_AGAIN: the path)
  // A state read that succeeded: the 24 states tlorvex_state wrote
  // (TLORVEX_STATE_OFF/ON/FAULT); null otherwise.
  const ViUInt16* states;
} TlorvexJournalRecord;

typedef void (*TlorvexJournalListener)(int event, const TlorvexJournalRecord* record,
                                       void* context);

// Starts the journal in `path` (UTF-8), or, for null or "", in
// $XDG_STATE_HOME/orvex/journal.jsonl (~/.local/state when it is unset),
// creating the folders. A journal already open is closed first. When the file
// cannot be opened the journal stays on and tries again with every command;
// the result is then VI_ERROR_IO and tlorvex_journal_status tells why.
ViStatus tlorvex_journal_open(const char* path);
ViStatus tlorvex_journal_close(void);

// One listener per process (null removes it). It is told of every entry,
// whether or not a file is open, of every state read, once of each write
// failure and once when writing works again, on the thread that made the
// call and after the call's own work is done.
void tlorvex_journal_listen(TlorvexJournalListener listener, void* context);

// TLORVEX_JOURNAL_CLOSED, _WRITING (text: the file's path) or _FAILING
// (text: why it cannot be written). The text is cut to fit `size`.
int tlorvex_journal_status(char text[], size_t size);

// Journals a note of the program's own ("kind": "note", status 0), for the
// module named by `resource` (UTF-8; null or "" for none), with `text`
// (UTF-8; what is not UTF-8 is replaced; cut to 4096 bytes). The listener
// hears it as an entry.
// VI_SUCCESS when it was written or the journal is closed; VI_ERROR_IO when
// the file could not be written; VI_ERROR_PARAMETER2 for a null text.
ViStatus tlorvex_journal_note(const char* resource, const char* text);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
