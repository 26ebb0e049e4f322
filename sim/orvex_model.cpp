// ORVEX-2 behaviour behind its register map. A command checks all its operands
// first; a refused command sets the status bits and changes nothing else.
#include "orvex_model.h"

namespace visasim {

using namespace orvex;

namespace {
using Channel = Orvex2State::Channel;
// With 24 channels this is 0x00FFFFFF, bit 0 standing for channel 1.
constexpr uint32_t ALL_CHANNELS = (uint32_t{1} << CHANNELS) - 1;

// The check helpers return status bits rather than a bool, so that execute() can OR several
// results into one word. Channels count from 1, so the 0 that a reset leaves in the register is
// refused.
uint16_t checkChannel(uint16_t channel) {
  return channel >= 1 && channel <= CHANNELS ? CMDST_OK : CMDST_BAD_CHANNEL;
}
uint16_t checkTime(uint32_t ticks) {
  return ticks >= MIN_TICKS && ticks <= MAX_TICKS ? CMDST_OK : CMDST_BAD_TIME;
}
// An empty mask passes: the group command is accepted and switches nothing.
uint16_t checkMask(uint32_t mask) {
  return (mask & ~ALL_CHANNELS) == 0 ? CMDST_OK : CMDST_BAD_MASK;
}
uint16_t checkLevel(uint16_t level) {
  return level <= 1 ? CMDST_OK : CMDST_BAD_LEVEL;
}
}  // namespace

// Bits beyond the last channel are dropped here, so faulty_ == 0 means that no existing channel is
// broken.
Orvex2Model::Orvex2Model(uint32_t faultyChannels) : faulty_(faultyChannels & ALL_CHANNELS) {}

// No timer ever switches an output off; expiry shows only when the time is compared here. The end
// is exclusive: 500 ticks started at 1000 ms read as on at 1499 and off at 1500.
uint32_t Orvex2Model::outputs(uint64_t nowMs) const {
  uint32_t on = 0;
  for (int i = 0; i < CHANNELS; ++i) {
    const Channel& c = s_->channels[i];
    if (c.manualOn || nowMs < c.timedUntil) on |= uint32_t{1} << i;
  }
  // A broken output stage drives nothing, whatever it was told.
  return on & ~faulty_;
}

bool Orvex2Model::read16(uint16_t offset, uint64_t nowMs, uint16_t* value) const {
  if (offset % 2 != 0 || offset > REG_LAST_DECODED) return false;
  switch (offset) {
    case REG_ID:
      *value = ID_REGISTER;
      break;
    case REG_DEVICE_TYPE:
      *value = MODEL_CODE;
      break;
    case REG_STATUS:
      // Passed reflects the output stages, which the power-on test also checks.
      *value = STATUS_READY | (faulty_ == 0 ? STATUS_PASSED : 0);
      break;
    case REG_OFFSET:
      *value = s_->offsetRegister;
      break;
    case REG_FIRMWARE:
      *value = FIRMWARE_REVISION;
      break;
    case REG_COMMAND:
      *value = 0;
      break;  // write-only
    case REG_CMD_STATUS:
      *value = s_->cmdStatus;
      break;
    case REG_CHANNEL:
      *value = s_->channel;
      break;
    case REG_TIME_HIGH:
      *value = s_->timeHigh;
      break;
    case REG_TIME_LOW:
      *value = s_->timeLow;
      break;
    case REG_MASK_LOW:
      *value = s_->maskLow;
      break;
    case REG_MASK_HIGH:
      *value = s_->maskHigh;
      break;
    case REG_LEVEL:
      *value = s_->level;
      break;
    case REG_OUTPUT_LOW:
      *value = static_cast<uint16_t>(outputs(nowMs));
      break;
    case REG_OUTPUT_HIGH:
      *value = static_cast<uint16_t>(outputs(nowMs) >> 16);
      break;
    case REG_FAULT_LOW:
      *value = static_cast<uint16_t>(faulty_);
      break;
    case REG_FAULT_HIGH:
      *value = static_cast<uint16_t>(faulty_ >> 16);
      break;
    // The result stored by the last self-test, zero until one has run, whereas the fault registers
    // above show faulty_ directly.
    case REG_TEST_LOW:
      *value = static_cast<uint16_t>(s_->testFailed);
      break;
    case REG_TEST_HIGH:
      *value = static_cast<uint16_t>(s_->testFailed >> 16);
      break;
    case REG_TEST_DONE:
      *value = s_->testDone ? 1 : 0;
      break;
    default:
      // An even offset within range but without a case is refused too, and *value is left
      // untouched.
      return false;
  }
  return true;
}

// True means only that the offset was decoded. Operand registers take any value, and a refused
// command still returns true; the refusal shows in REG_CMD_STATUS.
bool Orvex2Model::write16(uint16_t offset, uint16_t value, uint64_t nowMs) {
  if (offset % 2 != 0 || offset > REG_LAST_DECODED) return false;
  switch (offset) {
    case REG_CONTROL:
      if (value & CONTROL_RESET) reset();
      break;
    case REG_OFFSET:
      s_->offsetRegister = value;
      break;
    // The command runs during this write with whatever the operand registers hold, so they must be
    // written first.
    case REG_COMMAND:
      execute(value, nowMs);
      break;
    case REG_CHANNEL:
      s_->channel = value;
      break;
    case REG_TIME_HIGH:
      s_->timeHigh = value;
      break;
    case REG_TIME_LOW:
      s_->timeLow = value;
      break;
    case REG_MASK_LOW:
      s_->maskLow = value;
      break;
    case REG_MASK_HIGH:
      s_->maskHigh = value;
      break;
    case REG_LEVEL:
      s_->level = value;
      break;
    default:
      break;  // read-only registers ignore writes
  }
  return true;
}

// manualOn has to be cleared, since outputs() keeps a channel on while either condition holds. A
// repeated start replaces the remaining time instead of adding to it.
void Orvex2Model::switchTimed(int index, uint32_t ticks, uint64_t nowMs) {
  s_->channels[index].manualOn = false;
  s_->channels[index].timedUntil = nowMs + ticks;
}

// Zeroing timedUntil lets level 0 also end a timed pulse that is still running.
void Orvex2Model::switchManual(int index, bool on) {
  s_->channels[index].manualOn = on;
  s_->channels[index].timedUntil = 0;
}

// offsetRegister and the command count survive a reset. Stored times do not, so CMD_START is
// refused for a channel until its time is set again.
void Orvex2Model::reset() {
  for (Channel& c : s_->channels) c = Channel{};
  s_->channel = s_->timeHigh = s_->timeLow = s_->maskLow = s_->maskHigh = s_->level = 0;
  s_->cmdStatus = CMDST_OK;
  s_->testFailed = 0;
  s_->testDone = false;
}

void Orvex2Model::execute(uint16_t code, uint64_t nowMs) {
  // Refused and unknown commands count as well.
  ++s_->commands;
  // Two 16-bit registers form each operand: timeHigh 0x0001 and timeLow 0x86A0 give 100000 ticks.
  const uint32_t ticks = timeOperand();
  const uint32_t mask = maskOperand();
  uint16_t refused = CMDST_OK;
  switch (code) {
    case CMD_TIMED:
    case CMD_SET_TIME:
      refused = checkChannel(s_->channel) | checkTime(ticks);
      break;
    case CMD_GROUP_TIMED:
      refused = checkMask(mask) | checkTime(ticks);
      break;
    case CMD_START:
      refused = checkMask(mask);
      // One selected channel without a stored time refuses the whole group, before any output has
      // been switched.
      for (int i = 0; i < CHANNELS && refused == CMDST_OK; ++i)
        if ((mask & (uint32_t{1} << i)) && s_->channels[i].storedTicks == 0) refused |= CMDST_NO_TIME;
      break;
    case CMD_MANUAL:
      refused = checkChannel(s_->channel) | checkLevel(s_->level);
      break;
    case CMD_MANUAL_GROUP:
      refused = checkMask(mask) | checkLevel(s_->level);
      break;
    case CMD_RESET:
    case CMD_SELF_TEST:
      break;
    default:
      refused = CMDST_BAD_COMMAND;
      break;
  }
  // Every command overwrites the status, so an accepted one clears an earlier refusal.
  s_->cmdStatus = refused;
  if (refused != CMDST_OK) return;

  // From here the operands are known to be in range, which the channel - 1 indexing below relies
  // on.
  switch (code) {
    case CMD_TIMED:
      switchTimed(s_->channel - 1, ticks, nowMs);
      break;
    // Only the stored time changes; an output already running keeps its end time.
    case CMD_SET_TIME:
      s_->channels[s_->channel - 1].storedTicks = ticks;
      break;
    case CMD_GROUP_TIMED:
      for (int i = 0; i < CHANNELS; ++i)
        if (mask & (uint32_t{1} << i)) switchTimed(i, ticks, nowMs);
      break;
    case CMD_START:
      for (int i = 0; i < CHANNELS; ++i)
        if (mask & (uint32_t{1} << i)) switchTimed(i, s_->channels[i].storedTicks, nowMs);
      break;
    case CMD_MANUAL:
      switchManual(s_->channel - 1, s_->level == 1);
      break;
    case CMD_MANUAL_GROUP:
      for (int i = 0; i < CHANNELS; ++i)
        if (mask & (uint32_t{1} << i)) switchManual(i, s_->level == 1);
      break;
    case CMD_RESET:
      reset();
      break;
    // Unlike a reset, the test keeps the stored times and operand registers, so CMD_START can
    // follow it directly.
    case CMD_SELF_TEST:
      // The test drives every output stage in turn and leaves all outputs off.
      for (Channel& c : s_->channels) c.manualOn = false, c.timedUntil = 0;
      s_->testFailed = faulty_;
      s_->testDone = true;
      break;
    default:
      break;
  }
}

}  // namespace visasim
