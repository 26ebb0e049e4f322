// The exported VISA C entry points and the control functions. Each forwards to
// the library's own implementation and, when tracing, records the call; no
// exception leaves one of them.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "abi_guard.h"
#include "io_trace.h"
#include "sim_clock.h"
#include "sim_control.h"
#include "visa/visa.h"
#include "visa_library.h"
#include "visa_names.h"

// Puts the C interface of VISA and the simulator's own control calls on top of the C++ functions
// in visasim. A VISA call first runs its implementation inside guarded and keeps the status in s.
// A second step inside shielded then writes the trace line, because out parameters hold their
// results only after the call. The caller gets s as it was before tracing, so tracing cannot
// change the outcome. Register accesses go through in and out, and the enable, disable and discard
// calls through eventCall. The control functions at the end are not traced. The macro gives C
// linkage and default visibility, so clients find the plain names.
#define VISASIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using visasim::traceHex;
using visasim::traceText;

// Sessions, find lists, events and event types all come here as ViUInt32 pointers. The status is
// not asked for, so the text shows whatever the variable holds after the call.
std::string hexOut(const ViUInt32* p) {
  return p ? "&" + traceHex(*p) : "NULL";
}
// A buffer is read as a string only after success or a warning, since a failed call need not have
// left a terminated text in it. Null is tested first, so a missing buffer shows as NULL whatever
// the status, and "&?" means a buffer with no result.
std::string textOut(const ViChar* p, ViStatus s) {
  if (p == nullptr) return "NULL";
  return s >= VI_SUCCESS ? "&" + traceText(p) : "&?";
}
// An attribute without a known name is shown as its number in hex, so calls with a wrong attribute
// can still be told apart in the trace.
std::string attrText(ViAttr a) {
  const char* n = visasim::attributeName(a);
  return n ? n : traceHex(a);
}
// Values other than the three named spaces are printed in decimal, not refused: this only words
// the trace, and by then registerAccess has already judged the space.
std::string spaceText(ViUInt16 space) {
  switch (space) {
    case VI_A16_SPACE:
      return "A16";
    case VI_A24_SPACE:
      return "A24";
    case VI_A32_SPACE:
      return "A32";
    default:
      return std::to_string(space);
  }
}

// The value an attribute call returned, in the attribute's own type.
std::string attrValueText(ViAttr a, const void* v, ViStatus s) {
  // Both tests must come before the switch, which dereferences v. A failed call may have written
  // nothing there, so its value is shown as "&?".
  if (v == nullptr) return "NULL";
  if (s < VI_SUCCESS) return "&?";
  // The void pointer carries no type, so the attribute alone decides how many bytes are read and
  // how they are shown. An attribute of another type than ViUInt16 needs a case of its own here,
  // otherwise the default reads two bytes of it.
  switch (a) {
    case VI_ATTR_RSRC_NAME:
    case VI_ATTR_MANF_NAME:
    case VI_ATTR_MODEL_NAME:
      return "&" + traceText(static_cast<const ViChar*>(v));
    // These are signed, so an unknown slot or logical address shows as -1 and not as FFFF.
    case VI_ATTR_MAINFRAME_LA:
    case VI_ATTR_VXI_LA:
    case VI_ATTR_SLOT:
      return "&" + std::to_string(*static_cast<const ViInt16*>(v));
    case VI_ATTR_TMO_VALUE:
    case VI_ATTR_RSRC_LOCK_STATE:
      return "&" + std::to_string(*static_cast<const ViUInt32*>(v));
    default:
      // Four hex digits are the full width of a 16-bit value.
      return "&" + traceHex(*static_cast<const ViUInt16*>(v), 4);
  }
}

// Reads one register for viIn8, viIn16 and viIn32. The width is in bits, and the result always
// travels as 32 bits, whatever the width, so the narrower entry points pass a variable of their
// own and cut it down afterwards.
ViStatus in(const char* name, ViSession vi, ViUInt16 space, ViBusAddress offset, int width,
            ViUInt32* value) {
  // The false argument asks for a read; out passes true for a write.
  const ViStatus s = visasim::guarded(
      name, [&] { return visasim::registerAccess(vi, space, offset, width, false, value); });
  // The trace has a shield of its own: building the text allocates memory and may throw, and by
  // now the register has been read. The status in s must reach the caller all the same.
  visasim::shielded(name, [&] {
    // Tested before any text is built, so a call costs no string work while tracing is off.
    if (!visasim::traceEnabled()) return;
    visasim::traceCall(std::string(name) + "(" + traceHex(vi) + ", " + spaceText(space) + ", " +
                           traceHex(offset, 4) + ", " +
                           (s >= VI_SUCCESS ? "&" + traceHex(*value, width / 4) : "&?") + ")",
                       s);
  });
  return s;
}

