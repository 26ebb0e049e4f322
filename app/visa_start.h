// The VISA library of this run: chosen at start, handed to the binding, and
// shown to the operator around the program's panels (the main window's title
// names the simulator; the About panel names the library's path).
#ifndef ORVEX_APP_VISA_START_H
#define ORVEX_APP_VISA_START_H

#include "visa/visa_choice.h"

// false, with one line on stderr, when the choice cannot be made.
bool startVisa(const char* visaOption);

// The notes on the main and About panels for a choice.
void showVisaChoice(const orvexvisa::VisaChoice& choice);

#endif
