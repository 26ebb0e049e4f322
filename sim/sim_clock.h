// The simulator's time in milliseconds: the monotonic clock, or a manual clock
// that only moves when a test advances it.
#ifndef ORVEX_SIM_SIM_CLOCK_H
#define ORVEX_SIM_SIM_CLOCK_H

#include <cstdint>

namespace visasim {

// This process's clock: the monotonic clock (kept from running back after a
// spell on the manual clock), or the manual clock.
uint64_t clockNowMs();
void clockSetManual(bool manual);
bool clockIsManual();
// Back to CLOCK_MONOTONIC itself when on the monotonic clock, forgetting the
// offset a spell on the manual clock left (a shared system counts in it).
void clockFollowMonotonic();
void clockAdvanceMs(uint64_t ms);

// CLOCK_MONOTONIC itself, the same in every process: the time of a system
// that several processes share.
uint64_t monotonicClockMs();

}  // namespace visasim

#endif
