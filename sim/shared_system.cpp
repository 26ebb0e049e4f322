// A segment is created whole under a temporary name and linked into place, so
// no process ever maps a half-made one; the first link wins and the others use
// it. Its name is a hash of the description's bytes, the layout version and
// the boot, so a changed description makes a new system, never a mixed one,
// and times of the monotonic clock never outlive the boot they count from.
#include "shared_system.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

namespace visasim {

namespace {

constexpr char kMagic[8] = {'V', 'I', 'S', 'A', 'S', 'I', 'M', '1'};
// Raised whenever the layout of the segment or of Orvex2State changes.
constexpr uint32_t kLayoutVersion = 1;

}  // namespace

struct SegmentHeader {
  char magic[8];
  uint32_t version;
  uint32_t devices;
  uint32_t faults;
  uint32_t reserved;
  uint64_t key;
  uint64_t size;
  pthread_mutex_t mutex;
};

namespace {

struct Layout {
  uint32_t devices = 0;
  uint32_t faults = 0;
  size_t statesAt = 0;
  size_t faultsAt = 0;
  size_t size = 0;
};

Layout layoutOf(const VxiSystem& system) {
  Layout l;
  for (const Interface& intf : system.interfaces)
    for (const Device& d : intf.devices) {
      ++l.devices;
      l.faults += static_cast<uint32_t>(d.registerFaults.size());
    }
  const size_t align = alignof(Orvex2State) > alignof(uint64_t) ? alignof(Orvex2State)
                                                                 : alignof(uint64_t);
  l.statesAt = (sizeof(SegmentHeader) + align - 1) / align * align;
  l.faultsAt = l.statesAt + l.devices * sizeof(Orvex2State);
  l.size = l.faultsAt + l.faults * sizeof(uint64_t);
  return l;
}

uint64_t fnv1a(uint64_t h, const std::string& bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001B3ULL;
  }
  return h;
}

std::string bootId() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return id;
}

uint64_t keyOf(const std::string& description) {
  uint64_t h = 0xCBF29CE484222325ULL;
  h = fnv1a(h, "visasim shared system " + std::to_string(kLayoutVersion) + "\n");
  h = fnv1a(h, bootId() + "\n");
  // The built-in system has no file; its key stands apart from every file's.
  h = fnv1a(h, description.empty() ? std::string("built-in\n") : "file\n" + description);
  return h;
}

std::string userName() {
  if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_name != nullptr)
    return pw->pw_name;
  return std::to_string(geteuid());
}

std::string errnoText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

void initialise(void* map, const Layout& l, uint64_t key, const VxiSystem& system) {
  auto* h = new (map) SegmentHeader{};
  std::memcpy(h->magic, kMagic, sizeof kMagic);
  h->version = kLayoutVersion;
  h->devices = l.devices;
  h->faults = l.faults;
  h->key = key;
  h->size = l.size;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&h->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  // The devices start from the state this process built them with. The new
  // file reads as zeros, so only what differs is written: a large system's
  // untouched pages cost neither memory nor room in the runtime folder.
  auto* bytes = static_cast<unsigned char*>(map);
  static const Orvex2State powerUp{};
  size_t device = 0, fault = 0;
  for (const Interface& intf : system.interfaces)
    for (const Device& d : intf.devices) {
      if (d.orvex && std::memcmp(&d.orvex->state(), &powerUp, sizeof powerUp) != 0)
        std::memcpy(bytes + l.statesAt + device * sizeof(Orvex2State), &d.orvex->state(),
                    sizeof(Orvex2State));
      ++device;
      for (const RegisterFault& f : d.registerFaults) {
        if (f.seen != 0)
          std::memcpy(bytes + l.faultsAt + fault * sizeof(uint64_t), &f.seen, sizeof f.seen);
        ++fault;
      }
    }
}

// A new segment under a temporary name, linked into place. Returns the mapping,
// nullptr with *lost when another process linked its own first, or nullptr
// with *error.
void* create(const std::string& folder, const std::string& path, const Layout& l, uint64_t key,
             const VxiSystem& system, bool* lost, std::string* error) {
  std::string temp = folder + "/.system-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);  // 0600
  if (fd < 0) {
    *error = errnoText(folder + ": cannot create a shared system");
    return nullptr;
  }
  void* map = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(l.size)) == 0)
    map = mmap(nullptr, l.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    *error = errnoText(temp + ": cannot size or map the shared system");
    close(fd);
    unlink(temp.c_str());
    return nullptr;
  }
  close(fd);
  initialise(map, l, key, system);
  const int linked = link(temp.c_str(), path.c_str());
  const int linkErrno = errno;
  unlink(temp.c_str());
  if (linked == 0) return map;
  munmap(map, l.size);
  if (linkErrno == EEXIST) {
    *lost = true;
  } else {
    errno = linkErrno;
    *error = errnoText(path + ": cannot put the shared system in place");
  }
  return nullptr;
}

