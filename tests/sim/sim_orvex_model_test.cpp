/*
 * Tests the register model of the ORVEX-2 directly, with no VISA layer in between. Operands such
 * as channel, time, mask and level are written to registers first; writing the command register
 * then acts on them, and the command status register tells whether the command was taken. The
 * model has no clock of its own: the caller passes the current tick to each access, so a test can
 * jump to the exact tick at which an output must change. The Module helper wraps these sequences
 * and checks that each register access is decoded.
 */
#include <gtest/gtest.h>

#include <string>

#include "driver/protocol.h"
#include "orvex_model.h"

namespace {

using namespace orvex;
using visasim::Orvex2Model;

// Drives the model the way a driver would: operands first, then the command.
class Module {
 public:
  // The mask marks the channels with a broken output stage, channel n in bit n - 1; zero gives a
  // sound module.
  explicit Module(uint32_t faulty = 0) : m(faulty) {}

  uint16_t read(uint16_t reg, uint64_t now = 0) {
    // A recognisable value that stays in place if the model refuses the read. The check is an
    // EXPECT because the ASSERT macros cannot be used in a function that returns a value.
    uint16_t v = 0xDEAD;
    EXPECT_TRUE(m.read16(reg, now, &v)) << "register " << reg;
    return v;
  }
  void write(uint16_t reg, uint16_t v, uint64_t now = 0) {
    EXPECT_TRUE(m.write16(reg, v, now)) << "register " << reg;
  }
  void time(uint32_t ticks) {
    // A time is 32 bits wide and goes out in two halves. MAX_TICKS + 1 and larger values pass
    // through unchanged, so the refusal has to come from the command and not from this helper.
    write(REG_TIME_HIGH, static_cast<uint16_t>(ticks >> 16));
    write(REG_TIME_LOW, static_cast<uint16_t>(ticks));
  }
  void mask(uint32_t bits) {
    // Channels 1 to 16 land in the low register and 17 to 24 in the high one, so channel 17 is bit
    // 0 of REG_MASK_HIGH.
    write(REG_MASK_LOW, static_cast<uint16_t>(bits));
    write(REG_MASK_HIGH, static_cast<uint16_t>(bits >> 16));
  }
  uint16_t command(uint16_t code, uint64_t now) {
    // The command runs during this write, so its status can be read at the same tick. The operands
    // must already be in their registers by then.
    write(REG_COMMAND, code, now);
    return read(REG_CMD_STATUS, now);
  }
  uint16_t timed(int channel, uint32_t ticks, uint64_t now) {
    write(REG_CHANNEL, static_cast<uint16_t>(channel));
    time(ticks);
    return command(CMD_TIMED, now);
  }
  uint16_t manual(int channel, uint16_t level, uint64_t now) {
    write(REG_CHANNEL, static_cast<uint16_t>(channel));
    write(REG_LEVEL, level);
    return command(CMD_MANUAL, now);
  }
  uint16_t setTime(int channel, uint32_t ticks) {
    write(REG_CHANNEL, static_cast<uint16_t>(channel));
    time(ticks);
    return command(CMD_SET_TIME, 0);
  }
  uint32_t outputs(uint64_t now) {
    // The high half is widened to 32 bits before the shift, so that the result is unsigned and
    // uses the same numbering as channelBit: channel 24 comes back as bit 23.
    return read(REG_OUTPUT_LOW, now) | (uint32_t{read(REG_OUTPUT_HIGH, now)} << 16);
  }

