// A segment is created whole under a temporary name and linked into place, so
// no process ever opens a half-made one; the first link wins and the others
// use it. Its name is a hash of the description's bytes, the layout version
// and the boot, so a changed description makes a new system, never a mixed
// one, and times of the monotonic clock never outlive the boot they count from.
//
// The file is read and written with pread/pwrite under a record lock (fcntl)
// rather than through a mapping with a mutex inside it: a lock word in the
// file can be forged or left by a stopped process with no deadline to wait
// against. The kernel's record lock has no word to forge, goes with its holder
// when the holder ends however it ends, names its holder (F_GETLK) and can be
// tried until a deadline; a short read is an error like any other. Each
// process also holds a read lock on a byte of its own (its presence), so the
// others can tell whether the holder of a VISA lock is still there. The
// presence lock belongs to the open file (F_OFD_SETLK), not to the process: a
// close of any other descriptor of the file in the process, which lets go of
// every record lock of the process, leaves it in place, so it is taken once,
// and again only in a fork's child (on a descriptor of its own).
//
// A locked access costs four calls: the lock, an fstat (the file is still the
// one at the path, of its size), one read of the whole segment when it is
// small (the header, the states and the lock tables; a large one is read field
// by field) and the unlock; one that writes raises the count of changes first
// (one more write). The whole-read copy of a small segment is kept, and a read
// that finds the count the copy has (one word of the mapped first page, no
// call) uses it without the lock: nothing was written since. Only the count is
// ever read through the mapping, and a fault there (the file cut short) is a
// doubt like a changed count: the access is then locked, and the locked one
// tells what is wrong. Such reads look at the file (one fstat, and whether the
// guard of the mapping is still the process's handler of SIGBUS) at most every
// kLookEveryMs, so a process that only reads sees a removed or replaced file
// that late, a changed count at once, and a scribble that leaves the count as
// it was not before its next locked access.
#include "shared_system.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "printable_text.h"
#include "segment_layout.h"
#include "sim_clock.h"

namespace visasim {

namespace {

constexpr const char (&kMagic)[8] = kSegmentMagic;
constexpr uint32_t kLayoutVersion = kSegmentLayoutVersion;
// Accesses hold the lock for microseconds; a second is a holder that is stuck.
constexpr long kLockDeadlineMs = 1000;
constexpr long kStuckAgainMs = 50;
// Presence bytes lie far past the end of the file, one per process id.
constexpr off_t kPresenceBase = off_t{1} << 40;
// Up to this size a segment is read whole at each access: the one larger read
// costs less than the two calls it saves (32 KiB about as much as one call).
// A larger one is read field by field.
constexpr size_t kWholeReadMax = 32 * 1024;

uint64_t fnv1a(uint64_t h, const std::string& bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001B3ULL;
  }
  return h;
}

// Read with plain calls: a stream would set up the C++ locale machinery in
// every process that attaches, for one line.
std::string bootId() {
  char text[64] = {};
  ssize_t n = -1;
  if (const int fd = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC); fd >= 0) {
    n = read(fd, text, sizeof text - 1);
    close(fd);
  }
  std::string id(text, n > 0 ? static_cast<size_t>(n) : 0);
  if (const size_t end = id.find('\n'); end != std::string::npos) id.resize(end);
  return id;
}

uint64_t keyOf(const std::string& description) {
  uint64_t h = 0xCBF29CE484222325ULL;
  h = fnv1a(h, "visasim shared system " + std::to_string(kLayoutVersion) + "\n");
  h = fnv1a(h, bootId() + "\n");
  // The built-in system has no file; its key stands apart from every file's.
  // (Hashed in two parts: the same key, without a copy of a large file.)
  if (description.empty()) return fnv1a(h, "built-in\n");
  return fnv1a(fnv1a(h, "file\n"), description);
}

std::string userName() {
  if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_name != nullptr)
    return pw->pw_name;
  return std::to_string(geteuid());
}

std::string errnoText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

std::string octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

