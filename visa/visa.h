// Our own VISA subset: the types, completion codes, attributes and operations
// this program and its simulator use. Numbers are those of the public VISA and
// VXIplug&play standards; this header is written for this project.
#ifndef ORVEX_VISA_H
#define ORVEX_VISA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Gives C and C++ callers one C-linkage interface to instrument I/O. Each operation returns a
// signed status and hands its results back through pointers or caller-supplied arrays. Work starts
// with viOpenDefaultRM, whose session goes to viFindRsrc and viOpen; the session from viOpen then
// serves the attribute, register, event and lock calls until viClose. Widths and numbers here are
// a binary contract with the library behind the calls, so both sides must agree on them.
typedef int32_t ViStatus;
typedef uint32_t ViUInt32;
typedef int32_t ViInt32;
typedef uint16_t ViUInt16;
typedef int16_t ViInt16;
typedef uint8_t ViUInt8;
typedef int8_t ViInt8;
typedef char ViChar;
typedef ViUInt16 ViBoolean;
typedef double ViReal64;
typedef ViUInt32 ViObject;
// Sessions, find lists and events are one 32-bit integer type, so the compiler accepts one in
// place of another.
typedef ViObject ViSession;
typedef ViObject ViFindList;
typedef ViUInt32 ViAttr;
typedef ViUInt32 ViAccessMode;
// Wide enough to pass a 32-bit attribute value unchanged; used for setting by value, not as the
// type viGetAttribute writes.
typedef uint64_t ViAttrState;
// Follows the pointer width of the build: 4 bytes in a 32-bit process, 8 in a 64-bit one.
typedef uintptr_t ViBusAddress;
typedef uintptr_t ViBusSize;
typedef ViChar* ViString;
// A separate type is needed because const ViString would make the pointer constant, not the
// characters.
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
typedef ViUInt32 ViEventType;
typedef ViUInt32 ViEventFilter;
typedef ViObject ViEvent;
typedef ViString ViKeyId;
typedef ViConstString ViConstKeyId;

#define VI_NULL 0
#define VI_TRUE 1
#define VI_FALSE 0
#define VI_NO_LOCK 0
#define VI_EXCLUSIVE_LOCK 1
#define VI_SHARED_LOCK 2
#define VI_LOAD_CONFIG 4
#define VI_TMO_IMMEDIATE 0
// The largest ViUInt32, so it cannot also be a finite timeout in milliseconds.
#define VI_TMO_INFINITE 0xFFFFFFFFUL
// Size in characters, terminator included, for the desc arrays of viFindRsrc and viFindNext, which
// receive no length.
#define VI_FIND_BUFLEN 256

// Address spaces for register access.
#define VI_A16_SPACE 1
#define VI_A24_SPACE 2
#define VI_A32_SPACE 3

// Interface types.
#define VI_INTF_GPIB 1
#define VI_INTF_VXI 2
#define VI_INTF_GPIB_VXI 3

// Attributes.
#define VI_ATTR_RSRC_NAME ((ViAttr)0xBFFF0002UL)
#define VI_ATTR_MAINFRAME_LA ((ViAttr)0x3FFF0070UL)
// The text attributes in this list have the top bit set, and reading one needs a character buffer;
// the others yield a number.
#define VI_ATTR_MANF_NAME ((ViAttr)0xBFFF0072UL)
#define VI_ATTR_MODEL_NAME ((ViAttr)0xBFFF0077UL)
#define VI_ATTR_VXI_LA ((ViAttr)0x3FFF00D5UL)
#define VI_ATTR_MANF_ID ((ViAttr)0x3FFF00D9UL)
#define VI_ATTR_MODEL_CODE ((ViAttr)0x3FFF00DFUL)
#define VI_ATTR_SLOT ((ViAttr)0x3FFF00E8UL)
#define VI_ATTR_INTF_TYPE ((ViAttr)0x3FFF0171UL)
#define VI_ATTR_INTF_NUM ((ViAttr)0x3FFF0176UL)
#define VI_ATTR_RSRC_LOCK_STATE ((ViAttr)0x3FFF0004UL)
#define VI_ATTR_TMO_VALUE ((ViAttr)0x3FFF001AUL)
// This and the other 0x3FFF40xx attributes are read from the event handle given by viWaitOnEvent,
// not from the session, so read them before closing the event.
#define VI_ATTR_EVENT_TYPE ((ViAttr)0x3FFF4010UL)
#define VI_ATTR_SIGP_STATUS_ID ((ViAttr)0x3FFF4011UL)
#define VI_ATTR_INTR_STATUS_ID ((ViAttr)0x3FFF4023UL)
#define VI_ATTR_RECV_INTR_LEVEL ((ViAttr)0x3FFF4041UL)

