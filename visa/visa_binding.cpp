// The VISA binding: the first vi* call loads the VISA library and resolves its
// entry points; every call is then forwarded unchanged.
#include "visa_binding.h"

#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "visa/visa_choice.h"
#include "visa/visa_search.h"

#ifndef ORVEX_SIMULATOR_FILE_NAME
#error "ORVEX_SIMULATOR_FILE_NAME must name the simulated VXI system's library file"
#endif

namespace {

// The simulated VXI system is built and installed in the folder of this
// library, so it is found without any path fixed at build time.
std::string simulatorBesideBinding() {
  Dl_info info{};
  std::string folder = ".";
  if (dladdr(reinterpret_cast<void*>(&visaBindingDefaultLibrary), &info) != 0 &&
      info.dli_fname != nullptr) {
    std::string self = info.dli_fname;
    const std::string::size_type slash = self.rfind('/');
    if (slash != std::string::npos) folder = self.substr(0, slash);
  }
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) != nullptr) folder = resolved;
  return folder + "/" ORVEX_SIMULATOR_FILE_NAME;
}

const std::string& defaultLibrary() {
  static const std::string path = simulatorBesideBinding();
  return path;
}

struct EntryPoints {
  ViStatus (*openDefaultRM)(ViSession*);
  ViStatus (*findRsrc)(ViSession, ViConstString, ViFindList*, ViUInt32*, ViChar*);
  ViStatus (*findNext)(ViFindList, ViChar*);
  ViStatus (*parseRsrc)(ViSession, ViConstRsrc, ViUInt16*, ViUInt16*);
  ViStatus (*parseRsrcEx)(ViSession, ViConstRsrc, ViUInt16*, ViUInt16*, ViChar*, ViChar*, ViChar*);
  ViStatus (*open)(ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViSession*);
  ViStatus (*close)(ViObject);
  ViStatus (*getAttribute)(ViObject, ViAttr, void*);
  ViStatus (*setAttribute)(ViObject, ViAttr, ViAttrState);
  ViStatus (*statusDesc)(ViObject, ViStatus, ViChar*);
  ViStatus (*in8)(ViSession, ViUInt16, ViBusAddress, ViUInt8*);
  ViStatus (*in16)(ViSession, ViUInt16, ViBusAddress, ViUInt16*);
  ViStatus (*in32)(ViSession, ViUInt16, ViBusAddress, ViUInt32*);
  ViStatus (*moveIn16)(ViSession, ViUInt16, ViBusAddress, ViBusSize, ViUInt16*);
  ViStatus (*out8)(ViSession, ViUInt16, ViBusAddress, ViUInt8);
  ViStatus (*out16)(ViSession, ViUInt16, ViBusAddress, ViUInt16);
  ViStatus (*out32)(ViSession, ViUInt16, ViBusAddress, ViUInt32);
};

struct Binding {
  std::mutex lock;
  // A library (or none) was chosen for the binding; read without the lock on
  // every call, written under it.
  std::atomic<bool> chosen{false};
  std::string path;         // the library to use; "" none
  void* handle = nullptr;   // the library loaded
  bool ownsHandle = false;  // loaded by the binding itself, so closed by it
  bool tried = false;
  ViStatus loadStatus = VI_ERROR_LIBRARY_NFOUND;
  EntryPoints fn{};
  std::string problem;  // why there is no library
  std::string missing;  // the entry points the last library lacked
};

Binding& binding() {
  // Never destroyed: calls may still come while the process ends.
  static Binding* b = new Binding;
  return *b;
}

template <typename F>
bool resolve(void* handle, const char* name, F& slot, bool required, std::string& missing) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  if (slot == nullptr && required) {
    if (!missing.empty()) missing += ", ";
    missing += name;
    return false;
  }
  return true;
}

void forgetLibrary(Binding& b) {
  if (b.handle != nullptr && b.ownsHandle) dlclose(b.handle);
  b.handle = nullptr;
  b.ownsHandle = false;
  b.tried = false;
  b.fn = EntryPoints{};
  b.missing.clear();
  b.problem.clear();
}