long long monotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// (l_pid stays 0, as F_OFD_SETLK requires.)
bool rangeLock(int fd, int cmd, short type, off_t start, struct flock* out = nullptr) {
  struct flock l{};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = start;
  l.l_len = 1;
  const bool ok = fcntl(fd, cmd, &l) == 0;
  if (out != nullptr) *out = l;
  return ok;
}

bool writeAll(int fd, const void* data, size_t n, off_t at) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    const ssize_t w = pwrite(fd, p, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w, n -= static_cast<size_t>(w), at += w;
  }
  return true;
}

std::atomic<pid_t> knownPid{0};

void forgetPid() {
  knownPid.store(0, std::memory_order_relaxed);
}

}  // namespace

pid_t thisProcess() {
  static const bool forkWatched = pthread_atfork(nullptr, nullptr, forgetPid) == 0;
  pid_t pid = knownPid.load(std::memory_order_relaxed);
  if (pid == 0 || !forkWatched) {
    pid = getpid();
    knownPid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

std::string processText(pid_t pid) {
  std::string name, state;
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::getline(comm, name);
  std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(statFile, stat);
  const size_t close = stat.rfind(')');
  if (close != std::string::npos && close + 2 < stat.size()) {
    switch (stat[close + 2]) {
      case 'T':
        state = "stopped";
        break;
      case 't':
        state = "stopped in a debugger";
        break;
      case 'D':
        state = "waiting on a device";
        break;
      case 'Z':
        state = "ended, not yet reaped";
        break;
      default:
        state = "running";
        break;
    }
  }
  std::string text = "process " + std::to_string(pid);
  if (!name.empty() || !state.empty())
    text += " (" + printableText(name) + (name.empty() || state.empty() ? "" : ", ") + state + ")";
  return text;
}

namespace {

// Empty when every field of a module's state is within its range; otherwise
// the first field that is not.
std::string stateDamage(const Orvex2State& s, uint64_t nowMs) {
  using namespace orvex;
  for (int i = 0; i < CHANNELS; ++i) {
    const Orvex2State::Channel& c = s.channels[i];
    // Made only for a line: a sound state, checked at every access, builds no text.
    auto ch = [i] { return "channel " + std::to_string(i + 1) + ": "; };
    if (c.manualOn > 1) return ch() + "manual level " + std::to_string(c.manualOn) + " (0 or 1)";
    if (c.manualOn != 0 && c.timedUntil != 0) return ch() + "both switched on and timed";
    if (c.timedUntil > nowMs + MAX_TICKS)
      // The end itself, not its distance from now: the line is the same at every access.
      return ch() + "timed to end at " + std::to_string(c.timedUntil) +
             " ms of the clock, more than the longest command (" + std::to_string(MAX_TICKS) +
             " ms) from now";
    if (c.storedTicks != 0 && (c.storedTicks < MIN_TICKS || c.storedTicks > MAX_TICKS))
      return ch() + "stored time " + std::to_string(c.storedTicks) + " ms (1.." +
             std::to_string(MAX_TICKS) + ")";
  }
  constexpr uint16_t kKnownRefusals = CMDST_BAD_COMMAND | CMDST_BAD_CHANNEL | CMDST_BAD_TIME |
                                      CMDST_BAD_MASK | CMDST_BAD_LEVEL | CMDST_NO_TIME;
  char hex[16];
  if ((s.cmdStatus & ~kKnownRefusals) != 0) {
    std::snprintf(hex, sizeof hex, "0x%04X", s.cmdStatus);
    return std::string("command status ") + hex + " has bits no command sets";
  }
  if (s.testDone > 1) return "self-test done flag " + std::to_string(s.testDone) + " (0 or 1)";
  if ((s.testFailed >> CHANNELS) != 0 || (s.testDone == 0 && s.testFailed != 0)) {
    std::snprintf(hex, sizeof hex, "0x%08X", s.testFailed);
    return std::string("self-test result ") + hex +
           (s.testDone == 0 ? " without a self-test" : " names channels past 24");
  }
  return "";
}

// The segment another process made, open for reading and writing. -1 with
// *error when it is not ours to use; *missing when it is not there at all.
int openExisting(const std::string& path, size_t size, bool* missing, std::string* error) {
  const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int openErrno = errno;
    struct stat st{};
    if (openErrno == ENOENT) {
      *missing = true;
    } else if (openErrno == EACCES && lstat(path.c_str(), &st) == 0 && st.st_uid != geteuid()) {
      *error = path + ": refused: the shared system belongs to another user (uid " +
               std::to_string(st.st_uid) + ")";
    } else {
      errno = openErrno;
      *error = errnoText(path + ": cannot open the shared system");
    }
    return -1;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    *error = errnoText(path + ": cannot examine the shared system");
  } else if (!S_ISREG(st.st_mode)) {
    *error = path + ": refused: not a regular file";
  } else if (st.st_uid != geteuid()) {
    *error = path + ": refused: the shared system belongs to another user (uid " +
             std::to_string(st.st_uid) + ")";
  } else if ((st.st_mode & 07777) != 0600) {
    *error = path + ": refused: mode " + octal(st.st_mode) + ", where only 0600 keeps it private";
  } else if (static_cast<uint64_t>(st.st_size) != size) {
    *error = path + ": refused: " + std::to_string(st.st_size) + " bytes where this simulator " +
             "needs " + std::to_string(size) + " (another version or a damaged file)";
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

// A new segment made under a temporary name and linked into place: a file of
// its size that reads as zeros (power-up), with only what differs written, so
// a large system's untouched parts cost neither memory nor room. -1 with
// *lost when another process linked its own first, or with *error.
int create(const std::string& folder, const std::string& path, size_t size,
           const std::vector<SegmentChunk>& powerUp, bool* lost, std::string* error) {
  std::string temp = folder + "/.system-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);  // 0600
  if (fd < 0) {
    *error = errnoText(folder + ": cannot create a shared system");
    return -1;
  }
  // 0600 whatever the umask took away: a segment of another mode is refused.
  bool written = fchmod(fd, 0600) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0;
  for (const SegmentChunk& c : powerUp)
    written = written && writeAll(fd, c.bytes.data(), c.bytes.size(), static_cast<off_t>(c.at));
  if (!written) {
    *error = errnoText(temp + ": cannot write the shared system");
    close(fd);
    unlink(temp.c_str());
    return -1;
  }
  const int linked = link(temp.c_str(), path.c_str());
  const int linkErrno = errno;
  unlink(temp.c_str());
  if (linked == 0) return fd;
  close(fd);
  if (linkErrno == EEXIST) {
    *lost = true;
  } else {
    errno = linkErrno;
    *error = errnoText(path + ": cannot put the shared system in place");
  }
  return -1;
}

// Opens the segment at `path`, or creates it; a lost race to create means the
// winner's is there now.
int openOrCreate(const std::string& path, size_t size, const std::vector<SegmentChunk>& powerUp,
                 std::string* error) {
  const std::string folder = path.substr(0, path.rfind('/'));
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool missing = false, lost = false;
    int fd = openExisting(path, size, &missing, error);
    if (fd < 0 && missing) fd = create(folder, path, size, powerUp, &lost, error);
    if (fd >= 0) return fd;
    if (!lost) return -1;
  }
  *error = path + ": the shared system keeps vanishing";
  return -1;
}

}  // namespace

namespace {

// Made 0700 when missing; false with *error when it is not a folder of this
// user that only this user may enter (anyone could have made it under /tmp).
bool privateFolder(const std::string* folder, std::string* error) {
  if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
    *error = errnoText(*folder + ": cannot create the folder of shared systems");
    return false;
  }
  struct stat st{};
  if (lstat(folder->c_str(), &st) != 0) {
    *error = errnoText(*folder + ": cannot examine the folder of shared systems");
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    *error = *folder + ": refused: not a private folder of this user (owner uid " +
             std::to_string(st.st_uid) + ", mode " + octal(st.st_mode) + ")";
    return false;
  }
  return true;
}

}  // namespace

bool sharedSystemFolder(std::string* folder, std::string* error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  *folder = runtime != nullptr && *runtime != '\0' ? std::string(runtime) + "/orvex-sim"
                                                   : "/tmp/orvex-sim-" + userName();
  return privateFolder(folder, error);
}

SharedSystem::Layout SharedSystem::layoutOf(const VxiSystem& system) {
  Layout l;
  for (const Interface& intf : system.interfaces)
    for (const Device& d : intf.devices) {
      ++l.devices;
      l.faults += static_cast<uint32_t>(d.registerFaults.size());
    }
  l.resources = static_cast<uint32_t>(system.resources.size());
  l.statesAt = sizeof(SegmentHeader);
  l.faultsAt = l.statesAt + l.devices * sizeof(Orvex2State);
  l.locksAt = l.faultsAt + l.faults * sizeof(uint64_t);
  l.size = l.locksAt + l.resources * sizeof(ResourceLocks);
  return l;
}

std::unique_ptr<SharedSystem> SharedSystem::attach(const VxiSystem& system,
                                                   const std::string& description,
                                                   std::string* error, Clock clock) {
  std::string folder;
  if (!sharedSystemFolder(&folder, error)) return nullptr;
  const uint64_t key = keyOf(description);
  char name[32];
  std::snprintf(name, sizeof name, "/system-%016llx", static_cast<unsigned long long>(key));
  const std::string path = folder + name;
  const Layout l = layoutOf(system);

  // What a system at power-up holds beyond zeros: the header, and whatever
  // state the devices were built with that is not all zero.
  std::vector<SegmentChunk> powerUp;
  SegmentHeader h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kLayoutVersion;
  h.devices = l.devices;
  h.faults = l.faults;
  h.resources = l.resources;
  h.key = key;
  h.size = l.size;
  h.changes = 1;  // never 0, which is what a file cut short reads
  powerUp.push_back({0, std::string(reinterpret_cast<const char*>(&h), sizeof h)});
  static const Orvex2State zeroState{};
  std::vector<uint32_t> faultsOf;
  faultsOf.reserve(l.devices);
  size_t device = 0;
  uint32_t fault = 0;
  for (const Interface& intf : system.interfaces)
    for (const Device& d : intf.devices) {
      faultsOf.push_back(fault);
      if (d.orvex && std::memcmp(&d.orvex->state(), &zeroState, sizeof zeroState) != 0)
        powerUp.push_back({l.statesAt + device * sizeof zeroState,
                           std::string(reinterpret_cast<const char*>(&d.orvex->state()),
                                       sizeof zeroState)});
      ++device;
      for (const RegisterFault& f : d.registerFaults) {
        if (f.seen != 0)
          powerUp.push_back({l.faultsAt + fault * sizeof f.seen,
                             std::string(reinterpret_cast<const char*>(&f.seen), sizeof f.seen)});
        ++fault;
      }
    }

  const int fd = openOrCreate(path, l.size, powerUp, error);
  if (fd < 0) return nullptr;
  std::unique_ptr<SharedSystem> shared(
      new SharedSystem(path, fd, l, key, std::move(powerUp), std::move(faultsOf),
                       clock != nullptr ? clock : monotonicClockMs));
  // A system someone else made is checked before it is used. One held too
  // long by a stuck process is not refused: each access then says who holds it.
  std::string why;
  const ViStatus s = shared->lock(&why);
  if (s == VI_SUCCESS) shared->unlock();
  if (s == VI_SUCCESS || s == VI_ERROR_RSRC_BUSY) return shared;
  *error = why;
  return nullptr;
}

SharedSystem::SharedSystem(std::string path, int fd, Layout layout, uint64_t key,
                           std::vector<SegmentChunk> powerUp, std::vector<uint32_t> faultsOf,
                           Clock clock)
    : path_(std::move(path)),
      fd_(fd),
      layout_(layout),
      key_(key),
      powerUp_(std::move(powerUp)),
      faultsOf_(std::move(faultsOf)),
      clock_(clock) {
  // The table of a resource nobody has locked yet is all zeros; once seen sound,
  // the same bytes are not looked at again.
  soundLocksKnown_ = locksDamage(soundLocks_).empty();
  checkedIn_.assign(layout_.devices, 0);
  holdPresence();
  viewFile();
}

void SharedSystem::viewFile() {
  // Only a segment read whole is kept as a copy; a view of a larger one would
  // never be looked at. Without a view every access is locked, as it may be.
  std::string ignored;
  if (layout_.size <= kWholeReadMax) view_.map(fd_, &ignored);
}

SharedSystem::~SharedSystem() {
  if (fd_ >= 0) close(fd_);
}

bool SharedSystem::holdPresence() {
  presenceOf_ = thisProcess();
  return rangeLock(fd_, F_OFD_SETLK, F_RDLCK, kPresenceBase + presenceOf_);
}

void SharedSystem::presenceOfOwn() {
  // The child of a fork shares its parent's open file, and with it the
  // parent's presence, which would outlive either: the child opens the file
  // again (the same file, even if it has lost its name) for a presence of its
  // own. Done before the system's lock is taken, which the close would let go.
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
  const int fd = open(self, O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    close(fd_);
    fd_ = fd;
  }
  holdPresence();
}

bool SharedSystem::attached(uint32_t pid) const {
  if (pid == static_cast<uint32_t>(thisProcess())) return true;
  struct flock held{};
  if (!rangeLock(fd_, F_GETLK, F_WRLCK, kPresenceBase + static_cast<off_t>(pid), &held))
    return true;  // cannot tell: keep its locks rather than break them
  return held.l_type != F_UNLCK;
}

ViStatus SharedSystem::rejoin(std::string* why) {
  std::string error;
  // The folder may have gone with it: it is made again, as the first process makes it.
  const std::string folder = path_.substr(0, path_.rfind('/'));
  if (!privateFolder(&folder, &error)) {
    *why = error;
    return VI_ERROR_SYSTEM_ERROR;
  }
  const int fd = openOrCreate(path_, layout_.size, powerUp_, &error);
  if (fd < 0) {
    *why = error;
    return VI_ERROR_SYSTEM_ERROR;
  }
  close(fd_);
  fd_ = fd;
  holdPresence();
  viewFile();
  return VI_SUCCESS;
}

bool SharedSystem::copyIsCurrent() {
  if (!copyCurrent_ || presenceOf_ != thisProcess()) return false;
  uint64_t changes = 0;
  // (A file cut short inside the view reads zeros there, and no copy counts 0.)
  if (!view_.load(kSegmentChangesAt, &changes) || changes != copyChanges_) return false;
  const uint64_t now = clock_();
  if (now < nextLookMs_) return true;
  struct stat st{};
  if (fstat(fd_, &st) != 0 || st.st_nlink == 0 ||
      static_cast<uint64_t>(st.st_size) != layout_.size)
    return false;
  if (!GuardedFileView::guardInPlace()) {
    // Another handler of SIGBUS took the guard's place and would be given the
    // view's faults: the view goes, and from now on every access is locked.
    view_.unmap();
    copyCurrent_ = false;
    return false;
  }
  nextLookMs_ = now + kLookEveryMs;
  return true;
}

ViStatus SharedSystem::lock(std::string* why, Hold hold) {
  changed_ = false;
  if (hold == Hold::Read && copyIsCurrent()) {
    imageValid_ = true;
    return VI_SUCCESS;
  }
  return lockAndRead(why);
}

ViStatus SharedSystem::lockAndRead(std::string* why) {
  if (presenceOf_ != thisProcess()) presenceOfOwn();
  bool rejoined = false;
  struct stat mine{};
  for (int round = 0; round < 2; ++round) {
    // A holder already found stuck is given a moment, not the whole second again.
    const long long deadline = monotonicMs() + (stuckHolder_ != 0 ? kStuckAgainMs : kLockDeadlineMs);
    long pauseUs = 50;
    while (!rangeLock(fd_, F_SETLK, F_WRLCK, 0)) {
      if (errno != EACCES && errno != EAGAIN && errno != EINTR) {
        *why = errnoText(path_ + ": cannot lock the shared system");
        return VI_ERROR_SYSTEM_ERROR;
      }
      if (monotonicMs() >= deadline) {
        struct flock held{};
        rangeLock(fd_, F_GETLK, F_WRLCK, 0, &held);
        if (held.l_type == F_UNLCK) continue;  // let go just now: try again
        stuckHolder_ = held.l_pid;
        *why = path_ + ": the shared system is held by " + processText(held.l_pid) +
               " for over " + std::to_string(kLockDeadlineMs / 1000) + " s";
        return VI_ERROR_RSRC_BUSY;
      }
      const timespec pause{0, pauseUs * 1000};
      nanosleep(&pause, nullptr);
      pauseUs = pauseUs < 5000 ? pauseUs * 2 : 5000;
    }
    stuckHolder_ = 0;
    held_ = true;
    // Trusted again only once read and found sound. (A holder that keeps the
    // lock says nothing against the copy: it has written nothing yet.)
    copyCurrent_ = false;
    // The file held may no longer be the one at the path: removed with its
    // folder, or replaced (a rename over it unlinks it too). Either leaves it
    // with no name, which the one fstat an access makes anyway tells; the
    // system is then the one in its place.
    const bool inPlace = fstat(fd_, &mine) == 0 && mine.st_nlink > 0;
    if (inPlace) break;
    unlock();
    if (round == 1) {
      *why = path_ + ": the shared system keeps being replaced";
      return VI_ERROR_SYSTEM_ERROR;
    }
    if (const ViStatus s = rejoin(why); s != VI_SUCCESS) return s;
    rejoined = true;
  }
  if (static_cast<uint64_t>(mine.st_size) != layout_.size) {
    *why = path_ + ": refused: " + std::to_string(mine.st_size) +
           " bytes where this simulator needs " + std::to_string(layout_.size) +
           " (cut short, grown or replaced)";
    unlock();
    return VI_ERROR_SYSTEM_ERROR;
  }
  // A small segment in one read: what the access then needs is copied from it.
  if (layout_.size <= kWholeReadMax) {
    image_.resize(layout_.size);
    if (!readFile(0, image_.data(), image_.size(), why)) {
      unlock();
      return VI_ERROR_SYSTEM_ERROR;
    }
    ++imageGeneration_;
    imageValid_ = true;
  }
  SegmentHeader h{};
  if (!readAt(0, &h, sizeof h, why)) {
    unlock();
    return VI_ERROR_SYSTEM_ERROR;
  }
  const char* field = std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 ? "magic"
                      : h.version != kLayoutVersion                    ? "layout version"
                      : h.key != key_                                  ? "description key"
                      : h.size != layout_.size                         ? "size"
                      : h.devices != layout_.devices                   ? "device count"
                      : h.faults != layout_.faults                     ? "fault count"
                      : h.resources != layout_.resources               ? "resource count"
                                                                       : nullptr;
  if (field != nullptr) {
    *why = path_ + ": refused: the header's " + field +
           " is not that of this simulator version and description";
    unlock();
    return VI_ERROR_SYSTEM_ERROR;
  }
  copyChanges_ = h.changes;
  copyCurrent_ = imageValid_ && view_.mapped();
  nextLookMs_ = clock_() + kLookEveryMs;
  if (rejoined)
    std::fprintf(stderr,
                 "visasim: %s: the shared system was removed or replaced; this process now uses "
                 "the one in its place\n",
                 printableText(path_).c_str());
  return VI_SUCCESS;
}

void SharedSystem::unlock() {
  imageValid_ = false;
  if (!held_) return;
  held_ = false;
  rangeLock(fd_, F_SETLK, F_UNLCK, 0);
}

bool SharedSystem::readAt(size_t at, void* data, size_t n, std::string* why) {
  if (imageValid_ && at <= image_.size() && n <= image_.size() - at) {
    std::memcpy(data, image_.data() + at, n);
    return true;
  }
  return readFile(at, data, n, why);
}

void SharedSystem::markChanged() {
  if (changed_) return;
  changed_ = true;
  // Under the lock nobody else raises it: the count read at lock() is the file's.
  ++copyChanges_;
  if (imageValid_) std::memcpy(image_.data() + kSegmentChangesAt, &copyChanges_, sizeof copyChanges_);
  writeAll(fd_, &copyChanges_, sizeof copyChanges_, static_cast<off_t>(kSegmentChangesAt));
}

void SharedSystem::writeAt(size_t at, const void* data, size_t n) {
  // Never without the lock; the copy is then no longer trusted.
  if (!held_) {
    copyCurrent_ = false;
    return;
  }
  markChanged();
  if (imageValid_ && at <= image_.size() && n <= image_.size() - at) {
    std::memcpy(image_.data() + at, data, n);
    ++imageGeneration_;
  }
  writeAll(fd_, data, n, static_cast<off_t>(at));
}

bool SharedSystem::readFile(size_t at, void* data, size_t n, std::string* why) {
  auto* p = static_cast<unsigned char*>(data);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = pread(fd_, p + got, n - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      *why = errnoText(path_ + ": cannot read the shared system");
      return false;
    }
    if (r == 0) {
      *why = path_ + ": refused: cut short while in use (cut short, grown or replaced)";
      return false;
    }
    got += static_cast<size_t>(r);
  }
  return true;
}