// The write counterpart of in. The value is this function's own copy, and its address is passed
// because registerAccess takes one pointer for both directions. Being an input, it is traced after
// a failure too.
ViStatus out(const char* name, ViSession vi, ViUInt16 space, ViBusAddress offset, int width,
             ViUInt32 value) {
  const ViStatus s = visasim::guarded(
      name, [&] { return visasim::registerAccess(vi, space, offset, width, true, &value); });
  visasim::shielded(name, [&] {
    if (!visasim::traceEnabled()) return;
    visasim::traceCall(std::string(name) + "(" + traceHex(vi) + ", " + spaceText(space) + ", " +
                           traceHex(offset, 4) + ", " + traceHex(value, width / 4) + ")",
                       s);
  });
  return s;
}

// An event type outside this list is shown in hex. The names serve the trace only; the number
// itself goes to the implementation unchanged.
std::string eventText(ViEventType t) {
  switch (t) {
    case VI_EVENT_IO_COMPLETION:
      return "VI_EVENT_IO_COMPLETION";
    case VI_EVENT_TRIG:
      return "VI_EVENT_TRIG";
    case VI_EVENT_SERVICE_REQ:
      return "VI_EVENT_SERVICE_REQ";
    case VI_EVENT_EXCEPTION:
      return "VI_EVENT_EXCEPTION";
    case VI_EVENT_VXI_VME_SYSFAIL:
      return "VI_EVENT_VXI_VME_SYSFAIL";
    case VI_EVENT_VXI_VME_SYSRESET:
      return "VI_EVENT_VXI_VME_SYSRESET";
    case VI_EVENT_VXI_SIGP:
      return "VI_EVENT_VXI_SIGP";
    case VI_EVENT_VXI_VME_INTR:
      return "VI_EVENT_VXI_VME_INTR";
    case VI_ALL_ENABLED_EVENTS:
      return "VI_ALL_ENABLED_EVENTS";
    default:
      return traceHex(t);
  }
}

// The three event calls that take a type and a mechanism share one shape.
template <class Call>
ViStatus eventCall(const char* name, ViSession vi, ViEventType type, ViUInt16 mechanism,
                   Call call) {
  // call is one of visasim's enableEvent, disableEvent or discardEvents. It is run inside guarded,
  // so handing it over as a parameter does not let its exceptions past.
  const ViStatus s = visasim::guarded(name, [&] { return call(vi, type, mechanism); });
  visasim::shielded(name, [&] {
    if (!visasim::traceEnabled()) return;
    visasim::traceCall(std::string(name) + "(" + traceHex(vi) + ", " + eventText(type) + ", " +
                           std::to_string(mechanism) + ")",
                       s);
  });
  return s;
}

}  // namespace

VISASIM_EXPORT ViStatus viOpenDefaultRM(ViSession* vi) {
  const ViStatus s =
      visasim::guarded("viOpenDefaultRM", [&] { return visasim::openDefaultRM(vi); });
  visasim::shielded("viOpenDefaultRM", [&] {
    if (!visasim::traceEnabled()) return;
    visasim::traceCall("viOpenDefaultRM(" + hexOut(vi) + ")", s);
  });
  return s;
}

VISASIM_EXPORT ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViFindList* vi,
                                   ViUInt32* retCnt, ViChar desc[]) {
  // The count and the first match are filled in by this call; further matches are fetched with
  // viFindNext through the find list returned in vi.
  const ViStatus s = visasim::guarded(
      "viFindRsrc", [&] { return visasim::findRsrc(sesn, expr, vi, retCnt, desc); });
  visasim::shielded("viFindRsrc", [&] {
    if (!visasim::traceEnabled()) return;
    visasim::traceCall("viFindRsrc(" + traceHex(sesn) + ", " + traceText(expr) + ", " + hexOut(vi) +
                           ", " + (retCnt ? "&" + std::to_string(*retCnt) : "NULL") + ", " +
                           textOut(desc, s) + ")",
                       s);
  });
  return s;
}

