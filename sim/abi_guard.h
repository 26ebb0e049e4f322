// No C++ exception crosses the VISA C interface: every exported entry point
// runs its work through guarded(), which turns any exception into
// VI_ERROR_SYSTEM_ERROR (or a zero result) and one line on stderr naming the
// entry point. The trace of a call is shielded on its own, so a trace that
// fails never changes what the call answered.
#ifndef ORVEX_SIM_ABI_GUARD_H
#define ORVEX_SIM_ABI_GUARD_H

#include <exception>
#include <type_traits>

#include "visa/visa.h"

namespace visasim {

// One line on stderr; allocates nothing, so it works when memory ran out.
void reportEscapedException(const char* entry, const char* what) noexcept;

// Makes the next guarded() call throw std::bad_alloc before its work, so tests
// can reach the handler of every entry point.
void throwInNextGuardedCall() noexcept;
void throwIfArmed();

template <class Work>
auto shielded(const char* entry, Work&& work) noexcept -> decltype(work()) {
  using Result = decltype(work());
  try {
    return work();
  } catch (const std::exception& e) {
    reportEscapedException(entry, e.what());
  } catch (...) {
    reportEscapedException(entry, "an unknown exception");
  }
  if constexpr (std::is_same_v<Result, ViStatus>)
    return VI_ERROR_SYSTEM_ERROR;
  else if constexpr (!std::is_void_v<Result>)
    return Result{};
}

template <class Work>
auto guarded(const char* entry, Work&& work) noexcept -> decltype(work()) {
  return shielded(entry, [&] {
    throwIfArmed();
    return work();
  });
}

}  // namespace visasim

#endif
