// Register I/O of the ORVEX-2: every access is a 16-bit A16 cycle relative to
// the instrument's own configuration block.
#include <cmath>

#include "driver/protocol_io.h"

namespace orvex {

ViStatus ModuleRegisters::read(uint16_t offset, uint16_t* value) {
  ViUInt16 v = 0;
  ViStatus s = viIn16(instr_, VI_A16_SPACE, offset, &v);
  if (s < VI_SUCCESS) {
    fault_ = RegisterFault{offset, false};
    return s;
  }
  *value = v;
  return s;
}

ViStatus ModuleRegisters::write(uint16_t offset, uint16_t value) {
  ViStatus s = viOut16(instr_, VI_A16_SPACE, offset, value);
  if (s < VI_SUCCESS) fault_ = RegisterFault{offset, true};
  return s;
}

ViStatus ModuleRegisters::readChannels(uint16_t lowOffset, uint16_t highOffset,
                                       uint32_t* channels) {
  uint16_t low = 0;
  uint16_t high = 0;
  ViStatus s = read(lowOffset, &low);
  if (s < VI_SUCCESS) return s;
  s = read(highOffset, &high);
  if (s < VI_SUCCESS) return s;
  // The high register carries channels 17..24 only; other bits mean nothing.
  *channels = (low | (uint32_t{high} << 16)) & ALL_CHANNELS_MASK;
  return VI_SUCCESS;
}

ViStatus ModuleRegisters::writeMask(uint32_t mask) {
  ViStatus s = write(REG_MASK_LOW, static_cast<uint16_t>(mask & 0xFFFF));
  if (s < VI_SUCCESS) return s;
  return write(REG_MASK_HIGH, static_cast<uint16_t>(mask >> 16));
}

ViStatus ModuleRegisters::writeTime(uint32_t ticks) {
  ViStatus s = write(REG_TIME_HIGH, static_cast<uint16_t>(ticks >> 16));
  if (s < VI_SUCCESS) return s;
  return write(REG_TIME_LOW, static_cast<uint16_t>(ticks & 0xFFFF));
}

ViStatus ModuleRegisters::execute(uint16_t command, uint16_t* cmdStatus) {
  ViStatus s = write(REG_COMMAND, command);
  if (s < VI_SUCCESS) return s;
  return read(REG_CMD_STATUS, cmdStatus);
}

bool ticksFromSeconds(double seconds, uint32_t* ticks) {
  if (!std::isfinite(seconds)) return false;
  // Rounded as a double first, so a huge time cannot overflow the conversion.
  double rounded = std::round(seconds / SECONDS_PER_TICK);
  if (rounded < MIN_TICKS || rounded > MAX_TICKS) return false;
  *ticks = static_cast<uint32_t>(rounded);
  return true;
}

bool maskFromFlags(const int16_t flags[], uint32_t* mask, int* badIndex) {
  uint32_t m = 0;
  for (int i = 0; i < CHANNELS; ++i) {
    if (flags[i] != 0 && flags[i] != 1) {
      *badIndex = i;
      return false;
    }
    if (flags[i] == 1) m |= channelBit(i + 1);
  }
  *mask = m;
  return true;
}

}  // namespace orvex
