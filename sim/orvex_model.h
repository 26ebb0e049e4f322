// The ORVEX-2 device model: its registers and 24 channel outputs. There are no
// threads; every access takes the time now (in milliseconds) and the outputs are
// worked out from it. What the module remembers is one plain struct, so it can
// live in memory that several processes share.
#ifndef ORVEX_SIM_ORVEX_MODEL_H
#define ORVEX_SIM_ORVEX_MODEL_H

#include <cstdint>
#include <type_traits>

#include "driver/protocol.h"

namespace visasim {

// Everything the module remembers between accesses. Plain data only: no
// pointers, trivially copyable, the same layout in every process.
struct Orvex2State {
  struct Channel {
    uint8_t manualOn;
    uint64_t timedUntil;  // output on while now < timedUntil
    uint32_t storedTicks;
  };
  Channel channels[orvex::CHANNELS];
  uint16_t cmdStatus;
  uint16_t channel, timeHigh, timeLow, maskLow, maskHigh, level;
  uint16_t offsetRegister;
  uint32_t testFailed;
  uint8_t testDone;
  uint64_t commands;
};

class Orvex2Model {
 public:
  // faultyChannels: bit n-1 set for a channel whose output stage is broken.
  explicit Orvex2Model(uint32_t faultyChannels = 0);
  // A copy would keep pointing at the other model's own state.
  Orvex2Model(const Orvex2Model&) = delete;
  Orvex2Model& operator=(const Orvex2Model&) = delete;

  // False when the module does not decode the offset (the bus errors). A read
  // changes nothing the module remembers.
  bool read16(uint16_t offset, uint64_t nowMs, uint16_t* value) const;
  bool write16(uint16_t offset, uint16_t value, uint64_t nowMs);

  uint32_t outputs(uint64_t nowMs) const;
  uint64_t commandsExecuted() const { return s_->commands; }

  // What the module remembers; a shared system copies it in before an access
  // and out after.
  Orvex2State& state() { return *s_; }
  const Orvex2State& state() const { return *s_; }

 private:

  void execute(uint16_t code, uint64_t nowMs);
  void reset();
  uint32_t timeOperand() const { return (uint32_t{s_->timeHigh} << 16) | s_->timeLow; }
  uint32_t maskOperand() const { return (uint32_t{s_->maskHigh} << 16) | s_->maskLow; }
  void switchTimed(int index, uint32_t ticks, uint64_t nowMs);
  void switchManual(int index, bool on);

  uint32_t faulty_;  // from the description, never part of the state
  Orvex2State own_{};
  Orvex2State* s_ = &own_;
};

// Power-up state: all zero, which is also CMDST_OK.
static_assert(orvex::CMDST_OK == 0);
static_assert(std::is_trivially_copyable_v<Orvex2State>);

}  // namespace visasim

#endif