VISASIM_EXPORT ViStatus viFindNext(ViFindList vi, ViChar desc[]) {
  const ViStatus s = visasim::guarded("viFindNext", [&] { return visasim::findNext(vi, desc); });
  visasim::shielded("viFindNext", [&] {
    if (!visasim::traceEnabled()) return;
    visasim::traceCall("viFindNext(" + traceHex(vi) + ", " + textOut(desc, s) + ")", s);
  });
  return s;
}

VISASIM_EXPORT ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViUInt16* intfType,
                                    ViUInt16* intfNum) {
  // Shares parseRsrc with viParseRsrcEx. The three nulls stand for the class, the full name and
  // the alias, which this older form cannot return, so parseRsrc has to accept them as not wanted.
  const ViStatus s = visasim::guarded("viParseRsrc", [&] {
    return visasim::parseRsrc(rmSesn, rsrcName, intfType, intfNum, nullptr, nullptr, nullptr);
  });
  visasim::shielded("viParseRsrc", [&] {
    if (!visasim::traceEnabled()) return;
    // The && binds tighter than the ?:, so the number is read only when the pointer is given and
    // the call succeeded. "&?" stands for both a null pointer and a failure here.
    std::string t = intfType && s >= VI_SUCCESS ? "&" + std::to_string(*intfType) : "&?";
    std::string n = intfNum && s >= VI_SUCCESS ? "&" + std::to_string(*intfNum) : "&?";
    visasim::traceCall(
        "viParseRsrc(" + traceHex(rmSesn) + ", " + traceText(rsrcName) + ", " + t + ", " + n + ")",
        s);
  });
  return s;
}

VISASIM_EXPORT ViStatus viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViUInt16* intfType,
                                      ViUInt16* intfNum, ViChar rsrcClass[],
                                      ViChar expandedUnaliasedName[], ViChar aliasIfExists[]) {
  const ViStatus s = visasim::guarded("viParseRsrcEx", [&] {
    return visasim::parseRsrc(rmSesn, rsrcName, intfType, intfNum, rsrcClass, expandedUnaliasedName,
                              aliasIfExists);
  });
  visasim::shielded("viParseRsrcEx", [&] {
    if (!visasim::traceEnabled()) return;
    std::string t = intfType && s >= VI_SUCCESS ? "&" + std::to_string(*intfType) : "&?";
    std::string n = intfNum && s >= VI_SUCCESS ? "&" + std::to_string(*intfNum) : "&?";
    visasim::traceCall("viParseRsrcEx(" + traceHex(rmSesn) + ", " + traceText(rsrcName) + ", " + t +
                           ", " + n + ", " + textOut(rsrcClass, s) + ", " +
                           textOut(expandedUnaliasedName, s) + ", " + textOut(aliasIfExists, s) +
                           ")",
                       s);
  });
  return s;
}

VISASIM_EXPORT ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode,
                               ViUInt32 timeout, ViSession* vi) {
  const ViStatus s =
      visasim::guarded("viOpen", [&] { return visasim::open(sesn, name, mode, timeout, vi); });
  visasim::shielded("viOpen", [&] {
    if (!visasim::traceEnabled()) return;
    visasim::traceCall("viOpen(" + traceHex(sesn) + ", " + traceText(name) + ", " +
                           std::to_string(mode) + ", " + std::to_string(timeout) + ", " +
                           hexOut(vi) + ")",
                       s);
  });
  return s;
}

VISASIM_EXPORT ViStatus viClose(ViObject vi) {
  // The handle is passed by value, so it can still be traced after the object behind it is closed.
  const ViStatus s = visasim::guarded("viClose", [&] { return visasim::close(vi); });
  visasim::shielded("viClose", [&] {
    if (!visasim::traceEnabled()) return;
    visasim::traceCall("viClose(" + traceHex(vi) + ")", s);
  });
  return s;
}

VISASIM_EXPORT ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue) {
  const ViStatus s = visasim::guarded(
      "viGetAttribute", [&] { return visasim::getAttribute(vi, attrName, attrValue); });
  visasim::shielded("viGetAttribute", [&] {
    if (!visasim::traceEnabled()) return;
    visasim::traceCall("viGetAttribute(" + traceHex(vi) + ", " + attrText(attrName) + ", " +
                           attrValueText(attrName, attrValue, s) + ")",
                       s);
  });
  return s;
}

