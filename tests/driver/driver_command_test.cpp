// Commands reach the module and the channel states show them, on the
// simulator's manual clock (1 tick = 1 ms).
#include "simulated_system.h"

namespace driver_test {
namespace {

// Each test gets a new simulator and session, so stored times and channel states don't carry over.
// Members are built in declaration order, so sys_ must stay above vi_, whose initialiser opens a
// session on it. TearDown runs before the members are destroyed and closes the session while the
// simulator still exists.
class DriverCommand : public testing::Test {
 protected:
  SimulatedSystem sys_;
  ViSession vi_ = openOrvex();
  void TearDown() override { EXPECT_EQ(tlorvex_close(vi_), VI_SUCCESS); }
};

// A timed command is on for its time rounded to whole milliseconds, then off.
TEST_F(DriverCommand, TimedCommandLastsItsRoundedTime) {
  struct Case {
    double seconds;
    unsigned long long onMs;
  };
  // Rounding goes to the nearest millisecond in both directions: 0.0006 s is 0.6 ms and becomes 1,
  // 0.4996 s is 499.6 ms and becomes 500, and 0.5004 s is 500.4 ms and also becomes 500.
  const Case cases[] = {{0.5, 500},    {0.001, 1},    {0.0006, 1},
                        {0.4996, 500}, {0.5004, 500}, {2.25, 2250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    ASSERT_EQ(tlorvex_command(vi_, 3, c.seconds), VI_SUCCESS);
    EXPECT_EQ(states(vi_), statesWith({3}));
    // Stops one tick before the end to pin the exact length. With onMs of 1 this advances by 0, so
    // the channel is simply read again before its only tick passes.
    sys_.advanceMs(c.onMs - 1);
    EXPECT_EQ(states(vi_), statesWith({3}));
    sys_.advanceMs(1);
    EXPECT_EQ(states(vi_), statesWith({}));
  }
}

TEST_F(DriverCommand, LongestTimeIsAccepted) {
  // 16777.215 s is 16777215 ticks, or 2^24 - 1, the largest count accepted. A conversion that lost
  // precision would end at a different tick than the two steps below expect.
  ASSERT_EQ(tlorvex_command(vi_, 24, 16777.215), VI_SUCCESS);
  sys_.advanceMs(16777214);
  EXPECT_EQ(states(vi_), statesWith({24}));
  sys_.advanceMs(1);
  EXPECT_EQ(states(vi_), statesWith({}));
}

TEST_F(DriverCommand, GroupCommandSwitchesFlaggedChannelsTogether) {
  // Includes the first and last channels and the neighbours 16 and 17, so an error in mapping
  // flags to channels shows as a wrong set.
  auto flags = flagsFor({1, 3, 5, 16, 17, 24});
  ASSERT_EQ(tlorvex_group_command(vi_, 0.5, flags.data()), VI_SUCCESS);
  EXPECT_EQ(states(vi_), statesWith({1, 3, 5, 16, 17, 24}));
  sys_.advanceMs(499);
  EXPECT_EQ(states(vi_), statesWith({1, 3, 5, 16, 17, 24}));
  sys_.advanceMs(1);
  EXPECT_EQ(states(vi_), statesWith({}));
}

TEST_F(DriverCommand, ProgrammedStartGivesEachChannelItsOwnTime) {
  ASSERT_EQ(tlorvex_set_cmd_time(vi_, 2, 0.2), VI_SUCCESS);
  ASSERT_EQ(tlorvex_set_cmd_time(vi_, 7, 0.5), VI_SUCCESS);
  ASSERT_EQ(tlorvex_set_cmd_time(vi_, 20, 1.0), VI_SUCCESS);
  // Storing times switches nothing.
  EXPECT_EQ(states(vi_), statesWith({}));
  auto flags = flagsFor({2, 7, 20});
  ASSERT_EQ(tlorvex_start(vi_, flags.data()), VI_SUCCESS);
  EXPECT_EQ(states(vi_), statesWith({2, 7, 20}));
  // The clock adds up: 200 ms ends channel 2, 300 more reach 500 ms and end channel 7, and 500
  // more reach 1000 ms and end channel 20.
  sys_.advanceMs(200);
  EXPECT_EQ(states(vi_), statesWith({7, 20}));
  sys_.advanceMs(300);
  EXPECT_EQ(states(vi_), statesWith({20}));
  sys_.advanceMs(500);
  EXPECT_EQ(states(vi_), statesWith({}));
}

// Channel 2 has a time and channel 9 has none. The start must fail as a whole, so channel 2 stays
// off as well instead of running alone.
TEST_F(DriverCommand, StartOfChannelWithoutStoredTimeIsRefusedWhole) {
  ASSERT_EQ(tlorvex_set_cmd_time(vi_, 2, 0.2), VI_SUCCESS);
  auto flags = flagsFor({2, 9});
  ViStatus s = tlorvex_start(vi_, flags.data());
  EXPECT_EQ(s, TLORVEX_ERROR_NO_TIME);
  EXPECT_EQ(errorText(vi_, s),
            "Для выбранного канала не задано время программной команды при пуске программы");
  EXPECT_EQ(states(vi_), statesWith({}));
}

TEST_F(DriverCommand, ManualCommandsHoldUntilTheNextCommand) {
  ASSERT_EQ(tlorvex_manual_cmd(vi_, 8, TLORVEX_ON), VI_SUCCESS);
  auto group = flagsFor({10, 11, 18});
  ASSERT_EQ(tlorvex_manual_group_cmd(vi_, TLORVEX_ON, group.data()), VI_SUCCESS);
  // 100 seconds of simulated time show that manual commands have no time limit.
  sys_.advanceMs(100000);
  EXPECT_EQ(states(vi_), statesWith({8, 10, 11, 18}));

  ASSERT_EQ(tlorvex_manual_cmd(vi_, 10, TLORVEX_OFF), VI_SUCCESS);
  EXPECT_EQ(states(vi_), statesWith({8, 11, 18}));
  // Flags choose which channels the group command touches. Channel 11 isn't flagged and stays on,
  // while channel 8, switched on singly, can be switched off through the group.
  auto off = flagsFor({8, 18});
  ASSERT_EQ(tlorvex_manual_group_cmd(vi_, TLORVEX_OFF, off.data()), VI_SUCCESS);
  EXPECT_EQ(states(vi_), statesWith({11}));
  // A timed command takes over a manually switched channel.
  ASSERT_EQ(tlorvex_command(vi_, 11, 0.01), VI_SUCCESS);
  sys_.advanceMs(10);
  EXPECT_EQ(states(vi_), statesWith({}));
}

// Covers both manual channels and a timed one. The clock isn't advanced, so channel 5 can be off
// only because of the reset and not because its 10 s ran out.
TEST_F(DriverCommand, ResetSwitchesEverythingOff) {
  auto flags = flagsFor({1, 12, 23});
  ASSERT_EQ(tlorvex_manual_group_cmd(vi_, TLORVEX_ON, flags.data()), VI_SUCCESS);
  ASSERT_EQ(tlorvex_command(vi_, 5, 10.0), VI_SUCCESS);
  ASSERT_EQ(tlorvex_reset(vi_), VI_SUCCESS);
  EXPECT_EQ(states(vi_), statesWith({}));
}

TEST_F(DriverCommand, SelfTestOfSoundModulePasses) {
  // Starts at -1 so that the expected 0 proves the driver stored a result.
  ViInt16 result = -1;
  ViChar message[256] = {};
  EXPECT_EQ(tlorvex_self_test(vi_, &result, message), VI_SUCCESS);
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(message, "Самоконтроль пройден: все 24 канала исправны");
}

// The result is the number of faulty channels, while the status stays VI_SUCCESS because the test
// itself was carried out. The message lists the channels and changes between singular and plural.
TEST(DriverSelfTest, NamesTheFaultyChannels) {
  struct Case {
    const char* faulty;
    ViInt16 result;
    const char* message;
  };
  const Case cases[] = {
      {"[3, 7]", 2, "Самоконтроль не пройден: неисправны каналы 3, 7"},
      {"[24]", 1, "Самоконтроль не пройден: неисправен канал 24"},
      {"[1, 16, 17]", 3, "Самоконтроль не пройден: неисправны каналы 1, 16, 17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faulty);
    // Faults are part of the simulator's description, so each case builds its own system. The
    // leading spaces place the key at the right YAML level.
    SimulatedSystem sys(
        oneOrvexSystem(std::string("            faulty_channels: ") + c.faulty + "\n"));
    ViSession vi = openOrvex();
    ViInt16 result = 0;
    ViChar message[256] = {};
    EXPECT_EQ(tlorvex_self_test(vi, &result, message), VI_SUCCESS);
    EXPECT_EQ(result, c.result);
    EXPECT_STREQ(message, c.message);
    EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
  }
}

TEST(DriverState, FaultyChannelReadsAsFaultWhateverItWasTold) {
  SimulatedSystem sys(oneOrvexSystem("            faulty_channels: [3, 20]\n"));
  ViSession vi = openOrvex();
  auto flags = flagsFor({2, 3, 20});
  ASSERT_EQ(tlorvex_manual_group_cmd(vi, TLORVEX_ON, flags.data()), VI_SUCCESS);
  // Fault is set for channels 3 and 20 first, then element 1, which is channel 2, is changed to
  // on: the healthy channel in the same group command still obeys it.
  auto expected = statesWith({3, 20}, TLORVEX_STATE_FAULT);
  expected[1] = TLORVEX_STATE_ON;
  EXPECT_EQ(states(vi), expected);
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
}

}  // namespace
}  // namespace driver_test
