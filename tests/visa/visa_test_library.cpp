// A stand-in VISA library whose answers identify it; built twice, once without
// most entry points.
#include "visa/visa.h"

extern "C" {

ViStatus viOpenDefaultRM(ViSession* vi) {
  *vi = 4242;
  return VI_SUCCESS;
}

#ifndef VISA_TEST_PARTIAL
ViStatus viFindRsrc(ViSession, ViConstString, ViFindList* vi, ViUInt32* retCnt, ViChar desc[]) {
  *vi = 7;
  *retCnt = 1;
  desc[0] = 'X';
  desc[1] = '\0';
  return VI_SUCCESS;
}
ViStatus viFindNext(ViFindList, ViChar*) {
  return VI_ERROR_RSRC_NFOUND;
}
ViStatus viOpen(ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViSession* vi) {
  *vi = 99;
  return VI_SUCCESS;
}
ViStatus viClose(ViObject vi) {
  return vi == 99 ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
}
ViStatus viGetAttribute(ViObject, ViAttr, void*) {
  return VI_ERROR_NSUP_ATTR;
}
ViStatus viStatusDesc(ViObject, ViStatus, ViChar desc[]) {
  desc[0] = '\0';
  return VI_SUCCESS;
}
ViStatus viIn16(ViSession, ViUInt16, ViBusAddress offset, ViUInt16* val16) {
  *val16 = static_cast<ViUInt16>(offset + 1);
  return VI_SUCCESS;
}
ViStatus viOut16(ViSession, ViUInt16, ViBusAddress, ViUInt16) {
  return VI_SUCCESS;
}
#endif
}
