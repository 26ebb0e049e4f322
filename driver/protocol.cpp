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

ViStatus ModuleRegisters::readBlock(uint16_t first, uint16_t* values, size_t count) {
  ViUInt16 block[8] = {};
  if (count <= sizeof block / sizeof block[0]) {
    const ViStatus s = viMoveIn16(instr_, VI_A16_SPACE, first, count, block);
    if (s >= VI_SUCCESS) {
      for (size_t i = 0; i < count; ++i) values[i] = block[i];
      return s;
    }
    // A library without block reads reads them one by one; after any other
    // failure they are read one by one too, to name the register at fault.
    if (s != VI_ERROR_NSUP_OPER) {
      for (size_t i = 0; i < count; ++i)
        if (const ViStatus one = read(static_cast<uint16_t>(first + 2 * i), &values[i]);
            one < VI_SUCCESS)
          return one;
      // Failed as a block only: the block's status, at its first register.
      fault_ = RegisterFault{first, false};
      return s;
    }
  }
  ViStatus answer = VI_SUCCESS;
  for (size_t i = 0; i < count; ++i) {
    const ViStatus s = read(static_cast<uint16_t>(first + 2 * i), &values[i]);
    if (s < VI_SUCCESS) return s;
    if (answer == VI_SUCCESS) answer = s;
  }
  return answer;
}

ViStatus ModuleRegisters::readChannels(uint16_t lowOffset, uint16_t highOffset,
                                       uint32_t* channels) {
  uint16_t low = 0;
  uint16_t high = 0;
  ViStatus s = read(lowOffset, &low);
  if (s < VI_SUCCESS) return s;
  s = read(highOffset, &high);
  if (s < VI_SUCCESS) return s;
  *channels = channelsOf(low, high);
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
