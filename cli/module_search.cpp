#include "cli/module_search.h"

namespace orvexctl {

namespace {

constexpr char kSearchExpression[] = "?*VXI[0-9]*::?*INSTR";
constexpr ViUInt16 kOrvexModelCode = 0x107;

// Reads one match; false when it is not an ORVEX-2 the panel would list.
bool examine(ViSession vi, const std::string& resource, FoundModule* m) {
  ViInt16 slot = -1, mainframe = 0, la = 0;
  ViUInt16 model = 0;
  if (viGetAttribute(vi, VI_ATTR_SLOT, &slot) < VI_SUCCESS || slot < 1 || slot > 12) return false;
  if (viGetAttribute(vi, VI_ATTR_VXI_LA, &la) < VI_SUCCESS || la == 0) return false;
  if (viGetAttribute(vi, VI_ATTR_MODEL_CODE, &model) < VI_SUCCESS ||
      (model & 0xFFF) != kOrvexModelCode)
    return false;
  if (viGetAttribute(vi, VI_ATTR_MAINFRAME_LA, &mainframe) < VI_SUCCESS) mainframe = -1;
  ViChar name[256] = {};
  m->model = viGetAttribute(vi, VI_ATTR_MODEL_NAME, name) >= VI_SUCCESS && name[0] != '\0'
                 ? std::string(name)
                 : "ORVEX-2";
  m->resource = resource;
  m->interface = resource.substr(0, resource.find("::"));
  m->mainframeLa = mainframe;
  m->slot = slot;
  m->la = la;
  return true;
}

}  // namespace

ViStatus findOrvexModules(std::vector<FoundModule>* modules, std::string* what) {
  modules->clear();
  ViSession rm = VI_NULL;
  ViStatus s = viOpenDefaultRM(&rm);
  if (s < VI_SUCCESS) {
    *what = "opening the VISA resource manager";
    return s;
  }
  ViFindList list = VI_NULL;
  ViUInt32 count = 0;
  ViChar resource[256] = {};
  s = viFindRsrc(rm, kSearchExpression, &list, &count, resource);
  if (s == VI_ERROR_RSRC_NFOUND) {
    viClose(rm);
    return VI_SUCCESS;
  }
  if (s < VI_SUCCESS) {
    *what = "searching the VXI system";
    viClose(rm);
    return s;
  }
  for (ViUInt32 match = 0; match < count; ++match) {
    if (match > 0) {
      s = viFindNext(list, resource);
      if (s < VI_SUCCESS) {
        *what = "searching the VXI system";
        break;
      }
    }
    ViSession vi = VI_NULL;
    s = viOpen(rm, resource, VI_NO_LOCK, VI_TMO_IMMEDIATE, &vi);
    if (s < VI_SUCCESS) {
      *what = std::string("opening ") + resource;
      break;
    }
    FoundModule m;
    if (examine(vi, resource, &m)) modules->push_back(m);
    viClose(vi);  // one that will not close goes with the resource manager
  }
  viClose(list);
  viClose(rm);
  if (s < VI_SUCCESS) modules->clear();
  return s < VI_SUCCESS ? s : VI_SUCCESS;
}

}  // namespace orvexctl
