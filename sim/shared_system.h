// The device state and VISA locks of a simulated system, shared by every
// process that loads the same description, as one mainframe is shared by the
// programs that drive it: a file in the user's runtime folder, read and written
// whole-record under the kernel's record lock. Each process keeps the copy it
// last read and checked; a count of changes in the file, which every writer
// raises, tells a read whether that copy is still the file's, through a mapping
// of the file's first page guarded against the file being cut short. Nothing
// done to the file (cut short, removed, replaced, scribbled on) can kill a
// process: what is not sound is refused, with a line that says what.
#ifndef ORVEX_SIM_SHARED_SYSTEM_H
#define ORVEX_SIM_SHARED_SYSTEM_H

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "guarded_file_view.h"
#include "resource_locks.h"
#include "vxi_system.h"

namespace visasim {

// Bytes of a segment at an offset.
struct SegmentChunk {
  size_t at;
  std::string bytes;
};

class SharedSystem {
 public:
  // The monotonic clock in milliseconds, by which the file is looked at again.
  using Clock = uint64_t (*)();
  // How often a process that only reads looks whether its file was removed,
  // replaced or cut short; it sees a change of the count at once.
  static constexpr uint64_t kLookEveryMs = 200;

  // Finds the segment of the system built from `description` (the bytes of its
  // file; empty for the built-in system) or creates it from the devices' own
  // power-up state. Null with *error (one line) when the segment cannot be used.
  static std::unique_ptr<SharedSystem> attach(const VxiSystem& system,
                                              const std::string& description, std::string* error,
                                              Clock clock = nullptr);
  // The state stays in the file for the next process.
  ~SharedSystem();
  SharedSystem(const SharedSystem&) = delete;
  SharedSystem& operator=(const SharedSystem&) = delete;

  // What an access may do: only read, or read and write.
  enum class Hold { Read, Write };

  // Begins an access. Hold::Write takes the system's lock, waiting at most a
  // second, and reads the segment. A segment that was removed or replaced is
  // left for the one now in place (or a new one from power-up), as a module
  // goes on after its mainframe is switched off and on. VI_ERROR_RSRC_BUSY when
  // another process holds the lock that long, VI_ERROR_SYSTEM_ERROR when the
  // segment cannot be used; *why (one line) says which process or what is wrong.
  // Hold::Read uses this process's copy, with no system call, while the
  // file's count of changes is that of the copy and the file was looked at
  // less than kLookEveryMs ago; otherwise, or in any doubt, it is Hold::Write.
  ViStatus lock(std::string* why, Hold hold = Hold::Write);
  // Whether the access holds the system's lock: one that does not may not
  // write, and comes again with Hold::Write when it finds it must.
  bool locked() const { return held_; }
  void unlock();

  // Between lock() and unlock(): the state and fault counts of the device with
  // this index (in the order of the description, on interface `intf`) read
  // into it, checked field by field, and written back (only while locked());
  // the lock table of a resource likewise. `intf` and `name` name the device
  // and the resource in the line that refuses a damaged record.
  ViStatus readDevice(size_t index, const Interface& intf, Device& device, uint64_t nowMs,
                      std::string* why);
  void writeDevice(size_t index, const Device& device);
  ViStatus readLocks(size_t resource, std::string_view name, ResourceLocks* locks,
                     std::string* why);
  void writeLocks(size_t resource, const ResourceLocks& locks);

  // Whether a process is still on this system (a process that ends leaves it,
  // however it ends; the kernel lets go of its hold on the file).
  bool attached(uint32_t pid) const;

  const std::string& path() const { return path_; }

 private:
  struct Layout {
    uint32_t devices = 0, faults = 0, resources = 0;
    size_t statesAt = 0, faultsAt = 0, locksAt = 0, size = 0;
  };
  SharedSystem(std::string path, int fd, Layout layout, uint64_t key,
               std::vector<SegmentChunk> powerUp, std::vector<uint32_t> faultsOf, Clock clock);
  static Layout layoutOf(const VxiSystem& system);
  ViStatus rejoin(std::string* why);
  ViStatus lockAndRead(std::string* why);
  // Whether this process's copy is still the file's, as far as can be told
  // without the lock (and, once every kLookEveryMs, one fstat).
  bool copyIsCurrent();
  void viewFile();
  void markChanged();
  // Exactly n bytes at `at` (from the image when there is one), or false with *why.
  bool readAt(size_t at, void* data, size_t n, std::string* why);
  bool readFile(size_t at, void* data, size_t n, std::string* why);
  void writeAt(size_t at, const void* data, size_t n);
  bool holdPresence();
  void presenceOfOwn();

  std::string path_;
  int fd_;
  Layout layout_;
  uint64_t key_;
  std::vector<SegmentChunk> powerUp_;   // a new segment's bytes beyond zeros, should this one go
  std::vector<uint32_t> faultsOf_;      // index of each device's first fault count
  pid_t stuckHolder_ = 0;               // the holder the last lock() gave up on
  pid_t presenceOf_ = 0;                // the process the presence byte was taken for
  // A small segment is read whole, in one call, at each locked access; reads
  // come from it until unlock(). Kept after, as this process's copy.
  std::vector<unsigned char> image_;
  bool imageValid_ = false;
  Clock clock_;
  GuardedFileView view_;         // the file's first page, for its count of changes
  bool held_ = false;            // this access holds the system's lock
  bool changed_ = false;         // this access has raised the count
  bool copyCurrent_ = false;     // image_ is the file's as of copyChanges_, checked
  uint64_t copyChanges_ = 0;
  uint64_t nextLookMs_ = 0;      // when a read looks at the file again
  // Bumped whenever image_ is read again or written; a device's state whose
  // mark is the image's was checked in this image.
  uint64_t imageGeneration_ = 1;
  std::vector<uint64_t> checkedIn_;
  // The last lock table found sound: the same bytes again need no second look.
  ResourceLocks soundLocks_{};
  bool soundLocksKnown_ = false;
};

// This process's id without a system call: taken once and again in the child
// of a fork.
pid_t thisProcess();

// A process as a line names it: "process 4242 (orvexctl, stopped)".
std::string processText(pid_t pid);

// The folder of the segments: $XDG_RUNTIME_DIR/orvex-sim, or /tmp/orvex-sim-<user>
// when that is unset. Created 0700; false with *error when it exists but is
// not a folder of this user that only this user may enter.
bool sharedSystemFolder(std::string* folder, std::string* error);

}  // namespace visasim

#endif
