#include "sim_clock.h"

#include <chrono>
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

uint64_t monotonicMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t nowLocked(ClockState& s) {
  uint64_t now = s.manual ? s.manualNow : monotonicMs() + s.offset;
  if (now < s.lastNow) now = s.lastNow;
  s.lastNow = now;
  return now;
}

}  // namespace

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
    uint64_t real = monotonicMs();
    s.offset = now > real ? now - real : 0;
  }
}

void clockAdvanceMs(uint64_t ms) {
  ClockState& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.manual) s.manualNow += ms;
}

}  // namespace visasim
