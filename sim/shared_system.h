// The device state of a simulated system, shared by every process that loads
// the same description, as one mainframe is shared by the programs that drive
// it: a file in the user's runtime folder, mapped into each process, guarded by
// a robust process-shared mutex.
#ifndef ORVEX_SIM_SHARED_SYSTEM_H
#define ORVEX_SIM_SHARED_SYSTEM_H

#include <cstdint>
#include <memory>
#include <string>

#include "vxi_system.h"

namespace visasim {

struct SegmentHeader;

class SharedSystem {
 public:
  // Finds the segment of the system built from `description` (the bytes of its
  // file; empty for the built-in system) or creates it from the devices' own
  // power-up state, and points every device's state and fault counters at it.
  // Null with *error (one line) when the segment cannot be used.
  static std::unique_ptr<SharedSystem> attach(VxiSystem& system, const std::string& description,
                                              std::string* error);
  // Unmaps; the state stays in the file for the next process.
  ~SharedSystem();
  SharedSystem(const SharedSystem&) = delete;
  SharedSystem& operator=(const SharedSystem&) = delete;

  // Copies the shared state into the devices' own and points them back at it,
  // so the process goes on alone from where the shared system was.
  void detach(VxiSystem& system);

  // False when the mutex cannot be had. A holder that died leaves it to the
  // next process, which takes the state as it was left.
  bool lock();
  void unlock();

  const std::string& path() const { return path_; }

 private:
  SharedSystem(std::string path, void* map, size_t size);
  void bind(VxiSystem& system);

  std::string path_;
  void* map_;
  size_t size_;
};

// The folder of the segments: $XDG_RUNTIME_DIR/orvex-sim, or /tmp/orvex-sim-<user>
// when that is unset. Created 0700; false with *error when it exists but is
// not a folder of this user that only this user may enter.
bool sharedSystemFolder(std::string* folder, std::string* error);

// Holds the segment's mutex for a scope; ok() is false when it could not be had.
class SharedSystemLock {
 public:
  explicit SharedSystemLock(SharedSystem* shared) : shared_(shared) {
    ok_ = shared_ == nullptr || shared_->lock();
  }
  ~SharedSystemLock() {
    if (shared_ != nullptr && ok_) shared_->unlock();
  }
  SharedSystemLock(const SharedSystemLock&) = delete;
  SharedSystemLock& operator=(const SharedSystemLock&) = delete;
  bool ok() const { return ok_; }

 private:
  SharedSystem* shared_;
  bool ok_;
};

}  // namespace visasim

#endif