VISASIM_EXPORT ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue) {
  const ViStatus s = visasim::guarded(
      "viSetAttribute", [&] { return visasim::setAttribute(vi, attrName, attrValue); });
  visasim::shielded("viSetAttribute", [&] {
    if (!visasim::traceEnabled()) return;
    visasim::traceCall("viSetAttribute(" + traceHex(vi) + ", " + attrText(attrName) + ", " +
                           traceHex(attrValue) + ")",
                       s);
  });
  return s;
}

VISASIM_EXPORT ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[]) {
  const ViStatus s =
      visasim::guarded("viStatusDesc", [&] { return visasim::statusDesc(vi, status, desc); });
  visasim::shielded("viStatusDesc", [&] {
    if (!visasim::traceEnabled()) return;
    // The status is cast to unsigned to show its 32-bit pattern: VI_ERROR_TMO, a negative number,
    // appears with the digits BFFF0015. Unlike textOut, the line below reads desc whatever s is,
    // so statusDesc must leave a terminated text there even when it fails.
    visasim::traceCall("viStatusDesc(" + traceHex(vi) + ", " +
                           traceHex(static_cast<ViUInt32>(status)) + ", " +
                           (desc ? "&" + traceText(desc) : "NULL") + ")",
                       s);
  });
  return s;
}

VISASIM_EXPORT ViStatus viIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8* val8) {
  ViUInt32 v = 0;
  // A null val8 is passed on as null instead of being hidden behind v, so the implementation can
  // refuse it with its own status.
  ViStatus s = in("viIn8", vi, space, offset, 8, val8 ? &v : nullptr);
  // The caller's byte is written only on success or a warning; after an error it keeps its old
  // value. A direct write through val8 would not do, because in stores 32 bits.
  if (val8 && s >= VI_SUCCESS) *val8 = static_cast<ViUInt8>(v);
  return s;
}

VISASIM_EXPORT ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16* val16) {
  ViUInt32 v = 0;
  ViStatus s = in("viIn16", vi, space, offset, 16, val16 ? &v : nullptr);
  // Stores the low 16 bits, under the same rule as viIn8: no write after an error.
  if (val16 && s >= VI_SUCCESS) *val16 = static_cast<ViUInt16>(v);
  return s;
}

VISASIM_EXPORT ViStatus viIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32* val32) {
  // The caller's variable already has the 32-bit type that in fills, so no copy in between is
  // needed.
  return in("viIn32", vi, space, offset, 32, val32);
}

// A block of consecutive 16-bit registers, read under one hold of the system.
VISASIM_EXPORT ViStatus viMoveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                   ViBusSize length, ViUInt16 buf16[]) {
  const ViStatus s = visasim::guarded("viMoveIn16", [&] {
    if (buf16 == nullptr) return ViStatus{VI_ERROR_SYSTEM_ERROR};
    // No A16 block holds more (and none is made room for).
    if (length > 0x10000 / 2) return ViStatus{VI_ERROR_NSUP_OFFSET};
    // Most blocks are a few registers: no allocation for them.
    ViUInt32 few[32];
    std::vector<ViUInt32> many(length > std::size(few) ? length : 0);
    ViUInt32* values = length > std::size(few) ? many.data() : few;
    std::fill(values, values + length, ViUInt32{0});
    const ViStatus answer =
        visasim::registerAccess(vi, space, offset, 16, false, values, static_cast<size_t>(length));
    if (answer >= VI_SUCCESS)
      for (ViBusSize i = 0; i < length; ++i) buf16[i] = static_cast<ViUInt16>(values[i]);
    return answer;
  });
  visasim::shielded("viMoveIn16", [&] {
    if (!visasim::traceEnabled()) return;
    std::string read = "&?";
    if (s >= VI_SUCCESS && buf16 != nullptr) {
      read = "&{";
      for (ViBusSize i = 0; i < length; ++i) read += (i ? ", " : "") + traceHex(buf16[i], 4);
      read += "}";
    }
    visasim::traceCall("viMoveIn16(" + traceHex(vi) + ", " + spaceText(space) + ", " +
                           traceHex(offset, 4) + ", " + std::to_string(length) + ", " + read + ")",
                       s);
  });
  return s;
}

VISASIM_EXPORT ViStatus viOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8 val8) {
  // The byte is unsigned and widens with zeros: 0xFF stays 0xFF and is traced with two digits.
  return out("viOut8", vi, space, offset, 8, val8);
}

VISASIM_EXPORT ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 val16) {
  return out("viOut16", vi, space, offset, 16, val16);
}

VISASIM_EXPORT ViStatus viOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32 val32) {
  return out("viOut32", vi, space, offset, 32, val32);
}

