// The state-reading note of the main panel. Compiled with the module's
// Windows-1251 execution character set, like the texts it shows.
#include "app/state_reading.h"

#include <stdio.h>
#include <string.h>

#include "app/orvex.h"
#include "driver/tlorvex.h"
#include "ui/runtime/panel_runtime.h"

static StateReading reading = {STATES_STOPPED, 0, 0, {0}, 0, 0};
static int cellsNotCurrent = -1;  // how the cells are drawn: -1 not yet told

const StateReading* stateReading(void) {
  return &reading;
}

// "hh:mm:ss" of the local time `when`.
static void clockText(time_t when, char* out, size_t size) {
  struct tm local = {};
  localtime_r(&when, &local);
  strftime(out, size, "%H:%M:%S", &local);
}

// The cells are current exactly while the reads are live; drawn again only
// when that changes.
static void drawCells(int panel) {
  const int notCurrent = reading.mode != STATES_LIVE;
  if (notCurrent == cellsNotCurrent) return;
  cellsNotCurrent = notCurrent;
  for (int i = 0; i < kChannels; i++)
    SetCtrlAttribute(panel, stateCtrl[i], ATTR_NOT_CURRENT, notCurrent);
}

// The note says nothing while the states are live.
static void show(int panel) {
  char since[16];
  char note[512];
  clockText(reading.since, since, sizeof since);
  switch (reading.mode) {
    case STATES_LIVE:
      note[0] = '\0';
      break;
    case STATES_STOPPED:
      // Before any read the cells hold no reading at all, not an old one.
      if (reading.readThisSession)
        snprintf(note, sizeof note, "Состояния каналов не обновляются с %s", since);
      else
        snprintf(note, sizeof note, "Состояния каналов не прочитаны");
      break;
    case STATES_FAILING:
      snprintf(note, sizeof note, "Состояния каналов не считываются с %s: %s", since,
               reading.failureText);
      break;
  }
  SetCtrlVal(panel, MAIN_STATE_NOTE, note);
  drawCells(panel);
}

static void forgetFailures(void) {
  reading.failure = 0;
  reading.failureText[0] = '\0';
  reading.failingSince = 0;
}

void noteStatesStopped(int panel) {
  if (reading.mode != STATES_STOPPED || reading.since == 0) {
    reading.mode = STATES_STOPPED;
    reading.since = time(nullptr);
  }
  show(panel);
}

void noteStatesOfNewSession(int panel) {
  forgetFailures();
  reading.readThisSession = 0;
  reading.ticksUnread = 0;
  reading.mode = STATES_STOPPED;
  reading.since = time(nullptr);
  show(panel);
}

void noteTickWithoutRead(int panel) {
  if (reading.ticksUnread < 2) reading.ticksUnread++;
  if (reading.ticksUnread >= 2 && reading.mode != STATES_STOPPED) noteStatesStopped(panel);
}

void noteStatesRead(int panel) {
  reading.ticksUnread = 0;
  reading.readThisSession = 1;
  forgetFailures();
  if (reading.mode == STATES_LIVE) return;  // every tick: nothing to redraw
  reading.mode = STATES_LIVE;
  reading.since = time(nullptr);
  show(panel);
}

int noteStateReadFailed(int panel, ViSession vi, ViStatus failing) {
  reading.ticksUnread = 0;
  const int first = reading.failingSince == 0;
  if (first) reading.failingSince = time(nullptr);
  const int changed = first || failing != reading.failure || reading.mode != STATES_FAILING;
  if (first || failing != reading.failure) {
    reading.failure = failing;
    tlorvex_error_message(vi, failing, reading.failureText);
  }
  reading.mode = STATES_FAILING;
  reading.since = reading.failingSince;
  if (changed) show(panel);
  return first;
}
