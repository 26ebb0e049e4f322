// VISA operations the simulated system has no use for. They exist so that a
// client which resolves the whole VISA entry-point set still loads this
// library; each answers VI_ERROR_NSUP_OPER and, when tracing, leaves a line.
// Only the first argument (the session) is declared: the others are never read.
#include <string>

#include "abi_guard.h"
#include "io_trace.h"
#include "visa/visa.h"

namespace {

ViStatus unsupported(const char* name, ViObject vi) noexcept {
  return visasim::guarded(name, [&] {
    if (visasim::traceEnabled())
      visasim::traceCall(std::string(name) + "(" + visasim::traceHex(vi) + ", ...)",
                         VI_ERROR_NSUP_OPER);
    return VI_ERROR_NSUP_OPER;
  });
}

}  // namespace

#define VISASIM_UNSUPPORTED(name)                                                \
  extern "C" __attribute__((visibility("default"))) ViStatus name(ViObject vi) { \
    return unsupported(#name, vi);                                               \
  }

VISASIM_UNSUPPORTED(viRead)
VISASIM_UNSUPPORTED(viReadAsync)
VISASIM_UNSUPPORTED(viReadToFile)
VISASIM_UNSUPPORTED(viWrite)
VISASIM_UNSUPPORTED(viWriteAsync)
VISASIM_UNSUPPORTED(viWriteFromFile)
VISASIM_UNSUPPORTED(viAssertTrigger)
VISASIM_UNSUPPORTED(viReadSTB)
VISASIM_UNSUPPORTED(viClear)
VISASIM_UNSUPPORTED(viSetBuf)
VISASIM_UNSUPPORTED(viFlush)
VISASIM_UNSUPPORTED(viBufWrite)
VISASIM_UNSUPPORTED(viBufRead)
VISASIM_UNSUPPORTED(viPrintf)
VISASIM_UNSUPPORTED(viVPrintf)
VISASIM_UNSUPPORTED(viSPrintf)
VISASIM_UNSUPPORTED(viVSPrintf)
VISASIM_UNSUPPORTED(viScanf)
VISASIM_UNSUPPORTED(viVScanf)
VISASIM_UNSUPPORTED(viSScanf)
VISASIM_UNSUPPORTED(viVSScanf)
VISASIM_UNSUPPORTED(viQueryf)
VISASIM_UNSUPPORTED(viVQueryf)
VISASIM_UNSUPPORTED(viInstallHandler)
VISASIM_UNSUPPORTED(viUninstallHandler)
VISASIM_UNSUPPORTED(viTerminate)
VISASIM_UNSUPPORTED(viMapAddress)
VISASIM_UNSUPPORTED(viUnmapAddress)
VISASIM_UNSUPPORTED(viMoveIn8)
VISASIM_UNSUPPORTED(viMoveIn32)
VISASIM_UNSUPPORTED(viMoveOut8)
VISASIM_UNSUPPORTED(viMoveOut16)
VISASIM_UNSUPPORTED(viMoveOut32)
VISASIM_UNSUPPORTED(viMove)
VISASIM_UNSUPPORTED(viMoveAsync)
VISASIM_UNSUPPORTED(viMemAlloc)
VISASIM_UNSUPPORTED(viMemFree)
VISASIM_UNSUPPORTED(viGpibControlREN)
VISASIM_UNSUPPORTED(viGpibControlATN)
VISASIM_UNSUPPORTED(viGpibSendIFC)
VISASIM_UNSUPPORTED(viGpibCommand)
VISASIM_UNSUPPORTED(viGpibPassControl)
VISASIM_UNSUPPORTED(viVxiCommandQuery)
VISASIM_UNSUPPORTED(viAssertUtilSignal)
VISASIM_UNSUPPORTED(viAssertIntrSignal)
VISASIM_UNSUPPORTED(viMapTrigger)
VISASIM_UNSUPPORTED(viUnmapTrigger)
