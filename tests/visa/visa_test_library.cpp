// A stand-in VISA library whose answers identify it; built whole, and once
// without each entry point the program cannot do without (WITHOUT_<name>).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "visa/visa.h"

// Each time the library is loaded (its constructor runs) it adds a byte to
// the file VISA_TEST_LOAD_LOG names, so a test can count the loads.
__attribute__((constructor)) static void countLoad() {
  const char* log = getenv("VISA_TEST_LOAD_LOG");
  if (log == nullptr) return;
  const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = write(fd, "x", 1);
  close(fd);
}

extern "C" {

#ifndef WITHOUT_viOpenDefaultRM
ViStatus viOpenDefaultRM(ViSession* vi) {
  *vi = 4242;
  return VI_SUCCESS;
}
#endif
#ifndef WITHOUT_viFindRsrc
ViStatus viFindRsrc(ViSession, ViConstString, ViFindList* vi, ViUInt32* retCnt, ViChar desc[]) {
  *vi = 7;
  *retCnt = 1;
  desc[0] = 'X';
  desc[1] = '\0';
  return VI_SUCCESS;
}
#endif
#ifndef WITHOUT_viFindNext
ViStatus viFindNext(ViFindList, ViChar*) {
  return VI_ERROR_RSRC_NFOUND;
}
#endif
#ifndef WITHOUT_viOpen
ViStatus viOpen(ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViSession* vi) {
  *vi = 99;
  return VI_SUCCESS;
}
#endif
#ifndef WITHOUT_viClose
ViStatus viClose(ViObject vi) {
  return vi == 99 ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
}
#endif
#ifndef WITHOUT_viGetAttribute
ViStatus viGetAttribute(ViObject, ViAttr, void*) {
  return VI_ERROR_NSUP_ATTR;
}
#endif
#ifndef WITHOUT_viStatusDesc
ViStatus viStatusDesc(ViObject, ViStatus, ViChar desc[]) {
  desc[0] = '\0';
  return VI_SUCCESS;
}
#endif
#ifndef WITHOUT_viIn16
ViStatus viIn16(ViSession, ViUInt16, ViBusAddress offset, ViUInt16* val16) {
  *val16 = static_cast<ViUInt16>(offset + 1);
  return VI_SUCCESS;
}
#endif
#ifndef WITHOUT_viOut16
ViStatus viOut16(ViSession, ViUInt16, ViBusAddress, ViUInt16) {
  return VI_SUCCESS;
}
#endif
}
