// Read-only views of the module's state for what the program adds around it
// (status line, keyboard, module list, tooltips), and the one change those
// additions make: Escape cancelling an armed help mode.
#ifndef ORVEX_APP_MODULE_VIEW_H
#define ORVEX_APP_MODULE_VIEW_H

#include "app/orvex.h"

// The record behind a value of the selection list; null when there is none.
const InstrRecord* ListedInstrument(int listValue);
// The module a driver session is open on; null when none is.
const InstrRecord* InstrumentInUse(void);
int InDemoMode(void);
int HelpModeArmed(void);
// Leaves help mode as if it had never been armed: flag cleared, normal cursor.
void CancelHelpMode(void);
// The help context a help request on the control would show.
unsigned int HelpContextOf(int panel, int control);
// F1: shows the control's topic, the main panel's general topic where the
// control has none (or none is focused: control 0). Changes nothing else: no
// snapshot, no restore, the polling gate as it was.
void ShowTopicOf(int panel, int control);

#endif
