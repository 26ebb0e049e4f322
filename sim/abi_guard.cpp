/*
 * Prints a one-line error report with unprintable bytes escaped, and keeps a one-shot flag that
 * makes the next throwIfArmed() throw.
 */
#include "abi_guard.h"

#include <atomic>
#include <cstdio>
#include <new>

namespace visasim {

namespace {
std::atomic<bool> armed{false};
}

void reportEscapedException(const char* entry, const char* what) noexcept {
  std::fprintf(stderr, "visasim: %s: internal error (", entry);
  for (const char* c = what != nullptr ? what : "no description"; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte >= 0x20 && byte < 0x7F)
      std::fputc(byte, stderr);
    else
      std::fprintf(stderr, "\\x%02X", byte);
  }
  std::fprintf(stderr, "); answered VI_ERROR_SYSTEM_ERROR\n");
}

void throwInNextGuardedCall() noexcept {
  armed.store(true);
}

void throwIfArmed() {
  // exchange() reads and clears the flag in one step, so one arming gives one throw even with
  // several threads.
  if (armed.exchange(false)) throw std::bad_alloc();
}

}  // namespace visasim
