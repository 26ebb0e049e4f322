// Control of the VISA binding: which VISA library the vi* calls go to.
#ifndef ORVEX_VISA_BINDING_H
#define ORVEX_VISA_BINDING_H

#include "visa.h"

#ifdef __cplusplus
extern "C" {
#endif

// The simulated VXI system's library in the folder of this binding, where the
// build and the install put it; the binding uses it until told otherwise.
const char* visaBindingDefaultLibrary(void);

// Points the binding at another library; the next vi* call loads it. NULL
// returns to the simulator.
void visaBindingUseLibrary(const char* path);

// Loads the library now if it is not loaded: VI_SUCCESS, VI_ERROR_LIBRARY_NFOUND
// when it cannot be loaded, VI_ERROR_SYSTEM_ERROR when an entry point the
// program needs is missing.
ViStatus visaBindingLoad(void);

#ifdef __cplusplus
}
#endif

#endif
