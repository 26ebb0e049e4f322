// ORVEX-2 register map: the contract between the module and its driver. The
// simulator's device model implements the same map from this header.
//
// The ORVEX-2 is a register-based VXI device that decodes A16 only: its 64-byte
// configuration block holds the VXI registers (offsets 0..6) and the device
// registers below (offsets 0x08..0x26). Every register is 16 bits wide and is
// accessed with 16-bit cycles; an offset the module does not decode (0x28..0x3E,
// odd offsets, other widths) answers with a bus error.
//
// A command is given by loading its operands (channel, time, mask, level) and
// then writing its code to REG_COMMAND. The module executes it at once and sets
// REG_CMD_STATUS: 0 when accepted, or the error bits below when it refused the
// command (nothing of a refused command takes effect). Channel outputs are read
// from REG_OUTPUT_* and faults from REG_FAULT_*; the driver combines them.
#ifndef ORVEX_DRIVER_PROTOCOL_H
#define ORVEX_DRIVER_PROTOCOL_H

#include <stdint.h>

namespace orvex {

// --- VXI configuration registers -----------------------------------------
constexpr uint16_t REG_ID = 0x00;           // R: class 3, A16 only, manufacturer ID
constexpr uint16_t REG_DEVICE_TYPE = 0x02;  // R: model code in bits 11..0
constexpr uint16_t REG_STATUS = 0x04;       // R: VXI status (below)
constexpr uint16_t REG_CONTROL = 0x04;      // W: VXI control (below)
constexpr uint16_t REG_OFFSET = 0x06;       // R/W: not used by A16-only devices

// --- device-dependent registers --------------------------------------------
constexpr uint16_t REG_FIRMWARE = 0x08;    // R: firmware revision, BCD major.minor (0x0102 = 1.02)
constexpr uint16_t REG_COMMAND = 0x0A;     // W: command code (CMD_*); writing executes it
constexpr uint16_t REG_CMD_STATUS = 0x0C;  // R: outcome of the last command (CMDST_*)
constexpr uint16_t REG_CHANNEL = 0x0E;     // R/W: channel operand, 1..24
constexpr uint16_t REG_TIME_HIGH = 0x10;   // R/W: time operand, ticks, bits 31..16
constexpr uint16_t REG_TIME_LOW = 0x12;    // R/W: time operand, ticks, bits 15..0
constexpr uint16_t REG_MASK_LOW = 0x14;   // R/W: channel mask operand, channels 1..16 in bits 0..15
constexpr uint16_t REG_MASK_HIGH = 0x16;  // R/W: channel mask operand, channels 17..24 in bits 0..7
constexpr uint16_t REG_LEVEL = 0x18;      // R/W: manual level operand, 0 off, 1 on
constexpr uint16_t REG_OUTPUT_LOW = 0x1A;   // R: outputs now on, channels 1..16
constexpr uint16_t REG_OUTPUT_HIGH = 0x1C;  // R: outputs now on, channels 17..24
constexpr uint16_t REG_FAULT_LOW = 0x1E;    // R: channels whose output stage is faulty, 1..16
constexpr uint16_t REG_FAULT_HIGH = 0x20;   // R: the same, channels 17..24
constexpr uint16_t REG_TEST_LOW = 0x22;     // R: channels that failed the last self-test, 1..16
constexpr uint16_t REG_TEST_HIGH = 0x24;    // R: the same, channels 17..24
constexpr uint16_t REG_TEST_DONE = 0x26;    // R: 1 once a self-test has run since power-up or reset
constexpr uint16_t REG_LAST_DECODED = 0x26;  // highest offset the module answers

// --- identity ----------------------------------------------------------------
constexpr uint16_t MANUFACTURER_ID = 0xE5A;  // the module maker's VXI manufacturer ID
constexpr uint16_t MODEL_CODE = 0x107;       // ORVEX-2
constexpr uint16_t ID_REGISTER = 0xF000 | MANUFACTURER_ID;  // class 3 (register-based), A16 only
constexpr uint16_t FIRMWARE_REVISION = 0x0102;

// --- VXI status / control bits ----------------------------------------------
constexpr uint16_t STATUS_PASSED = 0x0004;  // self-test passed (VXI "Passed")
constexpr uint16_t STATUS_READY = 0x0008;   // device ready (VXI "Ready")
constexpr uint16_t CONTROL_RESET = 0x0001;  // writing 1 resets the module (as CMD_RESET)

// --- commands ----------------------------------------------------------------
constexpr uint16_t CMD_TIMED = 0x01;        // REG_CHANNEL on for REG_TIME ticks, then off
constexpr uint16_t CMD_GROUP_TIMED = 0x02;  // every REG_MASK channel on together for REG_TIME ticks
constexpr uint16_t CMD_SET_TIME = 0x03;     // store REG_TIME as REG_CHANNEL's programmed time
constexpr uint16_t CMD_START =
    0x04;  // every REG_MASK channel on together, each for its stored time
constexpr uint16_t CMD_MANUAL = 0x05;        // REG_CHANNEL set to REG_LEVEL until its next command
constexpr uint16_t CMD_MANUAL_GROUP = 0x06;  // every REG_MASK channel set to REG_LEVEL
constexpr uint16_t CMD_RESET = 0x07;  // all outputs off, stored times cleared, test result cleared
constexpr uint16_t CMD_SELF_TEST = 0x08;  // test every channel; result in REG_TEST_*, STATUS_PASSED

// --- REG_CMD_STATUS bits -----------------------------------------------------
constexpr uint16_t CMDST_OK = 0x0000;
constexpr uint16_t CMDST_BAD_COMMAND = 0x0001;  // unknown command code
constexpr uint16_t CMDST_BAD_CHANNEL = 0x0002;  // REG_CHANNEL outside 1..24
constexpr uint16_t CMDST_BAD_TIME = 0x0004;     // time 0 or beyond MAX_TICKS
constexpr uint16_t CMDST_BAD_MASK = 0x0008;     // mask bits beyond channel 24
constexpr uint16_t CMDST_BAD_LEVEL = 0x0010;    // level other than 0 or 1
constexpr uint16_t CMDST_NO_TIME = 0x0020;      // start of a channel that has no stored time

// --- channels and time ---------------------------------------------------------
constexpr int CHANNELS = 24;
constexpr double SECONDS_PER_TICK = 0.001;  // the counter counts milliseconds
constexpr uint32_t MIN_TICKS = 1;           // 0.001 s
constexpr uint32_t MAX_TICKS = 0x00FFFFFF;  // 24-bit counter: 16777.215 s

// Channel n (1..24) in a mask split over a LOW/HIGH register pair.
constexpr uint32_t channelBit(int channel) {
  return uint32_t{1} << (channel - 1);
}

}  // namespace orvex

#endif