// Event types and the mechanisms that deliver them.
#define VI_EVENT_IO_COMPLETION ((ViEventType)0x3FFF2009UL)
#define VI_EVENT_TRIG ((ViEventType)0xBFFF200AUL)
#define VI_EVENT_SERVICE_REQ ((ViEventType)0x3FFF200BUL)
#define VI_EVENT_EXCEPTION ((ViEventType)0xBFFF200EUL)
#define VI_EVENT_VXI_VME_SYSFAIL ((ViEventType)0x3FFF201DUL)
#define VI_EVENT_VXI_VME_SYSRESET ((ViEventType)0x3FFF201EUL)
#define VI_EVENT_VXI_SIGP ((ViEventType)0x3FFF2020UL)
#define VI_EVENT_VXI_VME_INTR ((ViEventType)0xBFFF2021UL)
#define VI_ALL_ENABLED_EVENTS ((ViEventType)0x3FFF7FFFUL)
// Mechanisms are bits and can be combined: VI_QUEUE | VI_HNDLR is 3. VI_ALL_MECH fills the 16-bit
// parameter.
#define VI_QUEUE 1
#define VI_HNDLR 2
#define VI_SUSPEND_HNDLR 4
#define VI_ALL_MECH 0xFFFF

// Completion and error codes.
#define VI_SUCCESS ((ViStatus)0)
// Success is not just zero: this code is 1073676290 as a signed number, while VI_ERROR_TMO is
// -1073807339. Test for failure with status < 0, not with status != VI_SUCCESS.
#define VI_SUCCESS_EVENT_EN ((ViStatus)0x3FFF0002UL)
#define VI_SUCCESS_EVENT_DIS ((ViStatus)0x3FFF0003UL)
#define VI_SUCCESS_QUEUE_EMPTY ((ViStatus)0x3FFF0004UL)
// The session already held a lock, and this one still counts: it needs its own viUnlock.
#define VI_SUCCESS_NESTED_SHARED ((ViStatus)0x3FFF0099UL)
#define VI_SUCCESS_NESTED_EXCLUSIVE ((ViStatus)0x3FFF009AUL)
#define VI_ERROR_SYSTEM_ERROR ((ViStatus)0xBFFF0000UL)
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000EUL)
#define VI_ERROR_RSRC_LOCKED ((ViStatus)0xBFFF000FUL)
#define VI_ERROR_INV_EXPR ((ViStatus)0xBFFF0010UL)
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011UL)
#define VI_ERROR_INV_RSRC_NAME ((ViStatus)0xBFFF0012UL)
#define VI_ERROR_INV_ACC_MODE ((ViStatus)0xBFFF0013UL)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015UL)
#define VI_ERROR_NSUP_ATTR ((ViStatus)0xBFFF001DUL)
#define VI_ERROR_INV_LOCK_TYPE ((ViStatus)0xBFFF0020UL)
#define VI_ERROR_INV_ACCESS_KEY ((ViStatus)0xBFFF0021UL)
#define VI_ERROR_INV_EVENT ((ViStatus)0xBFFF0026UL)
#define VI_ERROR_INV_MECH ((ViStatus)0xBFFF0027UL)
#define VI_ERROR_HNDLR_NINSTALLED ((ViStatus)0xBFFF0028UL)
#define VI_ERROR_QUEUE_OVERFLOW ((ViStatus)0xBFFF002DUL)
#define VI_ERROR_NENABLED ((ViStatus)0xBFFF002FUL)
#define VI_ERROR_BERR ((ViStatus)0xBFFF0038UL)
#define VI_ERROR_ALLOC ((ViStatus)0xBFFF003CUL)
#define VI_ERROR_IO ((ViStatus)0xBFFF003EUL)
#define VI_ERROR_INV_SPACE ((ViStatus)0xBFFF004EUL)
#define VI_ERROR_INV_OFFSET ((ViStatus)0xBFFF0051UL)
#define VI_ERROR_INV_WIDTH ((ViStatus)0xBFFF0052UL)
#define VI_ERROR_NSUP_OFFSET ((ViStatus)0xBFFF0054UL)
#define VI_ERROR_NSUP_OPER ((ViStatus)0xBFFF0067UL)
#define VI_ERROR_SESN_NLOCKED ((ViStatus)0xBFFF009CUL)
#define VI_ERROR_RSRC_BUSY ((ViStatus)0xBFFF0072UL)
#define VI_ERROR_LIBRARY_NFOUND ((ViStatus)0xBFFF009EUL)