ViStatus SharedSystem::readDevice(size_t index, const Interface& intf, Device& device,
                                  uint64_t nowMs, std::string* why) {
  if (device.orvex && imageValid_ && checkedIn_[index] == imageGeneration_) {
    // A state of the copy found sound stays sound while the copy is not read or
    // written again: its one bound on time (an end no further than the longest
    // command from now) only grows easier to meet.
    std::memcpy(&device.orvex->state(), image_.data() + layout_.statesAt +
                                            index * sizeof(Orvex2State),
                sizeof(Orvex2State));
  } else if (device.orvex) {
    Orvex2State s{};
    if (!readAt(layout_.statesAt + index * sizeof s, &s, sizeof s, why)) {
      copyCurrent_ = false;
      return VI_ERROR_SYSTEM_ERROR;
    }
    if (const std::string damage = stateDamage(s, nowMs); !damage.empty()) {
      copyCurrent_ = false;
      *why = path_ + ": refused: damaged: " + intf.name + "::" + std::to_string(device.la) +
             "::INSTR, " + damage;
      return VI_ERROR_SYSTEM_ERROR;
    }
    if (imageValid_) checkedIn_[index] = imageGeneration_;
    // Padding and all, so the state compares equal to the file's until a field changes.
    std::memcpy(&device.orvex->state(), &s, sizeof s);
  }
  size_t fault = faultsOf_[index];
  for (RegisterFault& f : device.registerFaults)
    if (!readAt(layout_.faultsAt + fault++ * sizeof f.seen, &f.seen, sizeof f.seen, why)) {
      copyCurrent_ = false;
      return VI_ERROR_SYSTEM_ERROR;
    }
  return VI_SUCCESS;
}

