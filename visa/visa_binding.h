// Control of the VISA binding: which VISA library the vi* calls go to.
#ifndef ORVEX_VISA_BINDING_H
#define ORVEX_VISA_BINDING_H

#include "visa.h"

#ifdef __cplusplus
extern "C" {
#endif

// The library fixed at build time (the simulator built here unless configured).
const char* visaBindingDefaultLibrary(void);

// Points the binding at another library; the next vi* call loads it. Used by
// tests; NULL returns to the build-time default.
void visaBindingUseLibrary(const char* path);

// Loads the library now if it is not loaded: VI_SUCCESS, VI_ERROR_LIBRARY_NFOUND
// when it cannot be loaded, VI_ERROR_SYSTEM_ERROR when an entry point the
// program needs is missing.
ViStatus visaBindingLoad(void);

#ifdef __cplusplus
}
#endif

#endif
