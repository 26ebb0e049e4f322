// A module that refuses a command: the driver's status and the reasons in its
// text; a module whose registers say what the simulated one never says.
#include "driver/protocol.h"
#include "scripted_module.h"
#include "simulated_system.h"

namespace driver_test {
namespace {

using DriverRefusal = ScriptedModuleTest;

TEST_F(DriverRefusal, StatusBitsBecomeTheDriversStatusAndReasons) {
  struct Case {
    ViUInt16 bits;
    ViStatus expected;
    const char* text;
  };
  const Case cases[] = {
      {orvex::CMDST_BAD_CHANNEL, TLORVEX_ERROR_CMD_REFUSED,
       "Модуль отказался выполнить команду при выдаче команды на канал 3: неверный номер "
       "канала"},
      {orvex::CMDST_BAD_TIME | orvex::CMDST_BAD_MASK, TLORVEX_ERROR_CMD_REFUSED,
       "Модуль отказался выполнить команду при выдаче команды на канал 3: время вне диапазона "
       "счётчика, неверная маска каналов"},
      {orvex::CMDST_BAD_COMMAND | 0x0100, TLORVEX_ERROR_CMD_REFUSED,
       "Модуль отказался выполнить команду при выдаче команды на канал 3: неизвестный код "
       "команды, код отказа 0x0101"},
      {orvex::CMDST_NO_TIME | orvex::CMDST_BAD_LEVEL, TLORVEX_ERROR_CMD_REFUSED,
       "Модуль отказался выполнить команду при выдаче команды на канал 3: неверный уровень "
       "ручной команды, для канала не задано время программной команды"},
  };
  ViSession vi = openOrvex("VXI0::1::INSTR");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    answer_(c.bits);
    ViStatus s = tlorvex_command(vi, 3, 1.0);
    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(errorText(vi, s), c.text);
  }
  answer_(orvex::CMDST_OK);
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
}

TEST_F(DriverRefusal, RefusedResetFailsTheOpen) {
  answer_(orvex::CMDST_BAD_COMMAND);
  ViSession vi = 0x5A5A5A5A;
  ViStatus s = tlorvex_init(const_cast<ViRsrc>("VXI0::1::INSTR"), VI_TRUE, VI_TRUE, &vi);
  EXPECT_EQ(s, TLORVEX_ERROR_CMD_REFUSED);
  EXPECT_EQ(vi, VI_NULL);
  EXPECT_EQ(errorText(VI_NULL, s),
            "Модуль отказался выполнить команду при сбросе модуля: неизвестный код команды");
}

// A channel whose fault bit is set shows the fault state, whether or not its
// output bit says it is on.
TEST_F(DriverRefusal, FaultStateWinsOverOn) {
  using namespace orvex;
  // Channels 3 and 20 on and faulty, 4 and 24 on, 5 and 17 faulty.
  readAs_(REG_OUTPUT_LOW, channelBit(3) | channelBit(4));
  readAs_(REG_OUTPUT_HIGH, (channelBit(20) | channelBit(24)) >> 16);
  readAs_(REG_FAULT_LOW, channelBit(3) | channelBit(5));
  readAs_(REG_FAULT_HIGH, (channelBit(17) | channelBit(20)) >> 16);
  ViSession vi = openOrvex("VXI0::1::INSTR");
  auto expected = statesWith({4, 24});
  for (int ch : {3, 5, 17, 20}) expected[ch - 1] = TLORVEX_STATE_FAULT;
  EXPECT_EQ(states(vi), expected);
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
}

}  // namespace
}  // namespace driver_test