void SharedSystem::writeDevice(size_t index, const Device& device) {
  if (device.orvex)
    writeAt(layout_.statesAt + index * sizeof(Orvex2State), &device.orvex->state(),
            sizeof(Orvex2State));
  size_t fault = faultsOf_[index];
  for (const RegisterFault& f : device.registerFaults)
    writeAt(layout_.faultsAt + fault++ * sizeof f.seen, &f.seen, sizeof f.seen);
}

ViStatus SharedSystem::readLocks(size_t resource, std::string_view name, ResourceLocks* locks,
                                 std::string* why) {
  if (!readAt(layout_.locksAt + resource * sizeof *locks, locks, sizeof *locks, why)) {
    copyCurrent_ = false;
    return VI_ERROR_SYSTEM_ERROR;
  }
  if (soundLocksKnown_ && std::memcmp(locks, &soundLocks_, sizeof *locks) == 0) return VI_SUCCESS;
  if (const std::string damage = locksDamage(*locks); !damage.empty()) {
    copyCurrent_ = false;
    *why = path_ + ": refused: damaged: locks of " + std::string(name) + ", " + damage;
    return VI_ERROR_SYSTEM_ERROR;
  }
  std::memcpy(&soundLocks_, locks, sizeof *locks);
  soundLocksKnown_ = true;
  return VI_SUCCESS;
}

void SharedSystem::writeLocks(size_t resource, const ResourceLocks& locks) {
  writeAt(layout_.locksAt + resource * sizeof locks, &locks, sizeof locks);
}

}  // namespace visasim