// The segment another process made. Null with *error when it is not ours to use;
// *missing when it is not there at all.
void* openExisting(const std::string& path, const Layout& l, uint64_t key, bool* missing,
                   std::string* error) {
  const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT)
      *missing = true;
    else
      *error = errnoText(path + ": cannot open the shared system");
    return nullptr;
  }
  struct stat st{};
  void* map = MAP_FAILED;
  if (fstat(fd, &st) != 0) {
    *error = errnoText(path + ": cannot examine the shared system");
  } else if (!S_ISREG(st.st_mode)) {
    *error = path + ": refused: not a regular file";
  } else if (st.st_uid != geteuid()) {
    *error = path + ": refused: the shared system belongs to another user (uid " +
             std::to_string(st.st_uid) + ")";
  } else if (static_cast<uint64_t>(st.st_size) != l.size) {
    *error = path + ": refused: " + std::to_string(st.st_size) + " bytes where this simulator " +
             "needs " + std::to_string(l.size) + " (another version or a damaged file)";
  } else {
    map = mmap(nullptr, l.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) *error = errnoText(path + ": cannot map the shared system");
  }
  close(fd);
  if (map == MAP_FAILED) return nullptr;
  const auto* h = static_cast<const SegmentHeader*>(map);
  if (std::memcmp(h->magic, kMagic, sizeof kMagic) != 0 || h->version != kLayoutVersion ||
      h->key != key || h->size != l.size || h->devices != l.devices || h->faults != l.faults) {
    *error = path + ": refused: not a shared system of this simulator version and description";
    munmap(map, l.size);
    return nullptr;
  }
  return map;
}

}  // namespace

bool sharedSystemFolder(std::string* folder, std::string* error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  *folder = runtime != nullptr && *runtime != '\0' ? std::string(runtime) + "/orvex-sim"
                                                   : "/tmp/orvex-sim-" + userName();
  if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
    *error = errnoText(*folder + ": cannot create the folder of shared systems");
    return false;
  }
  // Anyone could have made it first under /tmp: it must be ours and private.
  struct stat st{};
  if (lstat(folder->c_str(), &st) != 0) {
    *error = errnoText(*folder + ": cannot examine the folder of shared systems");
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *error = *folder + ": refused: not a private folder of this user (owner uid " +
             std::to_string(st.st_uid) + ", mode " + mode + ")";
    return false;
  }
  return true;
}

std::unique_ptr<SharedSystem> SharedSystem::attach(VxiSystem& system,
                                                   const std::string& description,
                                                   std::string* error) {
  std::string folder;
  if (!sharedSystemFolder(&folder, error)) return nullptr;
  const uint64_t key = keyOf(description);
  char name[32];
  std::snprintf(name, sizeof name, "/system-%016llx", static_cast<unsigned long long>(key));
  const std::string path = folder + name;
  const Layout l = layoutOf(system);
  // Open, or create; a lost race to create means the winner's is there now.
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool missing = false, lost = false;
    void* map = openExisting(path, l, key, &missing, error);
    if (map == nullptr && missing) map = create(folder, path, l, key, system, &lost, error);
    if (map != nullptr) {
      std::unique_ptr<SharedSystem> shared(new SharedSystem(path, map, l.size));
      shared->bind(system);
      return shared;
    }
    if (!lost) return nullptr;
  }
  *error = path + ": the shared system keeps vanishing";
  return nullptr;
}

SharedSystem::SharedSystem(std::string path, void* map, size_t size)
    : path_(std::move(path)), map_(map), size_(size) {}

SharedSystem::~SharedSystem() {
  munmap(map_, size_);
}

void SharedSystem::bind(VxiSystem& system) {
  const Layout l = layoutOf(system);
  auto* bytes = static_cast<unsigned char*>(map_);
  auto* states = reinterpret_cast<Orvex2State*>(bytes + l.statesAt);
  auto* seen = reinterpret_cast<uint64_t*>(bytes + l.faultsAt);
  size_t device = 0, fault = 0;
  for (Interface& intf : system.interfaces)
    for (Device& d : intf.devices) {
      if (d.orvex) d.orvex->useState(&states[device]);
      ++device;
      for (RegisterFault& f : d.registerFaults) f.sharedSeen = &seen[fault++];
    }
}

void SharedSystem::detach(VxiSystem& system) {
  SharedSystemLock hold(this);
  for (Interface& intf : system.interfaces)
    for (Device& d : intf.devices) {
      if (d.orvex) {
        const Orvex2State now = d.orvex->state();
        d.orvex->useState(nullptr);
        d.orvex->state() = now;
      }
      for (RegisterFault& f : d.registerFaults) {
        if (f.sharedSeen != nullptr) f.seen = *f.sharedSeen;
        f.sharedSeen = nullptr;
      }
    }
}

bool SharedSystem::lock() {
  auto* h = static_cast<SegmentHeader*>(map_);
  const int r = pthread_mutex_lock(&h->mutex);
  if (r == EOWNERDEAD) {
    // The holder died mid-access; the state is taken as it left it, as a
    // module keeps what was written to it before its driver went away.
    pthread_mutex_consistent(&h->mutex);
    return true;
  }
  return r == 0;
}

void SharedSystem::unlock() {
  pthread_mutex_unlock(&static_cast<SegmentHeader*>(map_)->mutex);
}

}  // namespace visasim
