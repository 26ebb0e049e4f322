// Handles and operations of the simulated VISA library. Handles count up from
// 0x1001, so a stale handle stays invalid until the 32-bit counter wraps; after
// that it skips 0 and every handle in use. Sessions and find lists belong to
// the resource manager that opened them.
#include "visa_library.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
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
#include "resource_locks.h"
#include "resource_name.h"
#include "session_events.h"
#include "shared_system.h"
#include "sim_clock.h"
#include "system_description.h"
#include "visa_names.h"
#include "vxi_system.h"

namespace visasim {

namespace {

enum class ObjectKind { ResourceManager, Session, FindList };

constexpr ViUInt32 kDefaultTimeoutMs = 2000;  // VI_ATTR_TMO_VALUE of a new session

struct Object {
  ObjectKind kind = ObjectKind::ResourceManager;
  ViSession owner = 0;       // the resource manager of a session or find list
  int resource = -1;         // index into VxiSystem::resources (Session)
  ViUInt32 timeoutMs = kDefaultTimeoutMs;
  SessionEvents events;      // Session
  std::vector<int> matches;  // FindList
  size_t next = 0;           // FindList: index of the next match to deliver
  // What the library knows of the session's last failure beyond its status
  // (which process holds the system, what is wrong with it), for viStatusDesc.
  ViStatus failure = VI_SUCCESS;
  std::string failureDetail;
  // Whether the session ever asked for a VISA lock: one that never did holds
  // none, and its close need not go to the shared system to let go of them.
  bool askedForLock = false;
};

struct Library {
  std::mutex lock;
  std::condition_variable closed;  // a session went: waits on it end
  bool loaded = false;
  bool broken = false;
  VxiSystem system;
  std::unique_ptr<SharedSystem> shared;  // null: the system is this process's alone
  std::vector<ResourceLocks> locks;      // the lock tables of a system of its own
  std::map<ViObject, Object> objects;
  ViObject lastHandle = 0x1000;
  uint64_t reads = 0;
  uint64_t writes = 0;
  uint64_t keys = 0;          // access keys this process made
  std::string lastReported;   // the last line about the shared system, said once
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
    // A system of its own keeps its locks here; a shared one in its segment.
    lib.locks.assign(lib.system.resources.size(), ResourceLocks{});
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
  ++f.seen;
  if (f.seen < f.from) return false;
  return f.times == 0 || f.seen < f.from + f.times;
}

// A session's failure that the library can say more about: kept for
// viStatusDesc, and said once on stderr (the same trouble at every poll is
// one line, not one a tick).
ViStatus failWith(Library& lib, Object* obj, ViStatus status, const std::string& why) {
  if (why != lib.lastReported) {
    std::fprintf(stderr, "visasim: %s\n", printableText(why).c_str());
    lib.lastReported = why;
  }
  if (obj != nullptr) {
    obj->failure = status;
    // The session's text need not carry the segment's path; stderr has it.
    const std::string prefix = lib.shared ? lib.shared->path() + ": " : std::string();
    obj->failureDetail =
        !prefix.empty() && why.rfind(prefix, 0) == 0 ? why.substr(prefix.size()) : why;
  }
  return status;
}

LockOwner ownerOf(ViObject vi) {
  return LockOwner{static_cast<uint32_t>(thisProcess()), vi};
}

// Who stands in the way of a session on a locked resource, for its error text.
std::string lockHolderText(const ResourceLocks& locks, LockOwner who, std::string_view name) {
  for (int pass = 0; pass < 2; ++pass)
    for (const LockHolder& h : locks.holders) {
      if (h.pid == 0 || (h.pid == who.pid && h.session == who.session)) continue;
      if (pass == 0 && h.exclusive == 0) continue;
      std::string text = std::string(name) + " is locked " +
                         (h.exclusive != 0 ? "exclusively" : "shared") + " by ";
      text += h.pid == who.pid ? "another session of this process"
                               : processText(static_cast<pid_t>(h.pid));
      return text;
    }
  return std::string(name) + " is locked";
}

// Under the system's lock when it is shared: the resource's lock table, with
// the locks of processes that are gone dropped. `work` returns true when it
// changed the table, which is then written back.
template <class Work>
ViStatus withLocks(Library& lib, Object* obj, int resource, Work work) {
  if (!lib.shared) {
    work(lib.locks[resource]);
    return VI_SUCCESS;
  }
  std::string why;
  ViStatus s = lib.shared->lock(&why);
  if (s != VI_SUCCESS) return failWith(lib, obj, s, why);
  ResourceLocks table{};
  s = lib.shared->readLocks(static_cast<size_t>(resource), lib.system.resources[resource].name,
                            &table, &why);
  if (s == VI_SUCCESS) {
    bool changed = locksDropDead(table, [&](uint32_t pid) { return lib.shared->attached(pid); });
    changed |= work(table);
    if (changed) lib.shared->writeLocks(static_cast<size_t>(resource), table);
  }
  lib.shared->unlock();
  return s == VI_SUCCESS ? s : failWith(lib, obj, s, why);
}

// The index of a device among all the system's, in the order of the description.
size_t deviceIndex(const VxiSystem& system, int interfaceIndex, const Device& dev) {
  size_t index = 0;
  for (int i = 0; i < interfaceIndex; ++i) index += system.interfaces[i].devices.size();
  return index + static_cast<size_t>(&dev - system.interfaces[interfaceIndex].devices.data());
}

// Answered by deviceAccess when the session's resource is locked by another
// session: the caller waits and tries again until its time-out.
constexpr ViStatus kLockedTryAgain = VI_ERROR_RSRC_LOCKED;

// Bus cycles to consecutive registers of a device's configuration block, one
// register after the other from `offset` (a single access is one). The
// devices decode 16-bit cycles at even offsets only; anything else is a bus
// error, as on the bus, and the first error ends the block. On a shared system
// the resource's locks, the device's state and its fault counts are read,
// used and written back under one hold of the system. A read holds it only to
// read (this process's copy, while nothing was written since); one that finds
// it has something to write back (a lock of a process gone, a fault count) is
// left undone and made again under the system's lock.
ViStatus deviceAccessHeld(Library& lib, Object& obj, ViSession vi, int interfaceIndex, Device& dev,
                          ViBusAddress offset, int width, bool write, ViUInt32* values,
                          size_t count, std::string* lockedBy, SharedSystem::Hold hold,
                          bool* mustLock) {
  const Resource& res = lib.system.resources[obj.resource];
  const LockOwner me = ownerOf(vi);
  std::string why;
  if (lib.shared) {
    if (const ViStatus s = lib.shared->lock(&why, hold); s != VI_SUCCESS)
      return failWith(lib, &obj, s, why);
  }
  struct Release {
    SharedSystem* shared;
    ~Release() {
      if (shared != nullptr) shared->unlock();
    }
  } release{lib.shared.get()};
  const bool mayWrite = !lib.shared || lib.shared->locked();
  const uint64_t now = lib.shared ? monotonicClockMs() : clockNowMs();

  ResourceLocks sharedTable{};
  ResourceLocks* table = lib.shared ? &sharedTable : &lib.locks[obj.resource];
  if (lib.shared) {
    if (const ViStatus s = lib.shared->readLocks(static_cast<size_t>(obj.resource), res.name,
                                                 &sharedTable, &why);
        s != VI_SUCCESS)
      return failWith(lib, &obj, s, why);
    if (locksDropDead(sharedTable, [&](uint32_t pid) { return lib.shared->attached(pid); })) {
      if (!mayWrite) {
        *mustLock = true;
        return VI_SUCCESS;
      }
      lib.shared->writeLocks(static_cast<size_t>(obj.resource), sharedTable);
    }
    table = &sharedTable;
  }
  if (!locksAllowAccess(*table, me)) {
    *lockedBy = lockHolderText(*table, me, res.name);
    return kLockedTryAgain;
  }
  const size_t index = deviceIndex(lib.system, interfaceIndex, dev);
  // What the access may change, to write back only when it did: the module's
  // state (which a read never changes) and the fault counts.
  Orvex2State stateBefore{};
  std::vector<uint64_t> seenBefore;
  if (lib.shared) {
    if (const ViStatus s =
            lib.shared->readDevice(index, lib.system.interfaces[interfaceIndex], dev, now, &why);
        s != VI_SUCCESS)
      return failWith(lib, &obj, s, why);
    // Byte for byte, padding included: a write that changes nothing writes nothing.
    if (dev.orvex && write) std::memcpy(&stateBefore, &dev.orvex->state(), sizeof stateBefore);
    for (const RegisterFault& f : dev.registerFaults) seenBefore.push_back(f.seen);
  }

  ViStatus answer = VI_SUCCESS;
  size_t cycles = 0;
  for (size_t i = 0; i < count && answer >= VI_SUCCESS; ++i) {
    ++cycles;
    const auto reg = static_cast<uint16_t>(offset + i * static_cast<size_t>(width / 8));
    ViStatus injected = VI_SUCCESS;
    for (RegisterFault& f : dev.registerFaults)
      if (faultApplies(f, reg, write) && injected == VI_SUCCESS) injected = f.status;
    uint16_t v = static_cast<uint16_t>(values[i]);
    // An error stops the cycle; a warning lets it run and comes back instead
    // of success (the first warning of a block).
    bool decoded = false;
    if (injected >= VI_SUCCESS && width == 16 && reg % 2 == 0) {
      if (dev.orvex) {
        decoded = write ? dev.orvex->write16(reg, v, now) : dev.orvex->read16(reg, now, &v);
      } else {
        // Writes to the configuration block change nothing on these devices.
        decoded = write ? reg <= orvex::REG_OFFSET : plainRead(dev, reg, &v);
      }
    }
    const ViStatus cycle = injected >= VI_SUCCESS && !decoded ? VI_ERROR_BERR : injected;
    if (cycle >= VI_SUCCESS && !write) values[i] = v;
    if (cycle < VI_SUCCESS || answer == VI_SUCCESS) answer = cycle;
  }
  if (lib.shared) {
    bool changed = dev.orvex && write &&
                   std::memcmp(&stateBefore, &dev.orvex->state(), sizeof stateBefore) != 0;
    size_t i = 0;
    for (const RegisterFault& f : dev.registerFaults) changed |= f.seen != seenBefore[i++];
    if (changed) {
      // The device's state here is the copy's, changed: the next hold reads it again.
      if (!mayWrite) {
        *mustLock = true;
        return VI_SUCCESS;
      }
      lib.shared->writeDevice(index, dev);
    }
  }
  (write ? lib.writes : lib.reads) += cycles;
  // The system answered: trouble that comes back later is said again.
  lib.lastReported.clear();
  return answer;
}

ViStatus deviceAccess(Library& lib, Object& obj, ViSession vi, int interfaceIndex, Device& dev,
                      ViBusAddress offset, int width, bool write, ViUInt32* values, size_t count,
                      std::string* lockedBy) {
  bool mustLock = false;
  const ViStatus s =
      deviceAccessHeld(lib, obj, vi, interfaceIndex, dev, offset, width, write, values, count,
                       lockedBy, write ? SharedSystem::Hold::Write : SharedSystem::Hold::Read,
                       &mustLock);
  if (!mustLock) return s;
  return deviceAccessHeld(lib, obj, vi, interfaceIndex, dev, offset, width, write, values, count,
                          lockedBy, SharedSystem::Hold::Write, &mustLock);
}

Device* deviceAt(Interface& intf, int la) {
  for (Device& d : intf.devices)
    if (d.la == la) return &d;
  return nullptr;
}

// Lets go of every lock a session holds (its close).
void dropSessionLocks(Library& lib, ViObject vi, Object& obj) {
  if (!obj.askedForLock) return;
  withLocks(lib, nullptr, obj.resource, [&](ResourceLocks& t) {
    const ResourceLocks before = t;
    locksDropSession(t, ownerOf(vi));
    return std::memcmp(&before, &t, sizeof t) != 0;
  });
}

void closeLocked(Library& lib, ViObject vi) {
  Object* obj = find(lib, vi);
  if (obj == nullptr) return;
  if (obj->kind == ObjectKind::ResourceManager) {
    for (auto it = lib.objects.begin(); it != lib.objects.end();) {
      if (it->second.kind != ObjectKind::ResourceManager && it->second.owner == vi) {
        if (it->second.kind == ObjectKind::Session) dropSessionLocks(lib, it->first, it->second);
        it = lib.objects.erase(it);
      } else {
        ++it;
      }
    }
  } else if (obj->kind == ObjectKind::Session) {
    dropSessionLocks(lib, vi, *obj);
  }
  lib.objects.erase(vi);
  lib.closed.notify_all();
}

// Milliseconds of a VISA time-out from now; VI_TMO_INFINITE never ends.
std::chrono::steady_clock::time_point deadlineAfter(ViUInt32 timeoutMs) {
  const auto now = std::chrono::steady_clock::now();
  if (timeoutMs == VI_TMO_INFINITE) return std::chrono::steady_clock::time_point::max();
  return now + std::chrono::milliseconds(timeoutMs);
}

// How often a waiter on a lock held by another process looks again.
constexpr auto kLockPoll = std::chrono::milliseconds(5);

// Takes a VISA lock for a session, waiting up to `timeoutMs` while another
// session stands in the way. Entered and left with lib.lock held; waits
// without it, so other threads can let go of their locks.
ViStatus takeLock(Library& lib, std::unique_lock<std::mutex>& g, ViObject vi, ViAccessMode type,
                  ViUInt32 timeoutMs, const char* requestedKey, ViChar accessKey[]) {
  const auto deadline = deadlineAfter(timeoutMs);
  char fresh[64];
  std::snprintf(fresh, sizeof fresh, "visasim-%u-%llu", static_cast<unsigned>(getpid()),
                static_cast<unsigned long long>(++lib.keys));
  for (;;) {
    Object* obj = find(lib, vi);
    if (obj == nullptr) return VI_ERROR_INV_OBJECT;
    obj->askedForLock = true;
    ViStatus answer = VI_SUCCESS;
    bool keyRefused = false;
    std::string holder;
    const ViStatus s = withLocks(lib, obj, obj->resource, [&](ResourceLocks& t) {
      const ResourceLocks before = t;
      answer = locksTake(t, ownerOf(vi), type, requestedKey, fresh, accessKey, &keyRefused);
      if (answer == VI_ERROR_RSRC_LOCKED)
        holder = lockHolderText(t, ownerOf(vi), lib.system.resources[obj->resource].name);
      return std::memcmp(&before, &t, sizeof t) != 0;
    });
    if (s != VI_SUCCESS) return s;
    if (answer != VI_ERROR_RSRC_LOCKED) return answer;
    if (std::chrono::steady_clock::now() >= deadline) {
      const ViStatus refused = keyRefused ? VI_ERROR_INV_ACCESS_KEY : VI_ERROR_RSRC_LOCKED;
      obj->failure = refused;
      obj->failureDetail = keyRefused ? "the shared lock has another access key" : holder;
      return refused;
    }
    lib.closed.wait_for(g, kLockPoll);
  }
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

ViStatus open(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
              ViSession* vi) {
  Library& lib = library();
  std::unique_lock<std::mutex> g(lib.lock);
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
  const ViStatus opened = dev != nullptr ? dev->openFault : VI_SUCCESS;  // success or a warning
  Object session;
  session.kind = ObjectKind::Session;
  session.owner = sesn;
  session.resource = static_cast<int>(res - lib.system.resources.data());
  const ViSession h = issue(lib, std::move(session));
  // An exclusive open is an open and an exclusive lock, within the open's time-out.
  if ((mode & VI_EXCLUSIVE_LOCK) != 0) {
    const ViStatus locked = takeLock(lib, g, h, VI_EXCLUSIVE_LOCK, timeout, nullptr, nullptr);
    if (locked < VI_SUCCESS) {
      closeLocked(lib, h);
      return locked;
    }
  }
  *vi = h;
  return opened;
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
  // The session's own attributes, then its resource's.
  if (attr == VI_ATTR_TMO_VALUE) {
    *static_cast<ViUInt32*>(value) = obj->timeoutMs;
    return warning;
  }
  if (attr == VI_ATTR_RSRC_LOCK_STATE) {
    ViAccessMode state = VI_NO_LOCK;
    const ViStatus s = withLocks(lib, obj, obj->resource, [&](ResourceLocks& t) {
      state = locksState(t);
      return false;
    });
    if (s != VI_SUCCESS) return s;
    *static_cast<ViAccessMode*>(value) = state;
    return warning;
  }
  const ViStatus s = attributeValue(res, intf, dev, attr, value);
  return s == VI_SUCCESS ? warning : s;
}

ViStatus setAttribute(ViObject vi, ViAttr attr, ViAttrState value) {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  Object* obj = find(lib, vi);
  if (obj == nullptr) return VI_ERROR_INV_OBJECT;
  // The time-out is the one attribute a session may set; the others are read-only.
  if (obj->kind == ObjectKind::Session && attr == VI_ATTR_TMO_VALUE) {
    if (value > VI_TMO_INFINITE) return VI_ERROR_NSUP_ATTR;
    obj->timeoutMs = static_cast<ViUInt32>(value);
    return VI_SUCCESS;
  }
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
  std::string description;
  if (text != nullptr) {
    description = text;
  } else {
    char unknown[64];
    std::snprintf(unknown, sizeof unknown, "Unknown status code 0x%08X.",
                  static_cast<unsigned>(status));
    description = unknown;
  }
  // Asked of a session about its own last failure, the text says what the
  // library knows beyond the status: who holds the system or the resource.
  const Object* obj = find(lib, vi);
  if (obj != nullptr && obj->failure == status && !obj->failureDetail.empty())
    description += " (" + obj->failureDetail + ")";
  copyText(desc, description);
  return obj == nullptr ? VI_ERROR_INV_OBJECT : VI_SUCCESS;
}

ViStatus registerAccess(ViSession vi, ViUInt16 space, ViBusAddress offset, int width, bool write,
                        ViUInt32* values, size_t count) {
  Library& lib = library();
  std::unique_lock<std::mutex> g(lib.lock);
  Object* obj = find(lib, vi);
  if (obj == nullptr) return VI_ERROR_INV_OBJECT;
  if (obj->kind != ObjectKind::Session) return VI_ERROR_NSUP_OPER;
  if (values == nullptr) return VI_ERROR_SYSTEM_ERROR;
  const auto deadline = deadlineAfter(obj->timeoutMs);
  const ViBusAddress bytes = static_cast<ViBusAddress>(width / 8);
  ViStatus answer = VI_SUCCESS;
  // A block goes to one device under one hold of the system; on MEMACC, one
  // that runs on into the next device's configuration block is one such run a device.
  for (size_t done = 0; done < count;) {
    ViStatus s = VI_SUCCESS;
    size_t run = 0;
    // A resource locked by another session is waited for, up to the session's
    // time-out; the wait lets go of the library, so the holder can unlock.
    for (;;) {
      obj = find(lib, vi);
      if (obj == nullptr) return VI_ERROR_INV_OBJECT;
      const Resource& res = lib.system.resources[obj->resource];
      if (res.cls == ResourceClass::Backplane) return VI_ERROR_NSUP_OPER;
      // Every device here decodes A16 only.
      if (space != VI_A16_SPACE) return VI_ERROR_INV_SPACE;

      Interface& intf = lib.system.interfaces[res.interfaceIndex];
      Device* dev = nullptr;
      const ViBusAddress from = offset + done * bytes;
      ViBusAddress at = from;
      if (res.cls == ResourceClass::Memacc) {
        // Absolute A16 addresses: the configuration blocks start at 0xC000.
        if (offset > 0xFFFF || count > 0x10000 / bytes || offset + count * bytes > 0x10000)
          return VI_ERROR_NSUP_OFFSET;
        if (from < kConfigBase) return VI_ERROR_BERR;
        dev = deviceAt(intf, static_cast<int>((from - kConfigBase) / kConfigBlock));
        if (dev == nullptr) return VI_ERROR_BERR;
        at = (from - kConfigBase) % kConfigBlock;
        run = std::max<size_t>(1, std::min<size_t>(count - done, (kConfigBlock - at) / bytes));
      } else {
        // An INSTR session sees its own 64-byte block only.
        if (offset >= kConfigBlock || count > kConfigBlock / bytes ||
            offset + count * bytes > kConfigBlock)
          return VI_ERROR_NSUP_OFFSET;
        dev = lib.system.device(res);
        run = count;
      }
      std::string lockedBy;
      s = deviceAccess(lib, *obj, vi, res.interfaceIndex, *dev, at, width, write, values + done,
                       run, &lockedBy);
      if (s != kLockedTryAgain || lockedBy.empty()) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        obj->failure = VI_ERROR_RSRC_LOCKED;
        obj->failureDetail = lockedBy;
        return VI_ERROR_RSRC_LOCKED;
      }
      lib.closed.wait_for(g, kLockPoll);
    }
    if (s < VI_SUCCESS) return s;
    if (answer == VI_SUCCESS) answer = s;  // the first warning of the block
    done += run;
  }
  return answer;
}

namespace {

// The session an event or lock operation names, or why there is none.
Object* sessionOf(Library& lib, ViSession vi, ViStatus* refusal) {
  Object* obj = find(lib, vi);
  *refusal = obj == nullptr                         ? VI_ERROR_INV_OBJECT
             : obj->kind != ObjectKind::Session ? VI_ERROR_NSUP_OPER
                                                 : VI_SUCCESS;
  return *refusal == VI_SUCCESS ? obj : nullptr;
}

ResourceClass classOf(Library& lib, const Object& obj) {
  return lib.system.resources[obj.resource].cls;
}

}  // namespace

ViStatus enableEvent(ViSession vi, ViEventType type, ViUInt16 mechanism) {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  ViStatus refusal;
  Object* obj = sessionOf(lib, vi, &refusal);
  return obj == nullptr ? refusal : obj->events.enable(classOf(lib, *obj), type, mechanism);
}

ViStatus disableEvent(ViSession vi, ViEventType type, ViUInt16 mechanism) {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  ViStatus refusal;
  Object* obj = sessionOf(lib, vi, &refusal);
  return obj == nullptr ? refusal : obj->events.disable(classOf(lib, *obj), type, mechanism);
}

ViStatus discardEvents(ViSession vi, ViEventType type, ViUInt16 mechanism) {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  ViStatus refusal;
  Object* obj = sessionOf(lib, vi, &refusal);
  return obj == nullptr ? refusal : obj->events.discard(classOf(lib, *obj), type, mechanism);
}

ViStatus waitOnEvent(ViSession vi, ViEventType type, ViUInt32 timeoutMs, ViEventType* outType,
                     ViEvent* outContext) {
  Library& lib = library();
  std::unique_lock<std::mutex> g(lib.lock);
  if (outType != nullptr) *outType = 0;
  if (outContext != nullptr) *outContext = VI_NULL;
  ViStatus refusal;
  Object* obj = sessionOf(lib, vi, &refusal);
  if (obj == nullptr) return refusal;
  if (const ViStatus s = obj->events.mayWait(classOf(lib, *obj), type); s != VI_SUCCESS) return s;
  // Nothing is ever queued: the wait lasts its time-out, or until the session closes.
  const auto deadline = deadlineAfter(timeoutMs);
  while (find(lib, vi) != nullptr) {
    if (std::chrono::steady_clock::now() >= deadline) return VI_ERROR_TMO;
    if (deadline == std::chrono::steady_clock::time_point::max())
      lib.closed.wait(g);
    else
      lib.closed.wait_until(g, deadline);
  }
  return VI_ERROR_INV_OBJECT;
}

ViStatus lock(ViSession vi, ViAccessMode type, ViUInt32 timeoutMs, ViConstString requestedKey,
              ViChar accessKey[]) {
  Library& lib = library();
  std::unique_lock<std::mutex> g(lib.lock);
  ViStatus refusal;
  if (sessionOf(lib, vi, &refusal) == nullptr) return refusal;
  if (type != VI_EXCLUSIVE_LOCK && type != VI_SHARED_LOCK) return VI_ERROR_INV_LOCK_TYPE;
  if (type == VI_SHARED_LOCK && accessKey == nullptr) return VI_ERROR_INV_ACCESS_KEY;
  return takeLock(lib, g, vi, type, timeoutMs, type == VI_SHARED_LOCK ? requestedKey : nullptr,
                  type == VI_SHARED_LOCK ? accessKey : nullptr);
}

ViStatus unlock(ViSession vi) {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  ViStatus refusal;
  Object* obj = sessionOf(lib, vi, &refusal);
  if (obj == nullptr) return refusal;
  ViStatus answer = VI_ERROR_SESN_NLOCKED;
  const ViStatus s = withLocks(lib, obj, obj->resource, [&](ResourceLocks& t) {
    answer = locksRelease(t, ownerOf(vi));
    return answer != VI_ERROR_SESN_NLOCKED;
  });
  if (answer >= VI_SUCCESS) lib.closed.notify_all();
  return s != VI_SUCCESS ? s : answer;
}

void resetSystem() {
  Library& lib = library();
  {
    std::lock_guard<std::mutex> g(lib.lock);
    // Locks this process holds on a shared system go with its sessions.
    for (auto& [h, o] : lib.objects)
      if (o.kind == ObjectKind::Session) dropSessionLocks(lib, h, o);
    lib.objects.clear();
    lib.closed.notify_all();
    lib.shared.reset();
    lib.system = VxiSystem{};
    lib.locks.clear();
    lib.loaded = false;
    lib.broken = false;
    lib.reads = lib.writes = 0;
    lib.lastReported.clear();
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

namespace {

// Every device's state as the shared system has it now, into the devices'
// own. False (said once on stderr) when the system cannot be read.
bool readAllDevices(Library& lib) {
  if (!lib.shared) return true;
  std::string why;
  ViStatus s = lib.shared->lock(&why, SharedSystem::Hold::Read);
  if (s != VI_SUCCESS) return failWith(lib, nullptr, s, why), false;
  size_t index = 0;
  for (Interface& intf : lib.system.interfaces)
    for (Device& d : intf.devices)
      if (s == VI_SUCCESS)
        s = lib.shared->readDevice(index++, intf, d, monotonicClockMs(), &why);
  lib.shared->unlock();
  if (s != VI_SUCCESS) failWith(lib, nullptr, s, why);
  return s == VI_SUCCESS;
}

}  // namespace

uint64_t commandCount() {
  Library& lib = library();
  std::lock_guard<std::mutex> g(lib.lock);
  readAllDevices(lib);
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
  // from where the system was, and the others never see its times. Its locks
  // stay with it, in a table of its own.
  if (manual && lib.shared) {
    readAllDevices(lib);
    lib.locks.assign(lib.system.resources.size(), ResourceLocks{});
    for (size_t r = 0; r < lib.locks.size(); ++r)
      withLocks(lib, nullptr, static_cast<int>(r), [&](ResourceLocks& t) {
        ResourceLocks mine{};
        size_t n = 0;
        for (const LockHolder& h : t.holders)
          if (h.pid == static_cast<uint32_t>(getpid())) mine.holders[n++] = h;
        if (n != 0) std::memcpy(mine.key, t.key, sizeof mine.key);
        for (const LockHolder& h : mine.holders)
          if (h.pid != 0) locksDropSession(t, LockOwner{h.pid, h.session});
        lib.locks[r] = mine;
        return n != 0;
      });
    lib.shared.reset();
  }
  clockSetManual(manual);
}

}  // namespace visasim
