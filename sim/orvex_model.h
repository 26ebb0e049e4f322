// The ORVEX-2 device model: its registers and 24 channel outputs. There are no
// threads; every access takes the time now (in milliseconds) and the outputs are
// worked out from it.
#ifndef ORVEX_SIM_ORVEX_MODEL_H
#define ORVEX_SIM_ORVEX_MODEL_H

#include <array>
#include <cstdint>

#include "driver/protocol.h"

namespace visasim {

class Orvex2Model {
 public:
  // faultyChannels: bit n-1 set for a channel whose output stage is broken.
  explicit Orvex2Model(uint32_t faultyChannels = 0);

  // False when the module does not decode the offset (the bus errors).
  bool read16(uint16_t offset, uint64_t nowMs, uint16_t* value);
  bool write16(uint16_t offset, uint16_t value, uint64_t nowMs);

  uint32_t outputs(uint64_t nowMs) const;
  uint64_t commandsExecuted() const { return commands_; }

 private:
  struct Channel {
    bool manualOn = false;
    uint64_t timedUntil = 0;  // output on while now < timedUntil
    uint32_t storedTicks = 0;
  };

  void execute(uint16_t code, uint64_t nowMs);
  void reset();
  uint32_t timeOperand() const { return (uint32_t{timeHigh_} << 16) | timeLow_; }
  uint32_t maskOperand() const { return (uint32_t{maskHigh_} << 16) | maskLow_; }
  void switchTimed(int index, uint32_t ticks, uint64_t nowMs);
  void switchManual(int index, bool on);

  uint32_t faulty_;
  std::array<Channel, orvex::CHANNELS> channels_{};
  uint16_t cmdStatus_ = orvex::CMDST_OK;
  uint16_t channel_ = 0, timeHigh_ = 0, timeLow_ = 0, maskLow_ = 0, maskHigh_ = 0, level_ = 0;
  uint16_t offsetRegister_ = 0;
  uint32_t testFailed_ = 0;
  bool testDone_ = false;
  uint64_t commands_ = 0;
};

}  // namespace visasim

#endif
