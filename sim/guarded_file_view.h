// A read-only shared mapping of the first bytes of a file that other processes
// may cut short at any moment. A word read where the file no longer reaches is
// answered "gone" instead of the SIGBUS that would end the process: a handler
// of SIGBUS, installed once per process, jumps back from a fault inside one of
// these views to the read that made it, and hands every other SIGBUS to the
// handler that was there before it (or the default action).
#ifndef ORVEX_SIM_GUARDED_FILE_VIEW_H
#define ORVEX_SIM_GUARDED_FILE_VIEW_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace visasim {

class GuardedFileView {
 public:
  GuardedFileView() = default;
  ~GuardedFileView() { unmap(); }
  GuardedFileView(const GuardedFileView&) = delete;
  GuardedFileView& operator=(const GuardedFileView&) = delete;

  // Maps the first page of `fd`. False with *why (one line) when it cannot be
  // mapped or guarded; the view is then empty and every load fails.
  bool map(int fd, std::string* why);
  void unmap();
  bool mapped() const { return base_ != nullptr; }

  // The aligned word at `at` as the file has it now, without a system call;
  // false when the view is empty or the file has been cut short of it.
  bool load(size_t at, uint64_t* value) const;

  // Whether this process's handler of SIGBUS is still the guard: one installed
  // since, in its place, would be given the faults of the views (one system call).
  static bool guardInPlace();

 private:
  const unsigned char* base_ = nullptr;
  size_t size_ = 0;
  int slot_ = -1;
};

}  // namespace visasim

#endif