  // Public so that a test can call the model directly where an access is meant to fail; read() and
  // write() would report that as a test failure.
  Orvex2Model m;
};

TEST(SimOrvexModel, IdentityAndStatusRegisters) {
  Module ok;
  // The lower twelve bits, 0xE5A, are the manufacturer number, as the next check confirms against
  // the constant.
  EXPECT_EQ(ok.read(REG_ID), 0xFE5A);
  EXPECT_EQ(ok.read(REG_ID) & 0xFFF, MANUFACTURER_ID);
  EXPECT_EQ(ok.read(REG_DEVICE_TYPE) & 0xFFF, MODEL_CODE);
  EXPECT_EQ(ok.read(REG_FIRMWARE), FIRMWARE_REVISION);
  EXPECT_EQ(ok.read(REG_STATUS), STATUS_READY | STATUS_PASSED);
  ok.write(REG_ID, 0x1234);  // read-only: ignored
  EXPECT_EQ(ok.read(REG_ID), ID_REGISTER);

  Module broken(channelBit(3));
  // A broken channel takes away the passed bit but leaves the module ready, so it still accepts
  // commands.
  EXPECT_EQ(broken.read(REG_STATUS), STATUS_READY);
}

TEST(SimOrvexModel, UndecodedOffsetsBusError) {
  Module mod;
  uint16_t v = 0;
  // Two odd offsets, which do not start a 16-bit register, and two even ones that are not decoded.
  // The explicit uint16_t values give the list a single element type, which the loop needs.
  for (uint16_t off : {uint16_t{1}, uint16_t{0x0B}, uint16_t{0x28}, uint16_t{0x3E}}) {
    EXPECT_FALSE(mod.m.read16(off, 0, &v)) << off;
    EXPECT_FALSE(mod.m.write16(off, 0, 0)) << off;
  }
  EXPECT_TRUE(mod.m.read16(REG_LAST_DECODED, 0, &v));
}

TEST(SimOrvexModel, TimedCommandLastsExactlyItsTicks) {
  Module mod;
  // Started at tick 1000 for 1500 ticks, the output is on from 1000 up to 2499 and off at 2500:
  // the end tick itself no longer counts.
  EXPECT_EQ(mod.timed(3, 1500, 1000), CMDST_OK);
  EXPECT_EQ(mod.outputs(1000), channelBit(3));
  EXPECT_EQ(mod.outputs(2499), channelBit(3));
  EXPECT_EQ(mod.outputs(2500), 0u);

  // The longest time the counter holds, with no overflow on the way.
  EXPECT_EQ(mod.timed(24, MAX_TICKS, 5000), CMDST_OK);
  EXPECT_EQ(mod.outputs(5000 + MAX_TICKS - 1), channelBit(24));
  EXPECT_EQ(mod.outputs(5000 + MAX_TICKS), 0u);
}

TEST(SimOrvexModel, GroupCommandStartsFlaggedChannelsTogether) {
  Module mod;
  // Channel 1 gives 0x0001 in the low register; channels 17 and 24 are bits 0 and 7 of the high
  // one, together 0x0081. Started at tick 100 for 200 ticks, all three are off at 300.
  mod.mask(channelBit(1) | channelBit(17) | channelBit(24));
  mod.time(200);
  EXPECT_EQ(mod.command(CMD_GROUP_TIMED, 100), CMDST_OK);
  EXPECT_EQ(mod.read(REG_OUTPUT_LOW, 150), 0x0001);
  EXPECT_EQ(mod.read(REG_OUTPUT_HIGH, 150), 0x0081);
  EXPECT_EQ(mod.outputs(300), 0u);
}

TEST(SimOrvexModel, StartRunsEachChannelForItsStoredTime) {
  Module mod;
  EXPECT_EQ(mod.setTime(2, 100), CMDST_OK);
  EXPECT_EQ(mod.setTime(5, 300), CMDST_OK);
  mod.mask(channelBit(2) | channelBit(5));
  // The start uses the time stored for each channel: from tick 1000, channel 2 ends at 1100 and
  // channel 5 at 1300.
  EXPECT_EQ(mod.command(CMD_START, 1000), CMDST_OK);
  EXPECT_EQ(mod.outputs(1099), channelBit(2) | channelBit(5));
  EXPECT_EQ(mod.outputs(1100), channelBit(5));
  EXPECT_EQ(mod.outputs(1300), 0u);
  // Stored times stay for the next start.
  EXPECT_EQ(mod.command(CMD_START, 2000), CMDST_OK);
  EXPECT_EQ(mod.outputs(2050), channelBit(2) | channelBit(5));

  // A flagged channel without a stored time refuses the whole start.
  mod.mask(channelBit(2) | channelBit(6));
  EXPECT_EQ(mod.command(CMD_START, 5000), CMDST_NO_TIME);
  // Channel 2 does have a stored time, yet it stays off too: the start is refused as a whole
  // before it switches anything.
  EXPECT_EQ(mod.outputs(5000), 0u);
}

TEST(SimOrvexModel, StartIsRefusedForAnyChannelWithoutAStoredTime) {
  // Shifting 1 by the number of channels and subtracting 1 sets one bit per channel: with 24
  // channels, bits 0 to 23, or 0x00FFFFFF.
  constexpr uint32_t ALL_CHANNELS = (uint32_t{1} << CHANNELS) - 1;
  for (int missing = 1; missing <= CHANNELS; ++missing) {
    SCOPED_TRACE("channel " + std::to_string(missing) + " has no stored time");
    Module mod;
    for (int ch = 1; ch <= CHANNELS; ++ch) {
      if (ch != missing) {
        ASSERT_EQ(mod.setTime(ch, 100), CMDST_OK);
      }
    }
    // The missing channel is tried alone, then among all the others, and then left out. The last
    // start must succeed, which shows that the two refusals kept the times stored for the other
    // channels.
    mod.mask(channelBit(missing));
    EXPECT_EQ(mod.command(CMD_START, 0), CMDST_NO_TIME);
    mod.mask(ALL_CHANNELS);
    EXPECT_EQ(mod.command(CMD_START, 0), CMDST_NO_TIME);
    EXPECT_EQ(mod.outputs(0), 0u);
    mod.mask(ALL_CHANNELS & ~channelBit(missing));
    EXPECT_EQ(mod.command(CMD_START, 0), CMDST_OK);
    EXPECT_EQ(mod.outputs(0), ALL_CHANNELS & ~channelBit(missing));
  }
}

TEST(SimOrvexModel, ManualLevelHoldsUntilTheNextCommandOnTheChannel) {
  Module mod;
  EXPECT_EQ(mod.manual(7, 1, 0), CMDST_OK);
  EXPECT_EQ(mod.outputs(1000000), channelBit(7));
  EXPECT_EQ(mod.timed(7, 10, 2000000), CMDST_OK);  // a timed command takes over
  // The output must go off here: the timed command replaced the manual level, so the level does
  // not come back when the time runs out.
  EXPECT_EQ(mod.outputs(2000010), 0u);

  mod.mask(channelBit(1) | channelBit(20));
  mod.write(REG_LEVEL, 1);
  EXPECT_EQ(mod.command(CMD_MANUAL_GROUP, 3000000), CMDST_OK);
  EXPECT_EQ(mod.outputs(3000005), channelBit(1) | channelBit(20));
  // Switches off one channel of the group and must leave the other one on.
  EXPECT_EQ(mod.manual(20, 0, 3000006), CMDST_OK);
  EXPECT_EQ(mod.outputs(3000007), channelBit(1));
}

TEST(SimOrvexModel, RefusedCommandsSetStatusBitsAndChangeNothing) {
  struct Case {
    const char* what;
    uint16_t command;
    uint16_t channel;
    uint32_t ticks;
    uint32_t mask;
    uint16_t level;
    uint16_t expected;
  };
  const uint32_t good = channelBit(2);
  // Each problem sets its own bit, so channel 99 with time 0 reports both. A command checks only
  // the operands it uses: the row with the group time too long also has channel 0, and
  // CMDST_BAD_CHANNEL is not set. The mask 0x01000000 is bit 24, the first one above channel 24.
  const Case cases[] = {
      {"channel 0", CMD_TIMED, 0, 10, 0, 0, CMDST_BAD_CHANNEL},
      {"channel 25", CMD_TIMED, 25, 10, 0, 0, CMDST_BAD_CHANNEL},
      {"time 0", CMD_TIMED, 2, 0, 0, 0, CMDST_BAD_TIME},
      {"time beyond the counter", CMD_TIMED, 2, MAX_TICKS + 1, 0, 0, CMDST_BAD_TIME},
      {"both", CMD_TIMED, 99, 0, 0, 0, CMDST_BAD_CHANNEL | CMDST_BAD_TIME},
      {"stored time 0", CMD_SET_TIME, 2, 0, 0, 0, CMDST_BAD_TIME},
      {"group mask beyond 24", CMD_GROUP_TIMED, 0, 10, good | 0x01000000u, 0, CMDST_BAD_MASK},
      {"group time too long", CMD_GROUP_TIMED, 0, 0x7FFFFFFF, good, 0, CMDST_BAD_TIME},
      {"manual level 2", CMD_MANUAL, 2, 0, 0, 2, CMDST_BAD_LEVEL},
      {"manual group level", CMD_MANUAL_GROUP, 0, 0, good, 7, CMDST_BAD_LEVEL},
      {"start mask", CMD_START, 0, 0, 0x80000000u, 0, CMDST_BAD_MASK},
      {"unknown code", 0x99, 2, 10, good, 1, CMDST_BAD_COMMAND},
      {"code 0", 0, 2, 10, good, 1, CMDST_BAD_COMMAND},
  };
  for (const Case& c : cases) {
    Module mod;
    // Channel 1 is on beforehand as a witness. After the refusal the outputs must be exactly this
    // channel, so a command that cleared outputs would be caught as well as one that switched some
    // on.
    EXPECT_EQ(mod.manual(1, 1, 0), CMDST_OK);
    mod.write(REG_CHANNEL, c.channel);
    mod.time(c.ticks);
    mod.mask(c.mask);
    mod.write(REG_LEVEL, c.level);
    EXPECT_EQ(mod.command(c.command, 0), c.expected) << c.what;
    EXPECT_EQ(mod.outputs(1), channelBit(1)) << c.what;
  }
  Module mod;  // a refused set-time stores nothing
  EXPECT_EQ(mod.setTime(2, MAX_TICKS + 1), CMDST_BAD_TIME);
  mod.mask(channelBit(2));
  // The mask is valid, so the missing time is the only thing left to complain about; a stored or
  // clipped time would have let the start through.
  EXPECT_EQ(mod.command(CMD_START, 0), CMDST_NO_TIME);
}

TEST(SimOrvexModel, ResetClearsOutputsTimesAndTestResult) {
  // The reset command and the reset bit of the control register must have the same effect.
  for (bool viaControl : {false, true}) {
    Module mod(channelBit(4));
    EXPECT_EQ(mod.setTime(2, 100), CMDST_OK);
    EXPECT_EQ(mod.command(CMD_SELF_TEST, 0), CMDST_OK);
    EXPECT_EQ(mod.read(REG_TEST_DONE), 1);
    // Must come after the self-test, which turns the outputs off; otherwise the reset would have
    // no output left to clear.
    EXPECT_EQ(mod.manual(9, 1, 0), CMDST_OK);
    if (viaControl) {
      mod.write(REG_CONTROL, CONTROL_RESET);
    } else {
      EXPECT_EQ(mod.command(CMD_RESET, 0), CMDST_OK);
    }
    EXPECT_EQ(mod.outputs(1), 0u);
    EXPECT_EQ(mod.read(REG_TEST_DONE), 0);
    EXPECT_EQ(mod.read(REG_TEST_LOW), 0);
    EXPECT_EQ(mod.read(REG_FAULT_LOW), channelBit(4));  // the hardware fault remains
    mod.mask(channelBit(2));
    EXPECT_EQ(mod.command(CMD_START, 0), CMDST_NO_TIME) << "stored time survived the reset";
  }
}

TEST(SimOrvexModel, SelfTestReportsTheFaultyChannels) {
  Module mod(channelBit(3) | channelBit(17));
  EXPECT_EQ(mod.read(REG_FAULT_LOW), 0x0004);
  EXPECT_EQ(mod.read(REG_FAULT_HIGH), 0x0001);
  // The fault registers show the broken channels from the start, while the test registers stay 0
  // until a self-test has run.
  EXPECT_EQ(mod.read(REG_TEST_DONE), 0);
  EXPECT_EQ(mod.read(REG_TEST_LOW), 0);

  // Switched on first, so that the check for all outputs off after the self-test has something to
  // prove.
  EXPECT_EQ(mod.manual(5, 1, 0), CMDST_OK);
  EXPECT_EQ(mod.command(CMD_SELF_TEST, 0), CMDST_OK);
  EXPECT_EQ(mod.read(REG_TEST_DONE), 1);
  EXPECT_EQ(mod.read(REG_TEST_LOW), 0x0004);
  EXPECT_EQ(mod.read(REG_TEST_HIGH), 0x0001);
  EXPECT_EQ(mod.outputs(1), 0u) << "the test leaves every output off";

  // A broken output stage never drives its output.
  EXPECT_EQ(mod.manual(3, 1, 2), CMDST_OK);
  EXPECT_EQ(mod.timed(17, 100, 2), CMDST_OK);
  EXPECT_EQ(mod.outputs(3), 0u);

  Module good;
  EXPECT_EQ(good.command(CMD_SELF_TEST, 0), CMDST_OK);
  // A sound module reports no failed channels, just like one not tested yet; only the done flag
  // tells the two apart.
  EXPECT_EQ(good.read(REG_TEST_DONE), 1);
  EXPECT_EQ(good.read(REG_TEST_LOW) | good.read(REG_TEST_HIGH), 0);
}

}  // namespace
