/* The floor of one `orvexctl state`: the VISA calls that command makes, made
 * straight from C, and nothing else (no options, no driver, no journal, no
 * locale, no output but one line). The simulated VISA library is loaded by
 * path with dlopen, as orvexctl loads it.
 *   orvex_bench_orvexctl_floor LIBVISASIM
 * Finds the ORVEX-2 as discovery does (search, open each match, read its
 * slot, logical address and model), closes, then opens it again, reads its
 * identity and its four output registers, and closes. */
#include <dlfcn.h>
#include <stdio.h>

#include "visa/visa.h"

#define ORVEX_MODEL 0x107

typedef ViStatus (*OpenRm)(ViSession*);
typedef ViStatus (*Find)(ViSession, ViConstString, ViFindList*, ViUInt32*, ViChar*);
typedef ViStatus (*FindNext)(ViFindList, ViChar*);
typedef ViStatus (*Open)(ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViSession*);
typedef ViStatus (*Close)(ViObject);
typedef ViStatus (*GetAttribute)(ViObject, ViAttr, void*);
typedef ViStatus (*In16)(ViSession, ViUInt16, ViBusAddress, ViUInt16*);

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: orvex_bench_orvexctl_floor LIBVISASIM\n");
    return 2;
  }
  void* visa = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (visa == NULL) return 1;
  OpenRm openRm = (OpenRm)dlsym(visa, "viOpenDefaultRM");
  Find find = (Find)dlsym(visa, "viFindRsrc");
  FindNext findNext = (FindNext)dlsym(visa, "viFindNext");
  Open open = (Open)dlsym(visa, "viOpen");
  Close close = (Close)dlsym(visa, "viClose");
  GetAttribute get = (GetAttribute)dlsym(visa, "viGetAttribute");
  In16 in16 = (In16)dlsym(visa, "viIn16");
  if (!openRm || !find || !findNext || !open || !close || !get || !in16) return 1;

  ViSession rm = 0, s = 0;
  ViFindList list = 0;
  ViUInt32 count = 0;
  ViChar desc[VI_FIND_BUFLEN], module[VI_FIND_BUFLEN] = "";
  if (openRm(&rm) < 0 || find(rm, "?*VXI[0-9]*::?*INSTR", &list, &count, desc) < 0) return 1;
  for (ViUInt32 i = 0; i < count; ++i) {
    if (i > 0 && findNext(list, desc) < 0) return 1;
    if (open(rm, desc, 0, 0, &s) < 0) return 1;
    ViInt16 slot = 0, la = 0, mainframe = 0;
    ViUInt16 model = 0;
    ViChar name[VI_FIND_BUFLEN];
    get(s, VI_ATTR_SLOT, &slot);
    if (slot >= 1 && slot <= 12) {
      get(s, VI_ATTR_VXI_LA, &la);
      get(s, VI_ATTR_MODEL_CODE, &model);
      if ((model & 0xFFF) == ORVEX_MODEL) {
        get(s, VI_ATTR_MAINFRAME_LA, &mainframe);
        get(s, VI_ATTR_MODEL_NAME, name);
        if (module[0] == '\0') snprintf(module, sizeof module, "%s", desc);
      }
    }
    close(s);
  }
  close(list);
  close(rm);
  if (module[0] == '\0') return 1;

  ViUInt16 id = 0, type = 0, out[4];
  if (openRm(&rm) < 0 || open(rm, module, 0, 0, &s) < 0) return 1;
  int ok = in16(s, VI_A16_SPACE, 0x00, &id) >= 0 && in16(s, VI_A16_SPACE, 0x02, &type) >= 0;
  for (int r = 0; ok && r < 4; ++r) ok = in16(s, VI_A16_SPACE, 0x1A + 2 * r, &out[r]) >= 0;
  close(s);
  close(rm);
  if (!ok) return 1;
  printf("%s %04x %04x %04x %04x\n", module, out[0], out[1], out[2], out[3]);
  return 0;
}
