// The VISA locks of one resource as every process on the system sees them: who
// holds an exclusive lock, who shares the shared lock, and its access key.
// Plain data, so a table of them can live in the shared segment; the rules of
// granting, nesting and releasing are here, once.
#ifndef ORVEX_SIM_RESOURCE_LOCKS_H
#define ORVEX_SIM_RESOURCE_LOCKS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "visa/visa.h"

namespace visasim {

// A session of a process: handles are per process, so the pid goes with them.
struct LockOwner {
  uint32_t pid = 0;
  uint32_t session = 0;
};

struct LockHolder {
  uint32_t pid;        // 0: a free entry
  uint32_t session;
  uint32_t exclusive;  // nesting depth of its exclusive lock
  uint32_t shared;     // nesting depth of its share of the shared lock
};

constexpr size_t kLockHolders = 16;      // sessions holding locks on one resource at once
constexpr size_t kAccessKeySize = 256;   // the caller's buffer, terminator included
constexpr uint32_t kMaxLockNesting = 1u << 20;

struct ResourceLocks {
  char key[kAccessKeySize];  // the shared lock's access key; empty while nobody shares
  LockHolder holders[kLockHolders];
};
static_assert(std::is_trivially_copyable_v<ResourceLocks>);

// Whether the session may do I/O on the resource: nobody else holds it
// exclusively, and a shared lock, if there is one, is shared by the session.
bool locksAllowAccess(const ResourceLocks& locks, LockOwner who);

// One attempt at a lock of `type` (VI_EXCLUSIVE_LOCK or VI_SHARED_LOCK).
// VI_ERROR_RSRC_LOCKED: another session stands in the way (the caller may wait
// and try again); *keyRefused is then set when a shared lock is held under
// another key than the one presented. A new shared lock takes `requestedKey`
// when given, else `freshKey`; the key in force is copied to `accessKey`.
ViStatus locksTake(ResourceLocks& locks, LockOwner who, ViAccessMode type,
                   const char* requestedKey, const std::string& freshKey, ViChar accessKey[],
                   bool* keyRefused);
// Releases the session's most recent kind of lock: exclusive before shared.
ViStatus locksRelease(ResourceLocks& locks, LockOwner who);
// Every lock of the session (its close).
void locksDropSession(ResourceLocks& locks, LockOwner who);
// Every lock held by a process for which `alive` is false. True when any went.
template <class Alive>
bool locksDropDead(ResourceLocks& locks, Alive alive) {
  bool dropped = false;
  for (LockHolder& h : locks.holders)
    if (h.pid != 0 && !alive(h.pid)) h = LockHolder{}, dropped = true;
  if (dropped) {
    bool sharing = false;
    for (const LockHolder& h : locks.holders) sharing |= h.pid != 0 && h.shared != 0;
    if (!sharing) locks.key[0] = '\0';
  }
  return dropped;
}
// VI_EXCLUSIVE_LOCK while anyone holds one, else VI_SHARED_LOCK while anyone
// shares, else VI_NO_LOCK.
ViAccessMode locksState(const ResourceLocks& locks);
// Empty when the table is sound; otherwise which field is out of its range.
std::string locksDamage(const ResourceLocks& locks);

}  // namespace visasim

#endif