ViStatus loadLocked(Binding& b) {
  if (b.tried) return b.loadStatus;
  b.tried = true;
  b.fn = EntryPoints{};
  if (b.handle == nullptr) {
    // No library chosen: the choice has said why. An empty name would give
    // the program itself.
    if (b.path.empty()) {
      b.loadStatus = VI_ERROR_LIBRARY_NFOUND;
      return b.loadStatus;
    }
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so its
    // entry points never stand in for this binding's own.
    b.handle = dlopen(b.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (b.handle == nullptr) {
      b.problem = "cannot load " + b.path + ": " + dlerror();
      std::fprintf(stderr, "VISA: %s\n", b.problem.c_str());
      b.loadStatus = VI_ERROR_LIBRARY_NFOUND;
      return b.loadStatus;
    }
    b.ownsHandle = true;
  }
  // However it was named, the binding itself (or the driver built on it)
  // would have every call come back here, for ever.
  std::string whyRu;
  if (const std::string why = orvexvisa::notAVisaLibrary(b.handle, &whyRu); !why.empty()) {
    b.problem = b.path + ": refused: " + why;
    if (b.ownsHandle) {
      std::fprintf(stderr, "VISA: %s\n", b.problem.c_str());
      dlclose(b.handle);
    }
    b.handle = nullptr;
    b.ownsHandle = false;
    b.loadStatus = VI_ERROR_LIBRARY_NFOUND;
    return b.loadStatus;
  }
  std::string missing;
  bool ok = true;
  ok &= resolve(b.handle, "viOpenDefaultRM", b.fn.openDefaultRM, true, missing);
  ok &= resolve(b.handle, "viFindRsrc", b.fn.findRsrc, true, missing);
  ok &= resolve(b.handle, "viFindNext", b.fn.findNext, true, missing);
  ok &= resolve(b.handle, "viOpen", b.fn.open, true, missing);
  ok &= resolve(b.handle, "viClose", b.fn.close, true, missing);
  ok &= resolve(b.handle, "viGetAttribute", b.fn.getAttribute, true, missing);
  ok &= resolve(b.handle, "viStatusDesc", b.fn.statusDesc, true, missing);
  ok &= resolve(b.handle, "viIn16", b.fn.in16, true, missing);
  ok &= resolve(b.handle, "viOut16", b.fn.out16, true, missing);
  // Not every VISA library has these; a call to a missing one fails alone.
  resolve(b.handle, "viParseRsrc", b.fn.parseRsrc, false, missing);
  resolve(b.handle, "viParseRsrcEx", b.fn.parseRsrcEx, false, missing);
  resolve(b.handle, "viSetAttribute", b.fn.setAttribute, false, missing);
  resolve(b.handle, "viIn8", b.fn.in8, false, missing);
  resolve(b.handle, "viIn32", b.fn.in32, false, missing);
  resolve(b.handle, "viMoveIn16", b.fn.moveIn16, false, missing);
  resolve(b.handle, "viOut8", b.fn.out8, false, missing);
  resolve(b.handle, "viOut32", b.fn.out32, false, missing);
  if (!ok) {
    b.missing = missing;
    b.problem = b.path + " lacks " + missing;
    if (b.ownsHandle) {
      std::fprintf(stderr, "VISA: %s\n", b.problem.c_str());
      dlclose(b.handle);
    }
    b.handle = nullptr;
    b.ownsHandle = false;
    b.fn = EntryPoints{};
    b.loadStatus = VI_ERROR_SYSTEM_ERROR;
    return b.loadStatus;
  }
  b.loadStatus = VI_SUCCESS;
  return b.loadStatus;
}

// A client that made no choice gets the programs' choice at its first call.
void ensureChosen() {
  Binding& b = binding();
  if (b.chosen.load(std::memory_order_acquire)) return;
  static std::once_flag once;
  std::call_once(once, [&b] {
    if (b.chosen.load(std::memory_order_acquire)) return;
    orvexvisa::chooseOnFirstUse();
  });
}

// Loads on first use and hands back the entry points, or the load status.
ViStatus entry(const EntryPoints** out) {
  ensureChosen();
  Binding& b = binding();
  std::lock_guard<std::mutex> guard(b.lock);
  ViStatus s = loadLocked(b);
  *out = &b.fn;
  return s;
}

}  // namespace

