// Register I/O of the ORVEX-2 through a VISA instrument session: the driver's
// only way to the module. Private to the driver library.
#ifndef ORVEX_DRIVER_PROTOCOL_IO_H
#define ORVEX_DRIVER_PROTOCOL_IO_H

#include <stddef.h>
#include <stdint.h>

#include "driver/protocol.h"
#include "visa/visa.h"

namespace orvex {

constexpr uint32_t ALL_CHANNELS_MASK = (uint32_t{1} << CHANNELS) - 1;

// Where the last failing register access went, so the error text can say it.
struct RegisterFault {
  uint16_t offset = 0;
  bool write = false;
};

// The module's registers as one instrument session reaches them (A16, 16-bit).
class ModuleRegisters {
 public:
  explicit ModuleRegisters(ViSession instr) : instr_(instr) {}

  ViStatus read(uint16_t offset, uint16_t* value);
  ViStatus write(uint16_t offset, uint16_t value);

  // `count` consecutive registers from `first` in one block read (viMoveIn16)
  // where the VISA library has it, else one by one. A failed block is read
  // again register by register, so the fault names the register that fails.
  ViStatus readBlock(uint16_t first, uint16_t* values, size_t count);
  // A channel set split over a LOW/HIGH pair: bit n-1 is channel n.
  ViStatus readChannels(uint16_t lowOffset, uint16_t highOffset, uint32_t* channels);
  ViStatus writeMask(uint32_t mask);
  ViStatus writeTime(uint32_t ticks);

  // Writes the command code, which executes it, and reads REG_CMD_STATUS back.
  ViStatus execute(uint16_t command, uint16_t* cmdStatus);

  const RegisterFault& fault() const { return fault_; }

 private:
  ViSession instr_;
  RegisterFault fault_;
};

// The channels of a LOW/HIGH register pair. The high register carries
// channels 17..24 only; its other bits mean nothing.
constexpr uint32_t channelsOf(uint16_t low, uint16_t high) {
  return (low | (uint32_t{high} << 16)) & ALL_CHANNELS_MASK;
}

// Seconds to counter ticks, rounded to the nearest tick. False when the time is
// NaN, infinite, or rounds to a count outside MIN_TICKS..MAX_TICKS.
bool ticksFromSeconds(double seconds, uint32_t* ticks);

// Channel flags (24 values, index 0 for channel 1) to a mask. False when a flag
// is neither 0 nor 1; *badIndex is then its index.
bool maskFromFlags(const int16_t flags[], uint32_t* mask, int* badIndex);

}  // namespace orvex

#endif
