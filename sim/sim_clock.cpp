/*
 * Keeps one mutex-guarded time for the process, taken from the monotonic clock plus an offset or
 * from a count moved by hand. The last reading is a floor under the next, and a switch of clock
 * carries it over.
 */
#include "sim_clock.h"

#include <time.h>

#include <mutex>

namespace visasim {

namespace {

struct ClockState {
  std::mutex lock;
  bool manual = false;
  uint64_t manualNow = 0;
  uint64_t offset = 0;  // added to the monotonic clock, so time never runs back
  uint64_t lastNow = 0;
};

ClockState& state() {
  static ClockState s;
  return s;
}

// The caller holds s.lock, since even a reading changes lastNow.
uint64_t nowLocked(ClockState& s) {
  uint64_t now = s.manual ? s.manualNow : monotonicClockMs() + s.offset;
  if (now < s.lastNow) now = s.lastNow;
  s.lastNow = now;
  return now;
}

}  // namespace

uint64_t monotonicClockMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

uint64_t clockNowMs() {
  ClockState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return nowLocked(s);
}

void clockSetManual(bool manual) {
  ClockState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (manual == s.manual) return;
  uint64_t now = nowLocked(s);
  s.manual = manual;
  if (manual) {
    s.manualNow = now;
  } else {
    uint64_t real = monotonicClockMs();
    // Manual time 5000 against a real 2000 leaves an offset of 3000; a real clock already ahead
    // needs none.
    s.offset = now > real ? now - real : 0;
  }
}

void clockFollowMonotonic() {
  ClockState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.manual) return;
  s.offset = 0;
  // A floor left in place would freeze readings until the real clock caught up.
  s.lastNow = 0;
}

bool clockIsManual() {
  ClockState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.manual;
}

void clockAdvanceMs(uint64_t ms) {
  ClockState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.manual) s.manualNow += ms;
}

}  // namespace visasim