extern "C" {

const char* visaBindingDefaultLibrary(void) {
  return defaultLibrary().c_str();
}

void visaBindingUseLibrary(const char* path) {
  Binding& b = binding();
  std::lock_guard<std::mutex> guard(b.lock);
  forgetLibrary(b);
  b.chosen.store(true, std::memory_order_release);
  b.path = path != nullptr ? path : defaultLibrary();
}

ViStatus visaBindingAdopt(const char* path, void* handle, const char* why) {
  Binding& b = binding();
  std::lock_guard<std::mutex> guard(b.lock);
  forgetLibrary(b);
  b.chosen.store(true, std::memory_order_release);
  b.path = handle != nullptr && path != nullptr ? path : "";
  b.handle = handle;
  if (handle == nullptr) {
    b.tried = true;
    b.loadStatus = VI_ERROR_LIBRARY_NFOUND;
    b.problem = why != nullptr ? why : "";
    return b.loadStatus;
  }
  return loadLocked(b);
}

ViStatus visaBindingLoad(void) {
  const EntryPoints* fn = nullptr;
  return entry(&fn);
}

const char* visaBindingLibraryPath(void) {
  visaBindingLoad();
  Binding& b = binding();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.loadStatus == VI_SUCCESS ? b.path.c_str() : "";
}

int visaBindingUsesSimulator(void) {
  visaBindingLoad();
  Binding& b = binding();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.loadStatus == VI_SUCCESS && orvexvisa::isSimulatorLibrary(b.handle) ? 1 : 0;
}

const char* visaBindingProblem(void) {
  visaBindingLoad();
  Binding& b = binding();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.loadStatus == VI_SUCCESS ? "" : b.problem.c_str();
}

const char* visaBindingMissingEntryPoints(void) {
  Binding& b = binding();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.missing.c_str();
}

#define FORWARD(member, ...)                               \
  const EntryPoints* fn = nullptr;                         \
  ViStatus s = entry(&fn);                                 \
  if (s < VI_SUCCESS) return s;                            \
  if (fn->member == nullptr) return VI_ERROR_SYSTEM_ERROR; \
  return fn->member(__VA_ARGS__)

ViStatus viOpenDefaultRM(ViSession* vi) {
  FORWARD(openDefaultRM, vi);
}
ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViFindList* vi, ViUInt32* retCnt,
                    ViChar desc[]) {
  FORWARD(findRsrc, sesn, expr, vi, retCnt, desc);
}
ViStatus viFindNext(ViFindList vi, ViChar desc[]) {
  FORWARD(findNext, vi, desc);
}
ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViUInt16* intfType,
                     ViUInt16* intfNum) {
  FORWARD(parseRsrc, rmSesn, rsrcName, intfType, intfNum);
}
ViStatus viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName, ViUInt16* intfType,
                       ViUInt16* intfNum, ViChar rsrcClass[], ViChar expandedUnaliasedName[],
                       ViChar aliasIfExists[]) {
  FORWARD(parseRsrcEx, rmSesn, rsrcName, intfType, intfNum, rsrcClass, expandedUnaliasedName,
          aliasIfExists);
}
ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                ViSession* vi) {
  FORWARD(open, sesn, name, mode, timeout, vi);
}
ViStatus viClose(ViObject vi) {
  FORWARD(close, vi);
}
ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue) {
  FORWARD(getAttribute, vi, attrName, attrValue);
}
ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue) {
  FORWARD(setAttribute, vi, attrName, attrValue);
}
ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[]) {
  FORWARD(statusDesc, vi, status, desc);
}
ViStatus viIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8* val8) {
  FORWARD(in8, vi, space, offset, val8);
}
ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16* val16) {
  FORWARD(in16, vi, space, offset, val16);
}
ViStatus viIn32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32* val32) {
  FORWARD(in32, vi, space, offset, val32);
}
// A library without block reads says so, and its caller reads one register at a time.
ViStatus viMoveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length,
                    ViUInt16 buf16[]) {
  const EntryPoints* fn = nullptr;
  ViStatus s = entry(&fn);
  if (s < VI_SUCCESS) return s;
  if (fn->moveIn16 == nullptr) return VI_ERROR_NSUP_OPER;
  return fn->moveIn16(vi, space, offset, length, buf16);
}
ViStatus viOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8 val8) {
  FORWARD(out8, vi, space, offset, val8);
}
ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 val16) {
  FORWARD(out16, vi, space, offset, val16);
}
ViStatus viOut32(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt32 val32) {
  FORWARD(out32, vi, space, offset, val32);
}

}  // extern "C"
