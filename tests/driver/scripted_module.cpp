// A VISA library with one ORVEX-2 that answers as a test sets it: every
// command with the status bits given, and chosen registers with the values
// given. It shows the driver what the simulated module never does: refuse
// what the driver has already checked, or report a channel on and faulty.
#include <map>

#include "driver/protocol.h"
#include "visa/visa.h"

namespace {
constexpr ViSession RM = 1;
constexpr ViSession INSTR = 2;
ViUInt16 commandStatus = orvex::CMDST_OK;
std::map<ViBusAddress, ViUInt16> registerValues;
}  // namespace

extern "C" {

void scripted_module_answer(ViUInt16 cmdStatus) {
  commandStatus = cmdStatus;
}

// Reads of the register at `offset` give `value` from now on.
void scripted_module_read_as(ViUInt16 offset, ViUInt16 value) {
  registerValues[offset] = value;
}

ViStatus viOpenDefaultRM(ViSession* vi) {
  *vi = RM;
  return VI_SUCCESS;
}
ViStatus viFindRsrc(ViSession, ViConstString, ViFindList*, ViUInt32*, ViChar*) {
  return VI_ERROR_RSRC_NFOUND;
}
ViStatus viFindNext(ViFindList, ViChar*) {
  return VI_ERROR_RSRC_NFOUND;
}
ViStatus viOpen(ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViSession* vi) {
  *vi = INSTR;
  return VI_SUCCESS;
}
ViStatus viClose(ViObject vi) {
  return vi == RM || vi == INSTR ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
}
ViStatus viGetAttribute(ViObject, ViAttr, void*) {
  return VI_ERROR_NSUP_ATTR;
}
ViStatus viStatusDesc(ViObject, ViStatus, ViChar desc[]) {
  desc[0] = '\0';
  return VI_SUCCESS;
}
ViStatus viIn16(ViSession, ViUInt16, ViBusAddress offset, ViUInt16* val16) {
  switch (offset) {
    case orvex::REG_ID:
      *val16 = orvex::ID_REGISTER;
      break;
    case orvex::REG_DEVICE_TYPE:
      *val16 = orvex::MODEL_CODE;
      break;
    case orvex::REG_CMD_STATUS:
      *val16 = commandStatus;
      break;
    default: {
      auto it = registerValues.find(offset);
      *val16 = it != registerValues.end() ? it->second : 0;
      break;
    }
  }
  return VI_SUCCESS;
}
ViStatus viOut16(ViSession, ViUInt16, ViBusAddress, ViUInt16) {
  return VI_SUCCESS;
}

}  // extern "C"
