// The simulator's VISA operations. The exported vi* entry points forward here;
// nothing inside the library calls the exported names.
#ifndef ORVEX_SIM_VISA_LIBRARY_H
#define ORVEX_SIM_VISA_LIBRARY_H

#include <cstddef>
#include <cstdint>

#include "visa/visa.h"

namespace visasim {

ViStatus openDefaultRM(ViSession* vi);
ViStatus findRsrc(ViSession sesn, ViConstString expr, ViFindList* vi, ViUInt32* retCnt,
                  ViChar desc[]);
ViStatus findNext(ViFindList vi, ViChar desc[]);
ViStatus parseRsrc(ViSession rmSesn, ViConstRsrc name, ViUInt16* intfType, ViUInt16* intfNum,
                   ViChar rsrcClass[], ViChar expandedName[], ViChar alias[]);
ViStatus open(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViSession* vi);
ViStatus close(ViObject vi);
ViStatus getAttribute(ViObject vi, ViAttr attr, void* value);
ViStatus setAttribute(ViObject vi, ViAttr attr, ViAttrState value);
ViStatus statusDesc(ViObject vi, ViStatus status, ViChar desc[]);
// width: 8, 16 or 32 bits; values (count of them, at consecutive registers
// from `offset`) carry the data both ways. The first error ends a block; the
// values past it are left as they were.
ViStatus registerAccess(ViSession vi, ViUInt16 space, ViBusAddress offset, int width, bool write,
                        ViUInt32* values, size_t count = 1);

// Events: the sessions accept their resource class's VXI event types; nothing
// is ever raised, so a wait lasts its time-out.
ViStatus enableEvent(ViSession vi, ViEventType type, ViUInt16 mechanism);
ViStatus disableEvent(ViSession vi, ViEventType type, ViUInt16 mechanism);
ViStatus discardEvents(ViSession vi, ViEventType type, ViUInt16 mechanism);
ViStatus waitOnEvent(ViSession vi, ViEventType type, ViUInt32 timeoutMs, ViEventType* outType,
                     ViEvent* outContext);
// Locks, held in the system every process shares.
ViStatus lock(ViSession vi, ViAccessMode type, ViUInt32 timeoutMs, ViConstString requestedKey,
              ViChar accessKey[]);
ViStatus unlock(ViSession vi);

void resetSystem();
// Stops (or restarts) the process's clock; a process whose clock stops leaves
// the shared system and goes on with a copy of its state.
void useManualClock(bool manual);
unsigned long openObjectCount();
uint64_t registerReadCount();
uint64_t registerWriteCount();
uint64_t commandCount();
// The next handle issued is the first free one after `last`.
void setLastHandle(ViObject last);

}  // namespace visasim

#endif
