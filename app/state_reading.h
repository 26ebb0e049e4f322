// Whether the channel states on the main panel are current: live (read within
// the last two ticks), stopped (not read for two ticks, for whatever reason:
// the gate closed, help mode, no module, before the first read), or failing
// since a state read first failed. This is the one place that knows it: the
// main panel's note and the state cells show it (a cell that is not current
// is drawn faded, with its last value), and anything else that tells the
// operator (a status line) reads it here.
#ifndef ORVEX_APP_STATE_READING_H
#define ORVEX_APP_STATE_READING_H

#include <time.h>

#include "visa/visa.h"

enum StateReadingMode {
  STATES_STOPPED,  // not read within the last two ticks, or the cells show no read value
  STATES_LIVE,     // read within the last two ticks
  STATES_FAILING,  // the last read failed; reported once, retried on every tick
};

struct StateReading {
  StateReadingMode mode;
  time_t since;           // when this mode began; failing: when the run of failures began
  ViStatus failure;       // the run of failures: its last status; 0 once a read works
  char failureText[256];  // the driver's text for it, Windows-1251
  time_t failingSince;    // when the run of failures began; 0 when there is none
  int ticksUnread;        // ticks in a row that attempted no read
  int readThisSession;    // a read has worked since the module was opened (or the start)
};

// The current state; never null.
const StateReading* stateReading(void);

// The main panel's text control that shows the note.
enum { MAIN_STATE_NOTE = 131 };

// The cells stop showing read values now (they were reset to defaults). A
// run of failures stays a run of failures: stopping the reads does not make
// the next failure a new one.
void noteStatesStopped(int panel);
// The module in use changed or closed: whatever its reads did is forgotten.
void noteStatesOfNewSession(int panel);
// A tick that attempted no read; the second in a row makes the cells not current.
void noteTickWithoutRead(int panel);
// A state read succeeded and all 24 cells were written.
void noteStatesRead(int panel);
// A state read failed with `failing`; asks the driver for its text. Returns 1
// when this is the first failure since the reads last worked (the caller
// reports it), 0 while the same run of failures goes on.
int noteStateReadFailed(int panel, ViSession vi, ViStatus failing);

#endif