// The context argument is neither forwarded nor traced, which gives this call the same shape as
// the other two that use eventCall.
VISASIM_EXPORT ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism,
                                      ViEventFilter /*context*/) {
  return eventCall("viEnableEvent", vi, eventType, mechanism, visasim::enableEvent);
}

VISASIM_EXPORT ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism) {
  return eventCall("viDisableEvent", vi, eventType, mechanism, visasim::disableEvent);
}

VISASIM_EXPORT ViStatus viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism) {
  return eventCall("viDiscardEvents", vi, eventType, mechanism, visasim::discardEvents);
}

VISASIM_EXPORT ViStatus viWaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout,
                                      ViEventType* outEventType, ViEvent* outContext) {
  const ViStatus s = visasim::guarded("viWaitOnEvent", [&] {
    return visasim::waitOnEvent(vi, inEventType, timeout, outEventType, outContext);
  });
  visasim::shielded("viWaitOnEvent", [&] {
    if (!visasim::traceEnabled()) return;
    visasim::traceCall("viWaitOnEvent(" + traceHex(vi) + ", " + eventText(inEventType) + ", " +
                           std::to_string(timeout) + ", " + hexOut(outEventType) + ", " +
                           hexOut(outContext) + ")",
                       s);
  });
  return s;
}

VISASIM_EXPORT ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout,
                               ViConstKeyId requestedKey, ViChar accessKey[]) {
  const ViStatus s = visasim::guarded("viLock", [&] {
    return visasim::lock(vi, lockType, timeout, requestedKey, accessKey);
  });
  visasim::shielded("viLock", [&] {
    if (!visasim::traceEnabled()) return;
    // A null requestedKey is written as NULL here and never given to traceText.
    visasim::traceCall("viLock(" + traceHex(vi) + ", " + std::to_string(lockType) + ", " +
                           std::to_string(timeout) + ", " +
                           (requestedKey ? traceText(requestedKey) : std::string("NULL")) + ", " +
                           textOut(accessKey, s) + ")",
                       s);
  });
  return s;
}

VISASIM_EXPORT ViStatus viUnlock(ViSession vi) {
  const ViStatus s = visasim::guarded("viUnlock", [&] { return visasim::unlock(vi); });
  visasim::shielded("viUnlock", [&] {
    if (!visasim::traceEnabled()) return;
    visasim::traceCall("viUnlock(" + traceHex(vi) + ")", s);
  });
  return s;
}

// Any nonzero value turns the manual clock on, and 0 turns it off; an int is used because C
// callers see this interface.
VISASIM_EXPORT void visasim_clock_manual(int on) {
  visasim::shielded("visasim_clock_manual", [&] { visasim::useManualClock(on != 0); });
}
VISASIM_EXPORT void visasim_clock_advance_ms(unsigned long long ms) {
  visasim::shielded("visasim_clock_advance_ms", [&] { visasim::clockAdvanceMs(ms); });
}
VISASIM_EXPORT void visasim_reset_system(void) {
  visasim::shielded("visasim_reset_system", [&] { visasim::resetSystem(); });
}
// The counters return a number and have no status to report an error with, so they use shielded,
// not guarded.
VISASIM_EXPORT unsigned long visasim_open_object_count(void) {
  return visasim::shielded("visasim_open_object_count", [&] { return visasim::openObjectCount(); });
}
VISASIM_EXPORT unsigned long long visasim_register_read_count(void) {
  return visasim::shielded("visasim_register_read_count",
                           [&] { return visasim::registerReadCount(); });
}
VISASIM_EXPORT unsigned long long visasim_register_write_count(void) {
  return visasim::shielded("visasim_register_write_count",
                           [&] { return visasim::registerWriteCount(); });
}
VISASIM_EXPORT unsigned long long visasim_command_count(void) {
  return visasim::shielded("visasim_command_count", [&] { return visasim::commandCount(); });
}
VISASIM_EXPORT void visasim_handle_counter_set(unsigned long last) {
  // Handles are 32 bits wide, while unsigned long may have 64: the cast keeps the low half, so
  // 0x100000005 sets the counter to 5.
  visasim::shielded("visasim_handle_counter_set",
                    [&] { visasim::setLastHandle(static_cast<ViObject>(last)); });
}
VISASIM_EXPORT void visasim_throw_in_next_call(void) {
  // Called without shielded, unlike the other control functions, so throwInNextGuardedCall must
  // not throw by itself.
  visasim::throwInNextGuardedCall();
}
