// Handles and operations of the simulated VISA library. Handles count up from
// 0x1001, so a stale handle stays invalid until the 32-bit counter wraps; after
// that it skips 0 and every handle in use. Sessions and find lists belong to
// the resource manager that opened them.
#include "visa_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "io_trace.h"
#include "printable_text.h"
#include "resource_expression.h"
#include "resource_name.h"
#include "shared_system.h"
#include "sim_clock.h"
#include "system_description.h"
#include "visa_names.h"
#include "vxi_system.h"

namespace visasim {

namespace {

enum class ObjectKind { ResourceManager, Session, FindList };

struct Object {
  ObjectKind kind = ObjectKind::ResourceManager;
  ViSession owner = 0;       // the resource manager of a session or find list
  int resource = -1;         // index into VxiSystem::resources (Session)
  bool exclusive = false;    // holds the exclusive lock on its resource
  std::vector<int> matches;  // FindList
  size_t next = 0;           // FindList: index of the next match to deliver
};

struct Library {
  std::mutex lock;
  bool loaded = false;
  bool broken = false;
  VxiSystem system;
  std::unique_ptr<SharedSystem> shared;  // null: the system is this process's alone
  std::map<ViObject, Object> objects;
  ViObject lastHandle = 0x1000;
  uint64_t reads = 0;
  uint64_t writes = 0;
};

Library& library() {
  static Library lib;
  return lib;
}

constexpr const char* kSystemVariable = "ORVEX_SIM_SYSTEM";
constexpr const char* kPrivateVariable = "ORVEX_SIM_PRIVATE";
constexpr uint16_t kStatusReadyPassed = orvex::STATUS_READY | orvex::STATUS_PASSED;
constexpr uint16_t kA16RegisterBased = 0xF000;  // class 3, A16 only
constexpr ViBusAddress kConfigBase = 0xC000;
constexpr ViBusAddress kConfigBlock = 64;

void copyText(ViChar* dest, std::string_view text) {
  if (dest == nullptr) return;
  std::snprintf(dest, VI_FIND_BUFLEN, "%.*s", static_cast<int>(text.size()), text.data());
}

// Reads the description once per process (or per reset). A broken file leaves
// the library broken: one line on stderr, and no resource manager opens.
void ensureLoaded(Library& lib) {
  if (lib.loaded) return;
  lib.loaded = true;
  const char* path = std::getenv(kSystemVariable);
  std::string description, error;
  // Broken until the system is in place: an exception on the way leaves no
  // half-read system behind.
  lib.broken = true;
  if (path == nullptr || *path == '\0') {
    lib.system = defaultSystem();
  } else if (!loadSystemDescription(path, &lib.system, &error, &description)) {
    std::fprintf(stderr, "visasim: %s\n", printableText(error).c_str());
    lib.system = VxiSystem{};
    return;
  }
  // A process on the manual clock keeps its system to itself: its times are
  // not those of the others.
  const char* alone = std::getenv(kPrivateVariable);
  if (clockIsManual() || (alone != nullptr && *alone != '\0' && std::strcmp(alone, "0") != 0)) {
    lib.broken = false;
    return;
  }
  lib.shared = SharedSystem::attach(lib.system, description, &error);
  if (!lib.shared) {
    std::fprintf(stderr, "visasim: %s\n", printableText(error).c_str());
    lib.system = VxiSystem{};
    return;
  }
  clockFollowMonotonic();
  lib.broken = false;
}

Object* find(Library& lib, ViObject vi) {
  auto it = lib.objects.find(vi);
  return it == lib.objects.end() ? nullptr : &it->second;
}

ViObject issue(Library& lib, Object obj) {
  ViObject h = ++lib.lastHandle;
  while (h == VI_NULL || lib.objects.count(h) != 0) h = ++lib.lastHandle;
  lib.objects.emplace(h, std::move(obj));
  return h;
}

uint16_t idRegister(const Device& d) {
  return kA16RegisterBased | (d.manufacturerId & 0xFFF);
}
uint16_t deviceTypeRegister(const Device& d) {
  return d.modelCode & 0xFFF;
}

// The A16 configuration block of a device that has no registers beyond it.
bool plainRead(const Device& d, uint16_t offset, uint16_t* value) {
  switch (offset) {
    case orvex::REG_ID:
      *value = idRegister(d);
      return true;
    case orvex::REG_DEVICE_TYPE:
      *value = deviceTypeRegister(d);
      return true;
    case orvex::REG_STATUS:
      *value = kStatusReadyPassed;
      return true;
    case orvex::REG_OFFSET:
      *value = 0;
      return true;
    default:
      return false;
  }
}

bool faultApplies(RegisterFault& f, uint16_t offset, bool write) {
  if (f.offset >= 0 && f.offset != offset) return false;
  if (f.access == RegisterAccess::Read && write) return false;
  if (f.access == RegisterAccess::Write && !write) return false;
  uint64_t& seen = f.sharedSeen != nullptr ? *f.sharedSeen : f.seen;
  ++seen;
  if (seen < f.from) return false;
  return f.times == 0 || seen < f.from + f.times;
}

// One bus cycle to a device's configuration block. The devices decode 16-bit
// cycles at even offsets only; anything else is a bus error, as on the bus.
ViStatus deviceAccess(Library& lib, Device& dev, ViBusAddress offset, int width, bool write,
                      ViUInt32* value) {
  if (write)
    ++lib.writes;
  else
    ++lib.reads;
  // Fault counters and the module's state may be shared with other processes.
  SharedSystemLock hold(lib.shared.get());
  if (!hold.ok()) return VI_ERROR_SYSTEM_ERROR;
  const uint64_t now = lib.shared ? monotonicClockMs() : clockNowMs();
  const auto reg = static_cast<uint16_t>(offset);
  ViStatus injected = VI_SUCCESS;
  for (RegisterFault& f : dev.registerFaults)
    if (faultApplies(f, reg, write) && injected == VI_SUCCESS) injected = f.status;
  // An error stops the cycle; a warning lets it run and comes back instead of success.
  if (injected < VI_SUCCESS) return injected;
  if (width != 16 || reg % 2 != 0) return VI_ERROR_BERR;

  uint16_t v = static_cast<uint16_t>(*value);
  bool decoded;
  if (dev.orvex) {
    decoded = write ? dev.orvex->write16(reg, v, now) : dev.orvex->read16(reg, now, &v);
  } else {
    // Writes to the configuration block change nothing on these devices.
    decoded = write ? reg <= orvex::REG_OFFSET : plainRead(dev, reg, &v);
  }
  if (!decoded) return VI_ERROR_BERR;
  if (!write) *value = v;
  return injected;
}

Device* deviceAt(Interface& intf, int la) {
  for (Device& d : intf.devices)
    if (d.la == la) return &d;
  return nullptr;
}

void closeLocked(Library& lib, ViObject vi) {
  Object* obj = find(lib, vi);
  if (obj == nullptr) return;
  if (obj->kind == ObjectKind::ResourceManager) {
    for (auto it = lib.objects.begin(); it != lib.objects.end();) {
      if (it->second.kind != ObjectKind::ResourceManager && it->second.owner == vi)
        it = lib.objects.erase(it);
      else
        ++it;
    }
  }
  lib.objects.erase(vi);
}

}  // namespace

ViStatus openDefaultRM(ViSession* vi) {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  if (vi == nullptr) return VI_ERROR_SYSTEM_ERROR;
  *vi = VI_NULL;
  ensureLoaded(lib);
  if (lib.broken) return VI_ERROR_SYSTEM_ERROR;
  *vi = issue(lib, Object{});
  return VI_SUCCESS;
}

ViStatus findRsrc(ViSession sesn, ViConstString expr, ViFindList* vi, ViUInt32* retCnt,
                  ViChar desc[]) {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  if (vi != nullptr) *vi = VI_NULL;
  if (retCnt != nullptr) *retCnt = 0;
  Object* rm = find(lib, sesn);
  if (rm == nullptr) return VI_ERROR_INV_OBJECT;
  if (rm->kind != ObjectKind::ResourceManager) return VI_ERROR_NSUP_OPER;
  if (expr == nullptr) return VI_ERROR_INV_EXPR;
  ResourceExpression pattern;
  if (!pattern.compile(expr, nullptr)) return VI_ERROR_INV_EXPR;

  Object list;
  list.kind = ObjectKind::FindList;
  list.owner = sesn;
  for (size_t i = 0; i < lib.system.resources.size(); ++i)
    if (pattern.matches(lib.system.resources[i].name)) list.matches.push_back(static_cast<int>(i));
  if (list.matches.empty()) return VI_ERROR_RSRC_NFOUND;

  copyText(desc, lib.system.resources[list.matches[0]].name);
  if (retCnt != nullptr) *retCnt = static_cast<ViUInt32>(list.matches.size());
  list.next = 1;
  if (vi != nullptr) *vi = issue(lib, std::move(list));
  return VI_SUCCESS;
}

ViStatus findNext(ViFindList vi, ViChar desc[]) {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  Object* list = find(lib, vi);
  if (list == nullptr) return VI_ERROR_INV_OBJECT;
  if (list->kind != ObjectKind::FindList) return VI_ERROR_NSUP_OPER;
  if (list->next >= list->matches.size()) return VI_ERROR_RSRC_NFOUND;
  // Match numbers count from 1; the first came with viFindRsrc.
  ViStatus answer = VI_SUCCESS;
  if (lib.system.findNextFailsAt != 0 &&
      list->next + 1 == static_cast<size_t>(lib.system.findNextFailsAt)) {
    if (lib.system.findNextStatus < VI_SUCCESS) return lib.system.findNextStatus;
    answer = lib.system.findNextStatus;  // a warning: the match is delivered
  }
  copyText(desc, lib.system.resources[list->matches[list->next]].name);
  ++list->next;
  return answer;
}

ViStatus parseRsrc(ViSession rmSesn, ViConstRsrc name, ViUInt16* intfType, ViUInt16* intfNum,
                   ViChar rsrcClass[], ViChar expandedName[], ViChar alias[]) {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  Object* rm = find(lib, rmSesn);
  if (rm == nullptr) return VI_ERROR_INV_OBJECT;
  if (rm->kind != ObjectKind::ResourceManager) return VI_ERROR_NSUP_OPER;
  ParsedResource parsed;
  if (name == nullptr || !parseResourceName(name, &parsed)) return VI_ERROR_INV_RSRC_NAME;
  if (lib.system.findResource(parsed.canonical) == nullptr) return VI_ERROR_RSRC_NFOUND;
  if (intfType != nullptr) *intfType = parsed.interfaceType;
  if (intfNum != nullptr) *intfNum = parsed.interfaceNumber;
  copyText(rsrcClass, resourceClassName(parsed.cls));
  copyText(expandedName, parsed.canonical);
  copyText(alias, "");
  return VI_SUCCESS;
}

ViStatus open(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 /*timeout*/,
              ViSession* vi) {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  if (vi != nullptr) *vi = VI_NULL;
  Object* rm = find(lib, sesn);
  if (rm == nullptr) return VI_ERROR_INV_OBJECT;
  if (rm->kind != ObjectKind::ResourceManager) return VI_ERROR_NSUP_OPER;
  if (vi == nullptr) return VI_ERROR_SYSTEM_ERROR;
  ParsedResource parsed;
  if (name == nullptr || !parseResourceName(name, &parsed)) return VI_ERROR_INV_RSRC_NAME;
  if ((mode & ~static_cast<ViAccessMode>(VI_EXCLUSIVE_LOCK | VI_LOAD_CONFIG)) != 0)
    return VI_ERROR_INV_ACC_MODE;
  const Resource* res = lib.system.findResource(parsed.canonical);
  if (res == nullptr) return VI_ERROR_RSRC_NFOUND;
  const Device* dev = lib.system.device(*res);
  if (dev != nullptr && dev->openFault < VI_SUCCESS) return dev->openFault;
  const int index = static_cast<int>(res - lib.system.resources.data());
  const bool exclusive = (mode & VI_EXCLUSIVE_LOCK) != 0;
  if (exclusive) {
    for (const auto& [h, o] : lib.objects)
      if (o.kind == ObjectKind::Session && o.resource == index && o.exclusive)
        return VI_ERROR_RSRC_LOCKED;
  }
  Object session;
  session.kind = ObjectKind::Session;
  session.owner = sesn;
  session.resource = index;
  session.exclusive = exclusive;
  *vi = issue(lib, std::move(session));
  return dev != nullptr ? dev->openFault : VI_SUCCESS;  // success or the fault's warning
}

ViStatus close(ViObject vi) {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  Object* obj = find(lib, vi);
  if (obj == nullptr) return VI_ERROR_INV_OBJECT;
  ViStatus answer = VI_SUCCESS;
  if (obj->kind == ObjectKind::Session) {
    // A failing close leaves the session open; its resource manager still takes it along.
    Device* dev = lib.system.device(lib.system.resources[obj->resource]);
    if (dev != nullptr && dev->closeFault < VI_SUCCESS) return dev->closeFault;
    if (dev != nullptr) answer = dev->closeFault;  // success or a warning
  } else if (obj->kind == ObjectKind::ResourceManager &&
             lib.system.managerCloseStatus != VI_SUCCESS &&
             (lib.system.managerCloseTimes == 0 ||
              lib.system.managerClosesFailed < lib.system.managerCloseTimes)) {
    // A manager that fails to close stays open, with whatever it still holds;
    // a warning closes it.
    lib.system.managerClosesFailed++;
    if (lib.system.managerCloseStatus < VI_SUCCESS) return lib.system.managerCloseStatus;
    answer = lib.system.managerCloseStatus;
  }
  closeLocked(lib, vi);
  return answer;
}

namespace {
ViStatus attributeValue(const Resource& res, const Interface& intf, const Device* dev, ViAttr attr,
                        void* value);
}  // namespace

ViStatus getAttribute(ViObject vi, ViAttr attr, void* value) {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  Object* obj = find(lib, vi);
  if (obj == nullptr) return VI_ERROR_INV_OBJECT;
  if (value == nullptr) return VI_ERROR_SYSTEM_ERROR;
  if (obj->kind != ObjectKind::Session) return VI_ERROR_NSUP_ATTR;

  const Resource& res = lib.system.resources[obj->resource];
  const Interface& intf = lib.system.interfaces[res.interfaceIndex];
  const Device* dev = lib.system.device(res);
  ViStatus warning = VI_SUCCESS;
  if (dev != nullptr)
    for (const AttributeFault& f : dev->attributeFaults)
      if (f.attribute == attr) {
        if (f.status < VI_SUCCESS) return f.status;
        warning = f.status;  // the value is written, the warning comes back
      }
  const ViStatus s = attributeValue(res, intf, dev, attr, value);
  return s == VI_SUCCESS ? warning : s;
}

ViStatus setAttribute(ViObject vi, ViAttr /*attr*/, ViAttrState /*value*/) {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  if (find(lib, vi) == nullptr) return VI_ERROR_INV_OBJECT;
  // Every attribute the simulator has is read-only.
  return VI_ERROR_NSUP_ATTR;
}

namespace {

// The value of one attribute of a session's resource.
ViStatus attributeValue(const Resource& res, const Interface& intf, const Device* dev, ViAttr attr,
                        void* value) {
  auto putInt16 = [&](int v) { *static_cast<ViInt16*>(value) = static_cast<ViInt16>(v); };
  auto putUInt16 = [&](unsigned v) { *static_cast<ViUInt16*>(value) = static_cast<ViUInt16>(v); };
  switch (attr) {
    case VI_ATTR_RSRC_NAME:
      copyText(static_cast<ViChar*>(value), res.name);
      return VI_SUCCESS;
    case VI_ATTR_INTF_TYPE:
      putUInt16(intf.type);
      return VI_SUCCESS;
    case VI_ATTR_INTF_NUM:
      putUInt16(intf.number);
      return VI_SUCCESS;
    case VI_ATTR_MAINFRAME_LA:
      if (res.cls == ResourceClass::Backplane) {
        putInt16(res.mainframeLa);
        return VI_SUCCESS;
      }
      break;
    default:
      break;
  }
  if (dev == nullptr) return VI_ERROR_NSUP_ATTR;
  switch (attr) {
    case VI_ATTR_MAINFRAME_LA:
      putInt16(dev->mainframeLa);
      return VI_SUCCESS;
    case VI_ATTR_VXI_LA:
      putInt16(dev->la);
      return VI_SUCCESS;
    case VI_ATTR_SLOT:
      putInt16(dev->slot);
      return VI_SUCCESS;
    case VI_ATTR_MANF_ID:
      putUInt16(idRegister(*dev) & 0xFFF);
      return VI_SUCCESS;
    case VI_ATTR_MODEL_CODE:
      putUInt16(deviceTypeRegister(*dev));
      return VI_SUCCESS;
    case VI_ATTR_MANF_NAME:
      copyText(static_cast<ViChar*>(value), dev->manufacturerName);
      return VI_SUCCESS;
    case VI_ATTR_MODEL_NAME:
      copyText(static_cast<ViChar*>(value), dev->modelName);
      return VI_SUCCESS;
    default:
      return VI_ERROR_NSUP_ATTR;
  }
}

}  // namespace

ViStatus statusDesc(ViObject vi, ViStatus status, ViChar desc[]) {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  if (desc == nullptr) return VI_ERROR_SYSTEM_ERROR;
  const char* text = statusText(status);
  if (text != nullptr) {
    copyText(desc, text);
  } else {
    char unknown[64];
    std::snprintf(unknown, sizeof unknown, "Unknown status code 0x%08X.",
                  static_cast<unsigned>(status));
    copyText(desc, unknown);
  }
  return find(lib, vi) == nullptr ? VI_ERROR_INV_OBJECT : VI_SUCCESS;
}

ViStatus registerAccess(ViSession vi, ViUInt16 space, ViBusAddress offset, int width, bool write,
                        ViUInt32* value) {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  Object* obj = find(lib, vi);
  if (obj == nullptr) return VI_ERROR_INV_OBJECT;
  if (obj->kind != ObjectKind::Session) return VI_ERROR_NSUP_OPER;
  if (value == nullptr) return VI_ERROR_SYSTEM_ERROR;
  const Resource& res = lib.system.resources[obj->resource];
  if (res.cls == ResourceClass::Backplane) return VI_ERROR_NSUP_OPER;
  for (const auto& [h, o] : lib.objects)
    if (h != vi && o.kind == ObjectKind::Session && o.resource == obj->resource && o.exclusive)
      return VI_ERROR_RSRC_LOCKED;
  // Every device here decodes A16 only.
  if (space != VI_A16_SPACE) return VI_ERROR_INV_SPACE;

  Interface& intf = lib.system.interfaces[res.interfaceIndex];
  const ViBusAddress bytes = static_cast<ViBusAddress>(width / 8);
  if (res.cls == ResourceClass::Memacc) {
    // Absolute A16 addresses: the configuration blocks start at 0xC000.
    if (offset > 0xFFFF || offset + bytes > 0x10000) return VI_ERROR_NSUP_OFFSET;
    if (offset < kConfigBase) return VI_ERROR_BERR;
    Device* dev = deviceAt(intf, static_cast<int>((offset - kConfigBase) / kConfigBlock));
    if (dev == nullptr) return VI_ERROR_BERR;
    return deviceAccess(lib, *dev, (offset - kConfigBase) % kConfigBlock, width, write, value);
  }
  // An INSTR session sees its own 64-byte block only.
  if (offset >= kConfigBlock || offset + bytes > kConfigBlock) return VI_ERROR_NSUP_OFFSET;
  return deviceAccess(lib, *lib.system.device(res), offset, width, write, value);
}

void resetSystem() {
  Library& lib = library();
  {
    std::lock_guard<std::mutex> g(lib.lock);
    lib.objects.clear();
    lib.shared.reset();
    lib.system = VxiSystem{};
    lib.loaded = false;
    lib.broken = false;
    lib.reads = lib.writes = 0;
  }
  traceReset();
}

unsigned long openObjectCount() {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  return static_cast<unsigned long>(lib.objects.size());
}

void setLastHandle(ViObject last) {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  lib.lastHandle = last;
}

uint64_t registerReadCount() {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  return lib.reads;
}

uint64_t registerWriteCount() {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  return lib.writes;
}

uint64_t commandCount() {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  SharedSystemLock hold(lib.shared.get());
  uint64_t n = 0;
  for (const Interface& intf : lib.system.interfaces)
    for (const Device& d : intf.devices)
      if (d.orvex) n += d.orvex->commandsExecuted();
  return n;
}

void useManualClock(bool manual) {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  // Leaving the shared system with a copy of its state: the process goes on
  // from where the system was, and the others never see its times.
  if (manual && lib.shared) {
    lib.shared->detach(lib.system);
    lib.shared.reset();
  }
  clockSetManual(manual);
}

}  // namespace visasim
