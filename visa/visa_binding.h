// Control of the VISA binding: which VISA library the vi* calls go to.
#ifndef ORVEX_VISA_BINDING_H
#define ORVEX_VISA_BINDING_H

#include "visa.h"

#ifdef __cplusplus
extern "C" {
#endif

// The simulated VXI system's library in the folder of this binding, where the
// build and the install put it.
const char* visaBindingDefaultLibrary(void);

// Points the binding at another library; the next vi* call loads it. NULL
// points it at the simulator.
void visaBindingUseLibrary(const char* path);

// Hands the binding a library loaded already (a dlopen handle the caller keeps
// open for as long as the binding uses it), so that it is loaded once, and
// resolves its entry points: VI_SUCCESS, or VI_ERROR_SYSTEM_ERROR when one the
// program needs is missing (visaBindingMissingEntryPoints names them). A NULL
// handle leaves the binding without a library: every call then answers
// VI_ERROR_LIBRARY_NFOUND, and `why` (one line) says why.
ViStatus visaBindingAdopt(const char* path, void* handle, const char* why);

// Loads the library now if it is not loaded: VI_SUCCESS, VI_ERROR_LIBRARY_NFOUND
// when there is none or it cannot be loaded, VI_ERROR_SYSTEM_ERROR when an
// entry point the program needs is missing. Without a choice made before
// (visaBindingUseLibrary, visaBindingAdopt, a program's start-up), the first
// call makes the programs' choice (visa_choice.h) itself.
ViStatus visaBindingLoad(void);

// The library in use after the choice ("" when none), whether it is the
// simulator (1) or not (0), and why there is none ("" when there is one).
// Each makes the choice first when none was made.
const char* visaBindingLibraryPath(void);
int visaBindingUsesSimulator(void);
const char* visaBindingProblem(void);

// The entry points the last library lacked, joined by ", ".
const char* visaBindingMissingEntryPoints(void);

#ifdef __cplusplus
}
#endif

#endif
