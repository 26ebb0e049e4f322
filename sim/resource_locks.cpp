/*
 * Grants, nests and releases the locks of one resource, all of it on the plain ResourceLocks table
 * passed in, without waiting or locking the table itself. An entry belongs to one pid and session
 * pair and counts its exclusive and shared nesting separately. Taking a lock finds or claims an
 * entry, releasing counts it down and frees it at zero, and the access key lasts as long as
 * somebody shares. The same rules are restated as checks in locksDamage, so a change to one side
 * needs the other.
 */
#include "resource_locks.h"

#include <cstdio>
#include <cstring>

namespace visasim {

namespace {

// Pid 0 marks a free entry, so an owner with pid 0 finds nothing, not even a free entry whose
// session is also 0.
LockHolder* holderOf(ResourceLocks& locks, LockOwner who) {
  for (LockHolder& h : locks.holders)
    if (h.pid == who.pid && h.session == who.session && h.pid != 0) return &h;
  return nullptr;
}

const LockHolder* holderOf(const ResourceLocks& locks, LockOwner who) {
  return holderOf(const_cast<ResourceLocks&>(locks), who);
}

// The session's own entry is skipped, so its own locks never stand in its way.
bool othersHold(const ResourceLocks& locks, LockOwner who, bool exclusive) {
  for (const LockHolder& h : locks.holders) {
    if (h.pid == 0 || (h.pid == who.pid && h.session == who.session)) continue;
    if (exclusive ? h.exclusive != 0 : h.shared != 0) return true;
  }
  return false;
}

void forgetIfFree(LockHolder& h) {
  if (h.exclusive == 0 && h.shared == 0) h = LockHolder{};
}

// An exclusive lock alone does not keep the key; the last share to go takes it along.
void clearKeyIfUnshared(ResourceLocks& locks) {
  for (const LockHolder& h : locks.holders)
    if (h.pid != 0 && h.shared != 0) return;
  locks.key[0] = '\0';
}

void copyKey(ViChar* out, const char* key) {
  if (out != nullptr) std::snprintf(out, kAccessKeySize, "%s", key);
}

}  // namespace

bool locksAllowAccess(const ResourceLocks& locks, LockOwner who) {
  if (othersHold(locks, who, true)) return false;
  // An empty key means nobody shares, so with no foreign exclusive lock the resource is open to
  // everyone.
  if (locks.key[0] == '\0') return true;
  const LockHolder* mine = holderOf(locks, who);
  return mine != nullptr && (mine->shared != 0 || mine->exclusive != 0);
}

ViStatus locksTake(ResourceLocks& locks, LockOwner who, ViAccessMode type,
                   const char* requestedKey, const std::string& freshKey, ViChar accessKey[],
                   bool* keyRefused) {
  *keyRefused = false;
  if (type != VI_EXCLUSIVE_LOCK && type != VI_SHARED_LOCK) return VI_ERROR_INV_LOCK_TYPE;
  const bool presented = requestedKey != nullptr && *requestedKey != '\0';
  // 255 characters and the terminator just fit. A longer key is refused because a cut copy would
  // no longer compare equal to what its owner presents.
  if (type == VI_SHARED_LOCK && presented && std::strlen(requestedKey) >= kAccessKeySize)
    return VI_ERROR_INV_ACCESS_KEY;
  LockHolder* mine = holderOf(locks, who);
  if (type == VI_EXCLUSIVE_LOCK) {
    if (mine != nullptr && mine->exclusive != 0) {
      if (mine->exclusive >= kMaxLockNesting) return VI_ERROR_ALLOC;
      ++mine->exclusive;
      return VI_SUCCESS_NESTED_EXCLUSIVE;
    }
    // A session that shares the lock may take it whole; the others sharing
    // then wait until it lets go.
    if (othersHold(locks, who, true)) return VI_ERROR_RSRC_LOCKED;
    // While others share, only a session that shares too may go exclusive.
    if (othersHold(locks, who, false) && (mine == nullptr || mine->shared == 0))
      return VI_ERROR_RSRC_LOCKED;
  } else {
    if (mine != nullptr && mine->shared != 0) {
      // A nested share succeeds whatever key is presented; the key in force is copied out.
      if (mine->shared >= kMaxLockNesting) return VI_ERROR_ALLOC;
      ++mine->shared;
      copyKey(accessKey, locks.key);
      return VI_SUCCESS_NESTED_SHARED;
    }
    if (othersHold(locks, who, true)) return VI_ERROR_RSRC_LOCKED;
    if (locks.key[0] != '\0' && (!presented || std::strcmp(requestedKey, locks.key) != 0)) {
      *keyRefused = presented;
      return VI_ERROR_RSRC_LOCKED;
    }
  }
  // An entry is claimed only after every check that can refuse, so a refused attempt leaves no
  // entry with zero counts behind.
  if (mine == nullptr) {
    for (LockHolder& h : locks.holders)
      if (h.pid == 0) {
        h = LockHolder{who.pid, who.session, 0, 0};
        mine = &h;
        break;
      }
    if (mine == nullptr) return VI_ERROR_ALLOC;  // the table of holders is full
  }
  if (type == VI_EXCLUSIVE_LOCK) {
    mine->exclusive = 1;
    return VI_SUCCESS;
  }
  // Only the first sharer sets the key; later ones have already matched it above.
  if (locks.key[0] == '\0')
    std::snprintf(locks.key, sizeof locks.key, "%s", presented ? requestedKey : freshKey.c_str());
  mine->shared = 1;
  copyKey(accessKey, locks.key);
  return VI_SUCCESS;
}

ViStatus locksRelease(ResourceLocks& locks, LockOwner who) {
  LockHolder* mine = holderOf(locks, who);
  if (mine == nullptr) return VI_ERROR_SESN_NLOCKED;
  if (mine->exclusive != 0)
    --mine->exclusive;
  else
    --mine->shared;
  // The answer tells what the session still holds. With exclusive 1 and shared 2, three releases
  // answer nested shared, nested shared and VI_SUCCESS, and the last one frees the entry.
  const ViStatus answer = mine->exclusive != 0 ? VI_SUCCESS_NESTED_EXCLUSIVE
                          : mine->shared != 0  ? VI_SUCCESS_NESTED_SHARED
                                               : VI_SUCCESS;
  forgetIfFree(*mine);
  clearKeyIfUnshared(locks);
  return answer;
}

void locksDropSession(ResourceLocks& locks, LockOwner who) {
  if (LockHolder* mine = holderOf(locks, who)) {
    *mine = LockHolder{};
    clearKeyIfUnshared(locks);
  }
}

ViAccessMode locksState(const ResourceLocks& locks) {
  bool shared = false;
  for (const LockHolder& h : locks.holders) {
    if (h.pid == 0) continue;
    if (h.exclusive != 0) return VI_EXCLUSIVE_LOCK;
    shared |= h.shared != 0;
  }
  return shared ? VI_SHARED_LOCK : VI_NO_LOCK;
}

std::string locksDamage(const ResourceLocks& locks) {
  // Checked first because the other functions read the key as a terminated string.
  if (std::memchr(locks.key, '\0', sizeof locks.key) == nullptr)
    return "the access key has no end";
  bool sharing = false;
  int exclusive = 0;
  for (size_t i = 0; i < kLockHolders; ++i) {
    const LockHolder& h = locks.holders[i];
    const std::string which = "lock holder " + std::to_string(i + 1);
    if (h.pid == 0) {
      if (h.session != 0 || h.exclusive != 0 || h.shared != 0) return which + " is free but not empty";
      continue;
    }
    if (h.pid > 4194304u) return which + ": process id " + std::to_string(h.pid) + " (at most 4194304)";
    if (h.exclusive == 0 && h.shared == 0) return which + " holds nothing";
    if (h.exclusive > kMaxLockNesting || h.shared > kMaxLockNesting)
      return which + ": nesting depth beyond " + std::to_string(kMaxLockNesting);
    sharing |= h.shared != 0;
    exclusive += h.exclusive != 0 ? 1 : 0;
  }
  if (exclusive > 1) return std::to_string(exclusive) + " exclusive locks at once";
  // The key is set exactly while somebody shares, so either one without the other is damage.
  if (sharing != (locks.key[0] != '\0'))
    return sharing ? "a shared lock without an access key" : "an access key without a shared lock";
  return "";
}

}  // namespace visasim
