// A VISA library for tests that stands in for a vendor's: it forwards every
// call to the simulator named by ORVEX_TEST_VISA_BEHIND and gives model names
// as raw bytes, the way a vendor library built for Windows-1251 would. In the
// simulator's description a model name writes such a byte as \xNN (which
// YAML keeps as those four characters inside single quotes).
#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "visa/visa.h"

namespace {

void* behind() {
  static void* handle = [] {
    const char* path = std::getenv("ORVEX_TEST_VISA_BEHIND");
    return path != nullptr ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
  }();
  return handle;
}

template <typename F>
F forward(const char* name) {
  void* h = behind();
  return h != nullptr ? reinterpret_cast<F>(dlsym(h, name)) : nullptr;
}

// "ORV\xFF" (with a real backslash) to the bytes it stands for.
void rawBytes(ViChar* text) {
  std::string out;
  for (size_t i = 0; text[i] != '\0'; ++i) {
    if (text[i] == '\\' && text[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      out += static_cast<char>(std::strtol(std::string(text + i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  std::memcpy(text, out.c_str(), out.size() + 1);
}

}  // namespace

#define FORWARD(name, params, args)                                   \
  extern "C" __attribute__((visibility("default"))) ViStatus name params { \
    using F = ViStatus(*) params;                                     \
    static F f = forward<F>(#name);                                   \
    return f != nullptr ? f args : VI_ERROR_SYSTEM_ERROR;             \
  }

FORWARD(viOpenDefaultRM, (ViSession * vi), (vi))
FORWARD(viFindRsrc, (ViSession s, ViConstString e, ViFindList* l, ViUInt32* c, ViChar d[]),
        (s, e, l, c, d))
FORWARD(viFindNext, (ViFindList l, ViChar d[]), (l, d))
FORWARD(viParseRsrc, (ViSession s, ViConstRsrc r, ViUInt16* t, ViUInt16* n), (s, r, t, n))
FORWARD(viOpen, (ViSession s, ViConstRsrc r, ViAccessMode m, ViUInt32 t, ViSession* vi),
        (s, r, m, t, vi))
FORWARD(viClose, (ViObject vi), (vi))
FORWARD(viSetAttribute, (ViObject vi, ViAttr a, ViAttrState v), (vi, a, v))
FORWARD(viStatusDesc, (ViObject vi, ViStatus s, ViChar d[]), (vi, s, d))
FORWARD(viIn8, (ViSession vi, ViUInt16 s, ViBusAddress o, ViUInt8* v), (vi, s, o, v))
FORWARD(viIn16, (ViSession vi, ViUInt16 s, ViBusAddress o, ViUInt16* v), (vi, s, o, v))
FORWARD(viIn32, (ViSession vi, ViUInt16 s, ViBusAddress o, ViUInt32* v), (vi, s, o, v))
FORWARD(viOut8, (ViSession vi, ViUInt16 s, ViBusAddress o, ViUInt8 v), (vi, s, o, v))
FORWARD(viOut16, (ViSession vi, ViUInt16 s, ViBusAddress o, ViUInt16 v), (vi, s, o, v))
FORWARD(viOut32, (ViSession vi, ViUInt16 s, ViBusAddress o, ViUInt32 v), (vi, s, o, v))

extern "C" __attribute__((visibility("default"))) ViStatus viGetAttribute(ViObject vi, ViAttr a,
                                                                          void* v) {
  using F = ViStatus (*)(ViObject, ViAttr, void*);
  static F f = forward<F>("viGetAttribute");
  if (f == nullptr) return VI_ERROR_SYSTEM_ERROR;
  const ViStatus s = f(vi, a, v);
  if (s >= VI_SUCCESS && (a == VI_ATTR_MODEL_NAME || a == VI_ATTR_MANF_NAME))
    rawBytes(static_cast<ViChar*>(v));
  return s;
}
