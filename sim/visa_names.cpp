/*
 * Translates VISA status and attribute codes to their symbolic names and back, and statuses to
 * descriptive sentences as well. Two constant tables hold the data, and each lookup is a linear
 * scan of one of them that stops at the first matching row. Code lookups hand out pointers to
 * string literals, so callers may keep them for the life of the program and must not free them.
 * Name lookups report success through their return value and write the code through an out
 * pointer. The functions change no shared state, so the order of calls does not matter.
 */
#include "visa_names.h"

#include <strings.h>

namespace visasim {

namespace {

// The rows below are brace-initialized by position, so a change to the field order here means
// reordering each row. The name and text are adjacent pointers of the same type, so swapping them
// would still compile.
struct StatusEntry {
  ViStatus status;
  const char* name;
  const char* text;
};

// Holds completion codes as well as errors, since VI_SUCCESS_QUEUE_EMPTY and similar codes are
// statuses too. A new row serves the code, text and name lookups at once. Keep codes and names
// unique, because a later duplicate would never be reached.
const StatusEntry kStatuses[] = {
    {VI_SUCCESS, "VI_SUCCESS", "Operation completed successfully."},
    {VI_ERROR_SYSTEM_ERROR, "VI_ERROR_SYSTEM_ERROR", "Unknown system error (miscellaneous error)."},
    {VI_ERROR_INV_OBJECT, "VI_ERROR_INV_OBJECT",
     "The given session or object reference is invalid."},
    {VI_ERROR_RSRC_LOCKED, "VI_ERROR_RSRC_LOCKED",
     "Specified type of lock cannot be obtained, or specified operation cannot be performed, "
     "because the resource is locked."},
    {VI_ERROR_INV_EXPR, "VI_ERROR_INV_EXPR", "Invalid expression specified for search."},
    {VI_ERROR_RSRC_NFOUND, "VI_ERROR_RSRC_NFOUND",
     "Insufficient location information or the requested device or resource is not present in "
     "the system."},
    {VI_ERROR_INV_RSRC_NAME, "VI_ERROR_INV_RSRC_NAME", "Invalid resource reference specified."},
    {VI_ERROR_INV_ACC_MODE, "VI_ERROR_INV_ACC_MODE", "Invalid access mode."},
    {VI_ERROR_TMO, "VI_ERROR_TMO", "Timeout expired before operation completed."},
    {VI_ERROR_NSUP_ATTR, "VI_ERROR_NSUP_ATTR",
     "The specified attribute is not defined or supported by the referenced session, event, or "
     "find list."},
    {VI_ERROR_BERR, "VI_ERROR_BERR", "Bus error occurred during transfer."},
    {VI_ERROR_ALLOC, "VI_ERROR_ALLOC",
     "Insufficient system resources to perform necessary memory allocation."},
    {VI_ERROR_IO, "VI_ERROR_IO", "Could not perform operation because of I/O error."},
    {VI_ERROR_INV_SPACE, "VI_ERROR_INV_SPACE", "Invalid address space specified."},
    {VI_ERROR_INV_OFFSET, "VI_ERROR_INV_OFFSET", "Invalid offset specified."},
    {VI_ERROR_INV_WIDTH, "VI_ERROR_INV_WIDTH", "Invalid access width specified."},
    {VI_ERROR_NSUP_OFFSET, "VI_ERROR_NSUP_OFFSET",
     "Specified offset is not accessible from this hardware."},
    {VI_ERROR_NSUP_OPER, "VI_ERROR_NSUP_OPER",
     "The given session or object reference does not support this operation."},
    {VI_ERROR_RSRC_BUSY, "VI_ERROR_RSRC_BUSY",
     "The resource is valid, but VISA cannot currently access it."},
    {VI_ERROR_LIBRARY_NFOUND, "VI_ERROR_LIBRARY_NFOUND",
     "A code library required by VISA could not be located or loaded."},
    {VI_SUCCESS_EVENT_EN, "VI_SUCCESS_EVENT_EN",
     "Specified event is already enabled for at least one of the specified mechanisms."},
    {VI_SUCCESS_EVENT_DIS, "VI_SUCCESS_EVENT_DIS",
     "Specified event is already disabled for at least one of the specified mechanisms."},
    {VI_SUCCESS_QUEUE_EMPTY, "VI_SUCCESS_QUEUE_EMPTY",
     "Operation completed successfully, but the queue was already empty."},
    {VI_SUCCESS_NESTED_SHARED, "VI_SUCCESS_NESTED_SHARED",
     "Specified access mode is successfully acquired, and this session has nested shared locks."},
    {VI_SUCCESS_NESTED_EXCLUSIVE, "VI_SUCCESS_NESTED_EXCLUSIVE",
     "Specified access mode is successfully acquired, and this session has nested exclusive "
     "locks."},
    {VI_ERROR_INV_LOCK_TYPE, "VI_ERROR_INV_LOCK_TYPE",
     "The specified type of lock is not supported by this resource."},
    {VI_ERROR_INV_ACCESS_KEY, "VI_ERROR_INV_ACCESS_KEY",
     "The access key to the resource associated with this session is invalid."},
    {VI_ERROR_INV_EVENT, "VI_ERROR_INV_EVENT",
     "Specified event type is not supported by the resource."},
    {VI_ERROR_INV_MECH, "VI_ERROR_INV_MECH", "Invalid mechanism specified."},
    {VI_ERROR_HNDLR_NINSTALLED, "VI_ERROR_HNDLR_NINSTALLED",
     "A handler is not currently installed for the specified event."},
    {VI_ERROR_NENABLED, "VI_ERROR_NENABLED",
     "The session must be enabled for events of the specified type in order to receive them."},
    {VI_ERROR_SESN_NLOCKED, "VI_ERROR_SESN_NLOCKED",
     "The current session did not have any lock on the resource."},
};

// Pairs a code with its name only; unlike a status, an attribute has no descriptive text here.
struct AttributeEntry {
  ViAttr attribute;
  const char* name;
};

// An attribute without a row here is unknown to both attribute lookups, whichever direction is
// asked for.
const AttributeEntry kAttributes[] = {
    {VI_ATTR_RSRC_NAME, "VI_ATTR_RSRC_NAME"},   {VI_ATTR_MAINFRAME_LA, "VI_ATTR_MAINFRAME_LA"},
    {VI_ATTR_MANF_NAME, "VI_ATTR_MANF_NAME"},   {VI_ATTR_MODEL_NAME, "VI_ATTR_MODEL_NAME"},
    {VI_ATTR_VXI_LA, "VI_ATTR_VXI_LA"},         {VI_ATTR_MANF_ID, "VI_ATTR_MANF_ID"},
    {VI_ATTR_MODEL_CODE, "VI_ATTR_MODEL_CODE"}, {VI_ATTR_SLOT, "VI_ATTR_SLOT"},
    {VI_ATTR_TMO_VALUE, "VI_ATTR_TMO_VALUE"},   {VI_ATTR_RSRC_LOCK_STATE, "VI_ATTR_RSRC_LOCK_STATE"},
    {VI_ATTR_INTF_TYPE, "VI_ATTR_INTF_TYPE"},   {VI_ATTR_INTF_NUM, "VI_ATTR_INTF_NUM"},
};

}  // namespace

// Compares the whole code for equality, so a completion code such as VI_SUCCESS_EVENT_EN gets its
// own name and is not folded into VI_SUCCESS.
const char* statusName(ViStatus status) {
  for (const auto& e : kStatuses)
    if (e.status == status) return e.name;
  // Callers must check for this before printing or building a std::string from the result.
  return nullptr;
}

// Reads the same rows as statusName, so a status has either both a name and a text or neither.
const char* statusText(ViStatus status) {
  for (const auto& e : kStatuses)
    if (e.status == status) return e.text;
  return nullptr;
}

// Finds a status by its full symbolic name. Numeric codes and names with surrounding blanks are
// not accepted. The out pointer must be valid whenever the name may match, as it is written
// without a check.
bool statusFromName(const std::string& name, ViStatus* out) {
  for (const auto& e : kStatuses) {
    // Case is ignored, so "vi_error_tmo" yields VI_ERROR_TMO, while "ERROR_TMO" fails because the
    // prefix is part of the name.
    if (strcasecmp(e.name, name.c_str()) == 0) {
      *out = e.status;
      return true;
    }
  }
  // The output is left untouched here, so a caller's preset value survives a failed lookup.
  return false;
}

const char* attributeName(ViAttr attribute) {
  for (const auto& e : kAttributes)
    if (e.attribute == attribute) return e.name;
  return nullptr;
}

// Follows the same matching rules as statusFromName: the full name in any case, with the output
// written only on a match.
bool attributeFromName(const std::string& name, ViAttr* out) {
  for (const auto& e : kAttributes) {
    if (strcasecmp(e.name, name.c_str()) == 0) {
      *out = e.attribute;
      return true;
    }
  }
  return false;
}

}  // namespace visasim
