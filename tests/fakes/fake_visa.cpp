/*
 * Answers VISA calls from one shared Script object. An operation works out its status, writes its
 * outputs where that status allows, and passes a Call to record(), which journals and stores it
 * and returns the result. A session number encodes a position in the resource table, and searches
 * share one cursor into that table. Closing is not tracked, so a session keeps answering attribute
 * reads until reset() empties the table.
 */
#include "tests/fakes/fake_visa.h"

#include <stdio.h>
#include <string.h>

#include "tests/fakes/fake_journal.h"

namespace fake_visa {

namespace {

struct Script {
  std::vector<Resource> resources;
  ViStatus openDefaultRM = VI_SUCCESS;
  ViStatus findRsrc = VI_SUCCESS;
  std::map<int, ViStatus> findNext;
  ViStatus close = VI_SUCCESS;
  size_t nextMatch = 0;
  int findNextCalls = 0;
  std::vector<Call> calls;
};

Script& script() {
  static Script s;
  return s;
}

ViStatus record(Call call) {
  char detail[64];
  snprintf(detail, sizeof detail, "0x%X", static_cast<unsigned>(call.object));
  // The journal shows the text when there is one, else the handle: viOpen appears with its
  // descriptor, viClose of the first resource with 0x1000.
  fake_journal::append(call.op, call.text.empty() ? detail : call.text);
  script().calls.push_back(call);
  return call.result;
}

// VISA descriptor buffers hold 256 characters with the terminator.
void copyDescriptor(ViChar desc[], const std::string& text) {
  size_t n = text.size() < VI_FIND_BUFLEN - 1 ? text.size() : VI_FIND_BUFLEN - 1;
  memcpy(desc, text.data(), n);
  desc[n] = '\0';
}

const Resource* resourceOfSession(ViObject vi) {
  // Must come before the subtraction, which would wrap for a smaller unsigned handle. The resource
  // manager (0x100) and the find list (0x200) stop here; 0x1002 gives index 2, which is valid only
  // with at least three resources.
  if (vi < kFirstInstrSession) return nullptr;
  size_t index = vi - kFirstInstrSession;
  return index < script().resources.size() ? &script().resources[index] : nullptr;
}

}  // namespace

Resource vxiInstrument(const std::string& descriptor, ViInt16 slot, ViUInt16 la, ViUInt16 modelCode,
                       ViUInt16 mainframeLA) {
  Resource r;
  r.descriptor = descriptor;
  // A negative slot is kept as its 16-bit pattern: -1 is stored as 0xFFFF and reads back as -1
  // when viGetAttribute copies the two bytes into a ViInt16.
  r.attributes[VI_ATTR_SLOT] = static_cast<ViUInt16>(slot);
  r.attributes[VI_ATTR_VXI_LA] = la;
  r.attributes[VI_ATTR_MODEL_CODE] = modelCode;
  r.attributes[VI_ATTR_MAINFRAME_LA] = mainframeLA;
  return r;
}

void reset() {
  script() = Script{};
  fake_journal::reset();
}
void addResource(const Resource& resource) {
  script().resources.push_back(resource);
}
void setOpenDefaultRMStatus(ViStatus status) {
  script().openDefaultRM = status;
}
void setFindRsrcStatus(ViStatus status) {
  script().findRsrc = status;
}
// Positions count over the whole test, as a new viFindRsrc does not restart them; only reset()
// does.
void setFindNextStatus(int nth, ViStatus status) {
  script().findNext[nth] = status;
}
void setCloseStatus(ViStatus status) {
  script().close = status;
}

const std::vector<Call>& calls() {
  return script().calls;
}

std::vector<Call> callsOf(const std::string& op) {
  std::vector<Call> found;
  for (const Call& c : script().calls)
    if (c.op == op) found.push_back(c);
  return found;
}

int countOf(const std::string& op) {
  return static_cast<int>(callsOf(op).size());
}

}  // namespace fake_visa

using namespace fake_visa;

extern "C" {

ViStatus viOpenDefaultRM(ViSession* vi) {
  Call c{"viOpenDefaultRM"};
  c.result = script().openDefaultRM;
  if (c.result >= 0) *vi = kRmSession;
  return record(c);
}

ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViFindList* vi, ViUInt32* retCnt,
                    ViChar desc[]) {
  Call c{"viFindRsrc", sesn};
  c.text = expr ? expr : "";
  c.result = script().findRsrc;
  // A scripted failure takes precedence over the empty-table error.
  if (c.result >= 0 && script().resources.empty()) c.result = VI_ERROR_RSRC_NFOUND;
  if (c.result >= 0) {
    *vi = kFindList;
    *retCnt = static_cast<ViUInt32>(script().resources.size());
    copyDescriptor(desc, script().resources[0].descriptor);
    // Resource 0 has just been handed out, so viFindNext continues at 1. With three resources, two
    // viFindNext calls give 1 and 2 and the third returns VI_ERROR_RSRC_NFOUND.
    script().nextMatch = 1;
  }
  return record(c);
}

