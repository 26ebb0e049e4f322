// The simulator's time in milliseconds: the monotonic clock, or a manual clock
// that only moves when a test advances it.
#ifndef ORVEX_SIM_SIM_CLOCK_H
#define ORVEX_SIM_SIM_CLOCK_H

#include <cstdint>

namespace visasim {

uint64_t clockNowMs();
void clockSetManual(bool manual);
void clockAdvanceMs(uint64_t ms);

}  // namespace visasim

#endif
