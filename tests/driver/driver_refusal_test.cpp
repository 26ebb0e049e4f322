// A module that refuses a command: the driver's status and the reasons in its text.
#include <dlfcn.h>

#include "driver/protocol.h"
#include "simulated_system.h"

namespace driver_test {
namespace {

class DriverRefusal : public testing::Test {
 protected:
  void SetUp() override {
    visaBindingUseLibrary(REFUSING_LIBRARY);
    library_ = dlopen(REFUSING_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    *reinterpret_cast<void**>(&answer_) = dlsym(library_, "refusing_module_answer");
    ASSERT_NE(answer_, nullptr);
  }
  void TearDown() override {
    if (library_ != nullptr) dlclose(library_);
    visaBindingUseLibrary(nullptr);
  }
  void (*answer_)(ViUInt16) = nullptr;

 private:
  void* library_ = nullptr;
};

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

}  // namespace
}  // namespace driver_test