ViStatus viFindNext(ViFindList vi, ViChar desc[]) {
  Call c{"viFindNext", vi};
  int nth = script().findNextCalls++;
  auto scripted = script().findNext.find(nth);
  c.result = scripted != script().findNext.end() ? scripted->second : VI_SUCCESS;
  // A scripted failure does not move the cursor, so no resource is skipped: if call 0 is scripted
  // to fail, call 1 still returns resource 1.
  if (c.result >= 0) {
    if (script().nextMatch < script().resources.size())
      copyDescriptor(desc, script().resources[script().nextMatch++].descriptor);
    else
      c.result = VI_ERROR_RSRC_NFOUND;
  }
  return record(c);
}

ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc, ViUInt16*, ViUInt16*) {
  Call c{"viParseRsrc", rmSesn};
  // Parsing is not scripted: it fails for every name and leaves the outputs untouched, as does
  // viParseRsrcEx.
  c.result = VI_ERROR_NSUP_OPER;
  return record(c);
}

ViStatus viParseRsrcEx(ViSession rmSesn, ViConstRsrc, ViUInt16*, ViUInt16*, ViChar[], ViChar[],
                       ViChar[]) {
  Call c{"viParseRsrcEx", rmSesn};
  c.result = VI_ERROR_NSUP_OPER;
  return record(c);
}

ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                ViSession* vi) {
  Call c{"viOpen", sesn};
  c.text = name ? name : "";
  c.mode = mode;
  c.timeout = timeout;
  c.result = VI_ERROR_RSRC_NFOUND;
  const std::vector<Resource>& table = script().resources;
  for (size_t i = 0; i < table.size(); i++) {
    // The match is exact, and the first one ends the search: with duplicate descriptors the
    // earlier entry's openStatus decides, even if it is a failure. Opening the same descriptor
    // twice gives the same session number.
    if (table[i].descriptor != c.text) continue;
    c.result = table[i].openStatus;
    if (c.result >= 0) *vi = kFirstInstrSession + static_cast<ViSession>(i);
    break;
  }
  return record(c);
}

ViStatus viClose(ViObject vi) {
  Call c{"viClose", vi};
  c.result = script().close;
  return record(c);
}

ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue) {
  Call c{"viGetAttribute", vi};
  c.attribute = attrName;
  c.result = VI_ERROR_INV_OBJECT;
  if (const Resource* r = resourceOfSession(vi)) {
    auto found = r->attributes.find(attrName);
    c.result = VI_ERROR_NSUP_ATTR;
    if (found != r->attributes.end()) {
      // Writes two bytes whatever the attribute, so the caller must pass a 16-bit variable; the
      // upper bytes of a wider one would keep their old content.
      memcpy(attrValue, &found->second, sizeof(ViUInt16));
      c.result = VI_SUCCESS;
    }
  }
  return record(c);
}

ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState) {
  Call c{"viSetAttribute", vi};
  c.attribute = attrName;
  c.result = VI_ERROR_NSUP_ATTR;
  return record(c);
}

ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[]) {
  Call c{"viStatusDesc", vi};
  char text[64];
  snprintf(text, sizeof text, "VISA status 0x%08X", static_cast<unsigned>(status));
  copyDescriptor(desc, text);
  c.result = VI_SUCCESS;
  return record(c);
}

// Register access is not scripted: these fail, recorded, without touching the value.
ViStatus viIn8(ViSession vi, ViUInt16, ViBusAddress, ViUInt8*) {
  // The values follow the field order of Call, with the status last; a field inserted before
  // result would shift them here and in the five functions below.
  return record({"viIn8", vi, 0, {}, 0, 0, VI_ERROR_NSUP_OPER});
}
ViStatus viIn16(ViSession vi, ViUInt16, ViBusAddress, ViUInt16*) {
  return record({"viIn16", vi, 0, {}, 0, 0, VI_ERROR_NSUP_OPER});
}
ViStatus viIn32(ViSession vi, ViUInt16, ViBusAddress, ViUInt32*) {
  return record({"viIn32", vi, 0, {}, 0, 0, VI_ERROR_NSUP_OPER});
}
ViStatus viOut8(ViSession vi, ViUInt16, ViBusAddress, ViUInt8) {
  return record({"viOut8", vi, 0, {}, 0, 0, VI_ERROR_NSUP_OPER});
}
ViStatus viOut16(ViSession vi, ViUInt16, ViBusAddress, ViUInt16) {
  return record({"viOut16", vi, 0, {}, 0, 0, VI_ERROR_NSUP_OPER});
}
ViStatus viOut32(ViSession vi, ViUInt16, ViBusAddress, ViUInt32) {
  return record({"viOut32", vi, 0, {}, 0, 0, VI_ERROR_NSUP_OPER});
}

}  // extern "C"
