// The state-reading note of the main panel. Compiled with the module's
// Windows-1251 execution character set, like the texts it shows.
#include "app/state_reading.h"

#include <stdio.h>
#include <string.h>

#include "driver/tlorvex.h"
#include "ui/runtime/panel_runtime.h"

static StateReading reading = {STATES_STOPPED, 0, 0, {0}};

const StateReading* stateReading(void) {
  return &reading;
}

// "hh:mm:ss" of the local time `when`.
static void clockText(time_t when, char* out, size_t size) {
  struct tm local = {};
  localtime_r(&when, &local);
  strftime(out, size, "%H:%M:%S", &local);
}

// The note says nothing while the states are live.
static void showNote(int panel) {
  char since[16];
  char note[512];
  clockText(reading.since, since, sizeof since);
  switch (reading.mode) {
    case STATES_LIVE:
      note[0] = '\0';
      break;
    case STATES_STOPPED:
      snprintf(note, sizeof note, "Состояния каналов не обновляются с %s", since);
      break;
    case STATES_FAILING:
      snprintf(note, sizeof note, "Состояния каналов не считываются с %s: %s", since,
               reading.failureText);
      break;
  }
  SetCtrlVal(panel, MAIN_STATE_NOTE, note);
}

static void enter(StateReadingMode mode) {
  reading.mode = mode;
  reading.since = time(nullptr);
  reading.failure = 0;
  reading.failureText[0] = '\0';
}

void noteStatesStopped(int panel) {
  if (reading.mode == STATES_LIVE || reading.since == 0) enter(STATES_STOPPED);
  showNote(panel);
}

void noteStatesOfNewSession(int panel) {
  enter(STATES_STOPPED);
  showNote(panel);
}

void noteStatesRead(int panel) {
  if (reading.mode == STATES_LIVE) return;  // every tick: nothing to redraw
  enter(STATES_LIVE);
  showNote(panel);
}

int noteStateReadFailed(int panel, ViSession vi, ViStatus failing) {
  const int first = reading.mode != STATES_FAILING;
  if (first) enter(STATES_FAILING);
  if (first || failing != reading.failure) {
    reading.failure = failing;
    tlorvex_error_message(vi, failing, reading.failureText);
    showNote(panel);
  }
  return first;
}