// Instrument-driver codes.
#define VI_WARN_NSUP_ID_QUERY ((ViStatus)0x3FFC0101UL)
#define VI_WARN_NSUP_RESET ((ViStatus)0x3FFC0102UL)
#define VI_WARN_NSUP_SELF_TEST ((ViStatus)0x3FFC0103UL)
#define VI_WARN_NSUP_ERROR_QUERY ((ViStatus)0x3FFC0104UL)
#define VI_WARN_NSUP_REV_QUERY ((ViStatus)0x3FFC0105UL)
// The last digit is the position of the rejected argument, counted from 1.
#define VI_ERROR_PARAMETER1 ((ViStatus)0xBFFC0001UL)
#define VI_ERROR_PARAMETER2 ((ViStatus)0xBFFC0002UL)
#define VI_ERROR_PARAMETER3 ((ViStatus)0xBFFC0003UL)
#define VI_ERROR_PARAMETER4 ((ViStatus)0xBFFC0004UL)
#define VI_ERROR_PARAMETER5 ((ViStatus)0xBFFC0005UL)
#define VI_ERROR_PARAMETER6 ((ViStatus)0xBFFC0006UL)
#define VI_ERROR_PARAMETER7 ((ViStatus)0xBFFC0007UL)
#define VI_ERROR_PARAMETER8 ((ViStatus)0xBFFC0008UL)
#define VI_ERROR_FAIL_ID_QUERY ((ViStatus)0xBFFC0011UL)
#define VI_ERROR_INV_RESPONSE ((ViStatus)0xBFFC0012UL)
// Base for a driver's own warnings; adding a small number keeps them positive. Errors built on the
// next base stay negative, e.g. base + 1 is 0xBFFC0901.
#define VI_INSTR_WARNING_OFFSET ((ViStatus)0x3FFC0800UL)
#define VI_INSTR_ERROR_OFFSET ((ViStatus)0xBFFC0900UL)

// Operations. The binding in this folder exports them and forwards each call
// to the VISA library chosen at build time; the simulator exports the same.
ViStatus viOpenDefaultRM(ViSession* vi);
ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViFindList* vi, ViUInt32* retCnt,
                    ViChar desc[]);
// The first match already came from viFindRsrc, so a count of 3 means two calls here. The list is
// then released with viClose.
ViStatus viFindNext(ViFindList vi, ViChar desc[]);
ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViUInt16* intfType, ViUInt16* intfNum);
ViStatus viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViUInt16* intfType,
                       ViUInt16* intfNum, ViChar rsrcClass[], ViChar expandedUnaliasedName[],
                       ViChar aliasIfExists[]);
// The timeout covers waiting for a lock requested by mode; I/O time is governed by
// VI_ATTR_TMO_VALUE.
ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                ViSession* vi);
ViStatus viClose(ViObject vi);
// Writes through an untyped pointer, so the variable must have exactly the attribute's width; a
// narrower one gets its neighbours overwritten.
ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue);
ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);
ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[]);
ViStatus viIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8* val8);
ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16* val16);
ViStatus viIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32* val32);
// length counts 16-bit elements, not bytes: with the default increment, offset 0 and length 4 read
// offsets 0, 2, 4 and 6.
ViStatus viMoveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length,
                    ViUInt16 buf16[]);
ViStatus viOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8 val8);
ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 val16);
ViStatus viOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32 val32);
ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism,
                       ViEventFilter context);
// Stops new events, but those already queued stay until they are waited for or discarded.
ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
ViStatus viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
// The event type must be enabled for VI_QUEUE first. An event returned in outContext belongs to
// the caller, who releases it with viClose.
ViStatus viWaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout,
                       ViEventType* outEventType, ViEvent* outContext);
ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstKeyId requestedKey,
                ViChar accessKey[]);
ViStatus viUnlock(ViSession vi);

#ifdef __cplusplus
}
#endif

#endif
