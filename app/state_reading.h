// Whether the channel states on the main panel are being read: live, stopped
// (the display is no longer refreshed), or failing since a state read first
// failed. This is the one place that knows it: the main panel's note shows
// it, and anything else that tells the operator (a status line) reads it here.
#ifndef ORVEX_APP_STATE_READING_H
#define ORVEX_APP_STATE_READING_H

#include <time.h>

#include "visa/visa.h"

enum StateReadingMode {
  STATES_STOPPED,  // not read: no module, no command yet, or reads stopped by a menu action
  STATES_LIVE,     // the last tick read them
  STATES_FAILING,  // the reads fail; reported once, retried on every tick
};

struct StateReading {
  StateReadingMode mode;
  time_t since;            // when this mode began (failing: the first failed read)
  ViStatus failure;        // the last failing status while failing, else 0
  char failureText[256];   // the driver's text for it, Windows-1251
};

// The current state; never null.
const StateReading* stateReading(void);

// The main panel's text control that shows the note.
enum { MAIN_STATE_NOTE = 131 };

// The display stops being refreshed. A run of failures stays a run of
// failures: stopping the reads does not make the next failure a new one.
void noteStatesStopped(int panel);
// The module in use changed or closed: whatever its reads did is forgotten.
void noteStatesOfNewSession(int panel);
// A state read succeeded.
void noteStatesRead(int panel);
// A state read failed with `failing`; asks the driver for its text. Returns 1
// when this is the first failure since the reads last worked (the caller
// reports it), 0 while the same run of failures goes on.
int noteStateReadFailed(int panel, ViSession vi, ViStatus failing);

#endif
