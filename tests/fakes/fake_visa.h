// A scripted VISA library: implements every operation of visa/visa.h, so code
// that calls VISA links against it instead of the binding.
//
// The test scripts a table of INSTR resources, each with its descriptor, its
// 16-bit attributes and the status its viOpen returns, plus the status of each
// operation (viOpenDefaultRM, viFindRsrc, viFindNext by position, viClose).
// viFindRsrc ignores the expression (it is recorded) and matches every resource
// of the table in order; with an empty table it returns VI_ERROR_RSRC_NFOUND.
// Handles: the resource manager is kRmSession, the find list kFindList, and
// resource i of the table opens as kFirstInstrSession + i.
// Every call is recorded in order (calls()) and in the shared journal.
#ifndef ORVEX_TESTS_FAKES_FAKE_VISA_H
#define ORVEX_TESTS_FAKES_FAKE_VISA_H

#include <map>
#include <string>
#include <vector>

#include "visa/visa.h"

namespace fake_visa {

constexpr ViSession kRmSession = 0x100;
constexpr ViFindList kFindList = 0x200;
constexpr ViSession kFirstInstrSession = 0x1000;

struct Resource {
  std::string descriptor;
  std::map<ViAttr, ViUInt16> attributes;  // 16-bit attributes; others give VI_ERROR_NSUP_ATTR
  ViStatus openStatus = VI_SUCCESS;       // what viOpen of this resource returns
};

// A VXI instrument with the four attributes discovery reads.
Resource vxiInstrument(const std::string& descriptor, ViInt16 slot, ViUInt16 la, ViUInt16 modelCode,
                       ViUInt16 mainframeLA = 0);

struct Call {
  std::string op;         // "viOpen", "viGetAttribute", ...
  ViObject object = 0;    // session, find list or RM the call was made on
  ViAttr attribute = 0;   // viGetAttribute
  std::string text;       // expression (viFindRsrc) or descriptor (viOpen)
  ViAccessMode mode = 0;  // viOpen
  ViUInt32 timeout = 0;   // viOpen
  ViStatus result = 0;    // what the fake returned
};

// Scripting. reset() empties the table, the statuses and the record.
void reset();
void addResource(const Resource& resource);
void setOpenDefaultRMStatus(ViStatus status);      // negative: no session written
void setFindRsrcStatus(ViStatus status);           // negative: nothing written
void setFindNextStatus(int nth, ViStatus status);  // nth viFindNext call (0-based)
void setCloseStatus(ViStatus status);

// Record.
const std::vector<Call>& calls();
std::vector<Call> callsOf(const std::string& op);
int countOf(const std::string& op);

}  // namespace fake_visa

#endif
