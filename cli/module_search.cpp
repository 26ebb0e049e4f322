#include "cli/module_search.h"

#include <cstring>
#include <functional>

namespace orvexctl {

namespace {

constexpr char kOrvexExpression[] = "?*VXI[0-9]*::?*INSTR";
constexpr char kEveryInstrument[] = "?*INSTR";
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
                 ? std::string(name, strnlen(name, sizeof name - 1))
                 : "ORVEX-2";
  m->resource = resource;
  m->interface = resource.substr(0, resource.find("::"));
  m->mainframeLa = mainframe;
  m->slot = slot;
  m->la = la;
  return true;
}

// One match of the search: its resource manager, its name, and its session
// (VI_NULL when it could not be opened).
using Examine = std::function<void(ViSession rm, const std::string& resource, ViSession vi)>;

// Opens every match of `expression` in turn. An instrument that will not open
// is named in *skipped and given to `each` without a session; a failing
// resource manager or search ends it all with *what saying which step.
ViStatus searchMatches(const char* expression, std::vector<SkippedInstrument>* skipped,
                       std::string* what, const Examine& each) {
  skipped->clear();
  ViSession rm = VI_NULL;
  ViStatus s = viOpenDefaultRM(&rm);
  if (s < VI_SUCCESS) {
    *what = "opening the VISA resource manager";
    return s;
  }
  ViFindList list = VI_NULL;
  ViUInt32 count = 0;
  ViChar resource[256] = {};
  s = viFindRsrc(rm, expression, &list, &count, resource);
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
    resource[sizeof resource - 1] = '\0';  // a library that fills the buffer whole
    const std::string name = resource;
    ViSession vi = VI_NULL;
    const ViStatus opened = viOpen(rm, resource, VI_NO_LOCK, VI_TMO_IMMEDIATE, &vi);
    if (opened < VI_SUCCESS) {
      skipped->push_back({name, opened});
      each(rm, name, VI_NULL);
      continue;
    }
    each(rm, name, vi);
    viClose(vi);  // one that will not close goes with the resource manager
  }
  viClose(list);
  viClose(rm);
  return s < VI_SUCCESS ? s : VI_SUCCESS;
}

}  // namespace

std::string interfaceTypeName(ViUInt16 type) {
  switch (type) {
    case 1:
      return "GPIB";
    case VI_INTF_VXI:
      return "VXI";
    case VI_INTF_GPIB_VXI:
      return "GPIB-VXI";
    case 4:
      return "ASRL";
    case 5:
      return "PXI";
    case 6:
      return "TCPIP";
    case 7:
      return "USB";
    default:
      return std::to_string(type);
  }
}

ViStatus findOrvexModules(std::vector<FoundModule>* modules,
                          std::vector<SkippedInstrument>* skipped, std::string* what) {
  modules->clear();
  const ViStatus s =
      searchMatches(kOrvexExpression, skipped, what,
                    [&](ViSession, const std::string& resource, ViSession vi) {
                      FoundModule m;
                      if (vi != VI_NULL && examine(vi, resource, &m)) modules->push_back(m);
                    });
  if (s < VI_SUCCESS) modules->clear();
  return s;
}

ViStatus findInstruments(std::vector<FoundInstrument>* instruments,
                         std::vector<SkippedInstrument>* skipped, std::string* what) {
  instruments->clear();
  const ViStatus s =
      searchMatches(kEveryInstrument, skipped, what,
                    [&](ViSession rm, const std::string& resource, ViSession vi) {
                      FoundInstrument found;
                      found.resource = resource;
                      // The name says the interface even of an instrument that is busy.
                      ViUInt16 type = 0, number = 0;
                      if (viParseRsrc(rm, resource.c_str(), &type, &number) < VI_SUCCESS &&
                          (vi == VI_NULL || viGetAttribute(vi, VI_ATTR_INTF_TYPE, &type) < VI_SUCCESS))
                        type = 0;
                      found.interfaceType = type != 0 ? interfaceTypeName(type) : "";
                      found.opened = vi != VI_NULL;
                      ViChar model[256] = {};
                      if (vi != VI_NULL && viGetAttribute(vi, VI_ATTR_MODEL_NAME, model) >= VI_SUCCESS)
                        found.model.assign(model, strnlen(model, sizeof model - 1));
                      instruments->push_back(found);
                    });
  if (s < VI_SUCCESS) instruments->clear();
  return s;
}

}  // namespace orvexctl
