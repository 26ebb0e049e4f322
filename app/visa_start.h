// The VISA library of this run: chosen at start, handed to the binding, and
// shown to the operator around the program's panels (the main window's title
// names the simulator; the About panel names the library's path, or why there
// is none). Without a library the program still starts: discovery fails and
// the panel runs in demo mode, its status line saying why.
#ifndef ORVEX_APP_VISA_START_H
#define ORVEX_APP_VISA_START_H

#include "visa/visa_choice.h"

// Chooses and hands the library to the binding; a choice that gives no
// library is one line on stderr.
void startVisa(const char* visaOption);

// The notes on the main and About panels for a choice.
void showVisaChoice(const orvexvisa::VisaChoice& choice);

#endif
