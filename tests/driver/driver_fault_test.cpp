// Faults the simulated system injects reach the caller as the VISA status, and
// the text says what the driver was doing when it happened.
#include <functional>

#include "simulated_system.h"

namespace driver_test {
namespace {

// An ORVEX-2 whose register at `offset` fails on `access` from its `from`-th access on.
std::string registerFault(const char* error, const char* offset, const char* access, int from = 1) {
  // The fragment is YAML, where indentation decides nesting, so the leading spaces are part of the
  // data. With "timeout", "0x0A", "write" and 2 it ends as {on: register, error: timeout, offset:
  // 0x0A, access: write, from: 2}. There is no `times` key, so the fault stays on once it starts.
  return oneOrvexSystem(
      "            faults:\n"
      "              - {on: register, error: " +
      std::string(error) + ", offset: " + offset + ", access: " + access +
      ", from: " + std::to_string(from) + "}\n");
}

// One row of the test below: a system description with its fault built in, the call that should
// run into it, and what the caller must then see.
struct FaultCase {
  const char* what;
  std::string system;
  std::function<ViStatus(ViSession)> call;  // on a session opened beforehand
  ViStatus expected;
  const char* text;  // the whole error text
};

// A state read that fails leaves the caller's states as they were.
ViStatus readStatesLeftAsTheyWere(ViSession vi) {
  // Filling with 7 beforehand makes a partial copy visible: a state of any other value written
  // before the failure shows up in the loop below.
  std::array<ViUInt16, TLORVEX_CHANNELS> out{};
  out.fill(7);
  const ViStatus s = tlorvex_state(vi, out.data());
  for (ViUInt16 v : out) EXPECT_EQ(v, 7);
  return s;
}

// A fault with the default `from` hits the first access, so it suits only registers that init does
// not access in that way. Where init does, as with the write of 0x0A or the read of 0x0C, the row
// starts at 2 to let the session open.
std::vector<FaultCase> faultCases() {
  return {
      {"states, bus error", registerFault("bus_error", "0x1A", "read"),
       readStatesLeftAsTheyWere,
       VI_ERROR_BERR, "Ошибка шины VXI при чтении состояний каналов (чтение регистра 0x1A)"},
      {"fault register of states, time-out", registerFault("timeout", "0x20", "read"),
       [](ViSession vi) {
         std::array<ViUInt16, TLORVEX_CHANNELS> out{};
         return tlorvex_state(vi, out.data());
       },
       VI_ERROR_TMO, "Истекло время ожидания при чтении состояний каналов (чтение регистра 0x20)"},
      // Read again one by one, the registers all answer: the failure of the
      // block is still the caller's, at the block's first register.
      {"states, one failure of the fault register",
       oneOrvexSystem("            faults:\n"
                      "              - {on: register, error: timeout, offset: 0x1E, access: read,"
                      " from: 1, times: 1}\n"),
       readStatesLeftAsTheyWere,
       VI_ERROR_TMO, "Истекло время ожидания при чтении состояний каналов (чтение регистра 0x1A)"},
      {"timed command, time-out on the command register",
       registerFault("timeout", "0x0A", "write", 2),  // the first is the reset in init
       [](ViSession vi) { return tlorvex_command(vi, 3, 0.5); }, VI_ERROR_TMO,
       "Истекло время ожидания при выдаче команды на канал 3 (запись регистра 0x0A)"},
      {"group command, mask register", registerFault("bus_error", "0x16", "write"),
       [](ViSession vi) {
         auto flags = flagsFor({1});
         return tlorvex_group_command(vi, 1.0, flags.data());
       },
       VI_ERROR_BERR, "Ошибка шины VXI при выдаче групповой команды (запись регистра 0x16)"},
      {"stored time, time register", registerFault("timeout", "0x12", "write"),
       [](ViSession vi) { return tlorvex_set_cmd_time(vi, 9, 2.0); }, VI_ERROR_TMO,
       "Истекло время ожидания при задании времени программной команды канала 9 (запись "
       "регистра 0x12)"},
      {"start, mask register", registerFault("bus_error", "0x14", "write"),
       [](ViSession vi) {
         auto flags = flagsFor({1});
         return tlorvex_start(vi, flags.data());
       },
       VI_ERROR_BERR, "Ошибка шины VXI при пуске программы (запись регистра 0x14)"},
      {"manual command, level register", registerFault("timeout", "0x18", "write"),
       [](ViSession vi) { return tlorvex_manual_cmd(vi, 5, 1); }, VI_ERROR_TMO,
       "Истекло время ожидания при выдаче ручной команды на канал 5 (запись регистра 0x18)"},
      {"manual group command, level register", registerFault("timeout", "0x18", "write"),
       [](ViSession vi) {
         auto flags = flagsFor({1});
         return tlorvex_manual_group_cmd(vi, 0, flags.data());
       },
       VI_ERROR_TMO,
       "Истекло время ожидания при выдаче ручной групповой команды (запись регистра 0x18)"},
      {"reset, command status", registerFault("bus_error", "0x0C", "read", 2),
       [](ViSession vi) { return tlorvex_reset(vi); }, VI_ERROR_BERR,
       "Ошибка шины VXI при сбросе модуля (чтение регистра 0x0C)"},
      {"revision, firmware register", registerFault("bus_error", "0x08", "read"),
       [](ViSession vi) {
         // Neither buffer is initialised, so nothing may read them after the call; only the status
         // and its text are checked.
         ViChar d[256], i[256];
         return tlorvex_revision_query(vi, d, i);
       },
       VI_ERROR_BERR,
       "Ошибка шины VXI при чтении версии микропрограммы модуля (чтение регистра 0x08)"},
      {"self-test, test register", registerFault("bus_error", "0x22", "read"),
       [](ViSession vi) {
         // Starts at the value that means passed, so the check below holds only if the driver
         // itself changes it when the test cannot run.
         ViInt16 result = 0;
         ViChar message[256] = {};
         ViStatus s = tlorvex_self_test(vi, &result, message);
         EXPECT_NE(result, 0);  // a test that could not run has not passed
         // The message is the error text of the same failure behind a prefix. It is compared here
         // because the shared test looks only at the returned status and its text.
         EXPECT_STREQ(message,
                      "Самоконтроль не выполнен: Ошибка шины VXI при самоконтроле модуля "
                      "(чтение регистра 0x22)");
         return s;
       },
       VI_ERROR_BERR, "Ошибка шины VXI при самоконтроле модуля (чтение регистра 0x22)"},
      {"any access from the 10th on, with a VISA status of its own",
       oneOrvexSystem("            faults:\n"
                      "              - {on: register, status: VI_ERROR_IO, from: 10}\n"),
       [](ViSession vi) {
         ViStatus s = VI_SUCCESS;
         // Accesses 5 to 10 cover the first command and the second as far as its level write, so
         // the loop ends at i = 1. It must stop there: the fault stays on, and a further call
         // could replace the text with that of another register. The limit of 10 ends the loop if
         // the fault never fires.
         for (int i = 0; i < 10 && s == VI_SUCCESS; ++i) s = tlorvex_manual_cmd(vi, 1, 1);
         return s;
       },
       VI_ERROR_IO,  // The 10th access is the level of the second command: init makes four.
       "Ошибка ввода-вывода при выдаче ручной команды на канал 1 (запись регистра "
       "0x18)"},
  };
}

TEST(DriverFaults, RegisterFaultsReachTheCallerWithWhatTheDriverWasDoing) {
  // The temporary vector lives until the loop ends, so `c` stays valid in each pass.
  for (const FaultCase& c : faultCases()) {
    SCOPED_TRACE(c.what);
    // A new system for each row, so the access counts behind `from` start again and no fault
    // carries over.
    SimulatedSystem sys(c.system);
    ViSession vi = openOrvex();
    ViStatus s = c.call(vi);
    EXPECT_EQ(s, c.expected);
    // Has to come before the close, because a call that succeeds drops the context and leaves only
    // the plain text for the status.
    EXPECT_EQ(errorText(vi, s), c.text);
    // Closing must succeed while the fault is still on. In the VI_ERROR_IO row every register
    // access fails by now, so close cannot depend on one.
    EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
  }
}

TEST(DriverFaults, FaultsDuringInitCloseWhatWasOpened) {
  // Has no call member, unlike FaultCase, since init is itself the call that fails.
  struct Case {
    const char* what;
    std::string system;
    ViStatus expected;
    const char* text;
  };
  const Case cases[] = {
      {"open refused",
       oneOrvexSystem("            faults: [{on: open, status: VI_ERROR_RSRC_BUSY}]\n"),
       VI_ERROR_RSRC_BUSY, "Ресурс занят при открытии модуля VXI0::24::INSTR"},
      {"ID register", registerFault("timeout", "0x00", "read"), VI_ERROR_TMO,
       "Истекло время ожидания при проверке идентификатора модуля (чтение регистра 0x00)"},
      {"device type register", registerFault("bus_error", "0x02", "read"), VI_ERROR_BERR,
       "Ошибка шины VXI при проверке идентификатора модуля (чтение регистра 0x02)"},
      {"reset", registerFault("timeout", "0x0A", "write"), VI_ERROR_TMO,
       "Истекло время ожидания при сбросе модуля (запись регистра 0x0A)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimulatedSystem sys(c.system);
    // A value other than VI_NULL, so that the check after the call proves init cleared the handle.
    ViSession vi = 0x5A5A5A5A;
    ViStatus s = tlorvex_init(const_cast<ViRsrc>(ORVEX_RESOURCE), VI_TRUE, VI_TRUE, &vi);
    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(vi, VI_NULL);
    // There is no session to ask, so the context of a failed init must be available under VI_NULL.
    EXPECT_EQ(errorText(VI_NULL, s), c.text);
    // Even when the open is refused, the resource manager has been opened before it, and init has
    // to close that too.
    EXPECT_EQ(sys.openObjects(), 0u);
  }
}

TEST(DriverFaults, NoVisaLibrary) {
  // Nothing can be loaded from this path, so init fails at its first VISA step, the opening of the
  // resource manager.
  visaBindingUseLibrary("/nonexistent/libvisa.so");
  ViSession vi = 0x5A5A5A5A;
  ViStatus s = tlorvex_init(const_cast<ViRsrc>(ORVEX_RESOURCE), VI_TRUE, VI_TRUE, &vi);
  EXPECT_EQ(s, VI_ERROR_LIBRARY_NFOUND);
  EXPECT_EQ(vi, VI_NULL);
  EXPECT_EQ(errorText(VI_NULL, s),
            "Библиотека VISA не найдена при открытии менеджера ресурсов VISA");
  // The choice of library outlives this test, so it is withdrawn here. The checks above are EXPECT
  // and not ASSERT, so a failed one still lets this line run.
  visaBindingUseLibrary(nullptr);
}

TEST(DriverFaults, FailedCloseIsReportedAndCanBeRetried) {
  SimulatedSystem sys(oneOrvexSystem("            faults: [{on: close, status: VI_ERROR_IO}]\n"));
  ViSession vi = openOrvex();
  // The fault has no `times`, so this close and the retry at the end both fail.
  ViStatus s = tlorvex_close(vi);
  EXPECT_EQ(s, VI_ERROR_IO);
  EXPECT_EQ(errorText(vi, s), "Ошибка ввода-вывода при закрытии сеанса модуля");
  // The handle is still the driver's and still works, so the program can report
  // the failure and try again.
  EXPECT_EQ(states(vi), statesWith({}));
  EXPECT_EQ(tlorvex_close(vi), VI_ERROR_IO);
}

TEST(DriverFaults, CloseThatFailsAtTheManagerKeepsTheHandleUntilBothAreClosed) {
  // This `faults` key stands at the left margin, so it belongs to the system and not to the
  // module. With `times: 2` the first two attempts to close the manager fail and the third
  // succeeds.
  SimulatedSystem sys(oneOrvexSystem() +
                      "faults:\n  - {on: close_manager, status: VI_ERROR_IO, times: 2}\n");
  // Taken before the session is opened, as the count to return to once both module and manager are
  // closed.
  const unsigned long before = sys.openObjects();
  ViSession vi = openOrvex();
  ViStatus s = tlorvex_close(vi);
  EXPECT_EQ(s, VI_ERROR_IO);
  EXPECT_EQ(errorText(vi, s),
            "Ошибка ввода-вывода при закрытии менеджера ресурсов VISA (модуль уже закрыт)");
  // The module is closed: other calls say so without going to VISA.
  ViUInt16 out[TLORVEX_CHANNELS] = {};
  // The status is the driver's own, which tells a half-closed handle from one it does not know.
  s = tlorvex_state(vi, out);
  EXPECT_EQ(s, TLORVEX_ERROR_NOT_OPEN);
  EXPECT_EQ(errorText(vi, s),
            "Сеанс модуля не открыт: модуль закрыт, не закрыт менеджер ресурсов VISA");
  // Every retry closes only the manager, and is told its own failure, never
  // that the handle is unknown.
  EXPECT_EQ(tlorvex_close(vi), VI_ERROR_IO);
  // The third attempt, after two failures, closes the manager and only now gives up the handle.
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
  EXPECT_EQ(sys.openObjects(), before);
  // After a close that succeeded the handle is unknown, so another close is refused and not
  // reported as a success.
  EXPECT_EQ(tlorvex_close(vi), VI_ERROR_INV_OBJECT);
}

}  // namespace
}  // namespace driver_test
