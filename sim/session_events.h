// The VISA events of one session: which event types it accepts (those of its
// resource class) and for which mechanisms each is enabled. The simulated
// devices raise none of them, so the queue stays empty: a wait times out and a
// discard finds nothing. No handler can be installed, so only the queue can be
// enabled.
#ifndef ORVEX_SIM_SESSION_EVENTS_H
#define ORVEX_SIM_SESSION_EVENTS_H

#include <map>

#include "visa/visa.h"
#include "vxi_system.h"

namespace visasim {

class SessionEvents {
 public:
  ViStatus enable(ResourceClass cls, ViEventType type, ViUInt16 mechanism);
  ViStatus disable(ResourceClass cls, ViEventType type, ViUInt16 mechanism);
  ViStatus discard(ResourceClass cls, ViEventType type, ViUInt16 mechanism) const;
  // VI_SUCCESS when the caller is to wait out its time-out (and then answer
  // VI_ERROR_TMO); otherwise what to answer at once.
  ViStatus mayWait(ResourceClass cls, ViEventType type) const;

 private:
  std::map<ViEventType, ViUInt16> enabled_;  // type -> mechanisms
};

}  // namespace visasim

#endif
