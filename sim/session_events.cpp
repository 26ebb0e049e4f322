/*
 * Keeps, for one session, which mechanisms are enabled for each event type, and answers the VISA
 * enable, disable, discard and wait checks from it. Each call first checks the event type against
 * the resource class. Enabling adds bits to enabled_, disabling removes them, and mayWait looks
 * there for a queue. An entry whose mask reaches zero is erased.
 */
#include "session_events.h"

#include <algorithm>
#include <iterator>

namespace visasim {

namespace {

constexpr ViUInt16 kMechanisms = VI_QUEUE | VI_HNDLR | VI_SUSPEND_HNDLR;

// The events a VXI resource of each class can raise.
bool accepts(ResourceClass cls, ViEventType type) {
  static constexpr ViEventType instr[] = {VI_EVENT_IO_COMPLETION, VI_EVENT_TRIG,
                                          VI_EVENT_SERVICE_REQ,   VI_EVENT_VXI_SIGP,
                                          VI_EVENT_VXI_VME_INTR,  VI_EVENT_EXCEPTION};
  static constexpr ViEventType memacc[] = {VI_EVENT_IO_COMPLETION, VI_EVENT_EXCEPTION};
  static constexpr ViEventType backplane[] = {VI_EVENT_TRIG, VI_EVENT_VXI_VME_SYSFAIL,
                                              VI_EVENT_VXI_VME_SYSRESET, VI_EVENT_EXCEPTION};
  auto in = [type](const auto& list) {
    return std::find(std::begin(list), std::end(list), type) != std::end(list);
  };
  switch (cls) {
    case ResourceClass::Instr:
      return in(instr);
    case ResourceClass::Memacc:
      return in(memacc);
    case ResourceClass::Backplane:
      return in(backplane);
  }
  return false;
}

// Disable and discard take every enabled type and any set of mechanisms.
ViStatus checkTypeAndMechanisms(ResourceClass cls, ViEventType type, ViUInt16 mechanism) {
  // VI_ALL_ENABLED_EVENTS is let through before the class is asked, since it is in none of the
  // class lists.
  if (type != VI_ALL_ENABLED_EVENTS && !accepts(cls, type)) return VI_ERROR_INV_EVENT;
  if (mechanism != VI_ALL_MECH && (mechanism == 0 || (mechanism & ~kMechanisms) != 0))
    return VI_ERROR_INV_MECH;
  return VI_SUCCESS;
}

}  // namespace

ViStatus SessionEvents::enable(ResourceClass cls, ViEventType type, ViUInt16 mechanism) {
  // The lists hold single types only, so VI_ALL_ENABLED_EVENTS is refused here, unlike in disable
  // and discard.
  if (!accepts(cls, type)) return VI_ERROR_INV_EVENT;
  // The queue, a handler, or the queue with a handler; never both handler kinds.
  const bool valid = mechanism == VI_QUEUE || mechanism == VI_HNDLR ||
                     mechanism == VI_SUSPEND_HNDLR || mechanism == (VI_QUEUE | VI_HNDLR) ||
                     mechanism == (VI_QUEUE | VI_SUSPEND_HNDLR);
  if (!valid) return VI_ERROR_INV_MECH;
  // Any request with a handler bit ends here, so VI_QUEUE | VI_HNDLR enables nothing, not even its
  // queue half. Only VI_QUEUE gets past this line.
  if ((mechanism & (VI_HNDLR | VI_SUSPEND_HNDLR)) != 0) return VI_ERROR_HNDLR_NINSTALLED;
  // The lookup creates a missing entry with mask 0; this is safe to do only after the checks, as
  // the bits added below leave no empty entry behind.
  ViUInt16& on = enabled_[type];
  if ((on & mechanism) == mechanism) return VI_SUCCESS_EVENT_EN;
  on |= mechanism;
  return VI_SUCCESS;
}

ViStatus SessionEvents::disable(ResourceClass cls, ViEventType type, ViUInt16 mechanism) {
  if (const ViStatus s = checkTypeAndMechanisms(cls, type, mechanism); s != VI_SUCCESS) return s;
  bool any = false;
  // Erasing returns the following iterator, so the walk goes on correctly when an entry disappears
  // under it.
  for (auto it = enabled_.begin(); it != enabled_.end();) {
    if (type == VI_ALL_ENABLED_EVENTS || it->first == type) {
      // Read before the bits are cleared: it records whether the call switched anything off, which
      // separates VI_SUCCESS from VI_SUCCESS_EVENT_DIS.
      any |= (it->second & mechanism) != 0;
      it->second &= static_cast<ViUInt16>(~mechanism);
    }
    it = it->second == 0 ? enabled_.erase(it) : std::next(it);
  }
  return any ? VI_SUCCESS : VI_SUCCESS_EVENT_DIS;
}

ViStatus SessionEvents::discard(ResourceClass cls, ViEventType type, ViUInt16 mechanism) const {
  if (const ViStatus s = checkTypeAndMechanisms(cls, type, mechanism); s != VI_SUCCESS) return s;
  // No session state is consulted: once the arguments pass, the answer is the same.
  return VI_SUCCESS_QUEUE_EMPTY;
}

// Decides only whether a wait is permitted and does not wait. For all enabled events, one type
// with its queue on is enough.
ViStatus SessionEvents::mayWait(ResourceClass cls, ViEventType type) const {
  if (type != VI_ALL_ENABLED_EVENTS && !accepts(cls, type)) return VI_ERROR_INV_EVENT;
  for (const auto& [t, on] : enabled_)
    if ((type == VI_ALL_ENABLED_EVENTS || t == type) && (on & VI_QUEUE) != 0) return VI_SUCCESS;
  return VI_ERROR_NENABLED;
}

}  // namespace visasim
