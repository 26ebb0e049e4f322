// The driver's command journal: every command a caller sends through the
// driver, appended as one JSON line (UTF-8) to a file the caller asks for.
// It is off until tlorvex_journal_open; a program that links the driver and
// never opens it gets no file. Writing it never changes a command's status.
//
// Each line holds: "time" (ISO 8601, local time with milliseconds and offset),
// "resource", "kind" (the driver function without its prefix: "init",
// "command", "group_command", ...), "channels" and "times" where the call has
// them, "state" for the manual commands, "status" and "text" (the driver's
// text for that status).
//
// The file is rotated when a line would take it past 10 MiB: journal.jsonl
// becomes journal.jsonl.1, .1 becomes .2, .2 becomes .3, and the oldest goes.
#ifndef ORVEX_TLORVEX_JOURNAL_H
#define ORVEX_TLORVEX_JOURNAL_H

#include <stddef.h>

#include "visa/visa.h"

#ifdef __cplusplus
extern "C" {
#endif

// Exported like the entry points of tlorvex.h (driver/tlorvex.map).
#pragma GCC visibility push(default)

// What a listener is told.
#define TLORVEX_JOURNAL_ENTRY 1         // text: one journal line (JSON, no newline)
#define TLORVEX_JOURNAL_POLL 2          // text: a state read as JSON; never written to the file
#define TLORVEX_JOURNAL_WRITE_FAILED 3  // text: why the file could not be written (UTF-8)

// Answers of tlorvex_journal_status.
#define TLORVEX_JOURNAL_CLOSED 0
#define TLORVEX_JOURNAL_WRITING 1
#define TLORVEX_JOURNAL_FAILING (-1)

typedef void (*TlorvexJournalListener)(int event, const char* text, void* context);

// Starts the journal in `path` (UTF-8), or, for null or "", in
// $XDG_STATE_HOME/orvex/journal.jsonl (~/.local/state when it is unset),
// creating the folders. A journal already open is closed first. When the file
// cannot be opened the journal stays on and tries again with every command;
// the result is then VI_ERROR_IO and tlorvex_journal_status tells why.
ViStatus tlorvex_journal_open(const char* path);
ViStatus tlorvex_journal_close(void);

// One listener per process (null removes it). It is told of every entry,
// whether or not a file is open, of every state read, and once of each
// write failure, on the thread that made the call.
void tlorvex_journal_listen(TlorvexJournalListener listener, void* context);

// TLORVEX_JOURNAL_CLOSED, _WRITING (text: the file's path) or _FAILING
// (text: why it cannot be written). The text is cut to fit `size`.
int tlorvex_journal_status(char text[], size_t size);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
