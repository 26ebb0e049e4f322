// Opening and closing the ORVEX-2: identity check, reset on open, what a failed
// open leaves behind, and calls on sessions that are not open.
#include <functional>

#include "simulated_system.h"

namespace driver_test {
namespace {

// An ORVEX-2 and two look-alikes: one with the maker's ID but another model
// code, one with the model code but another maker.
const std::string LOOKALIKES = oneOrvexSystem("") +
                               "          - {la: 32, slot: 6, manufacturer_id: 0xE5A, "
                               "model_code: 0x108}\n"
                               "          - {la: 40, slot: 7, manufacturer_id: 0x0A1, "
                               "model_code: 0x107}\n";

// One init call and its status. A row that expects VI_SUCCESS is also closed by the test; any
// other must leave VI_NULL in the handle.
struct InitCase {
  const char* resource;
  ViBoolean idQuery;
  ViBoolean reset;
  ViStatus expected;
};

TEST(DriverInit, IdentityDecidesWhichDevicesOpen) {
  SimulatedSystem sys(LOOKALIKES);
  // The number in a resource name is the device's `la`. VXI0::32 with a reset gives
  // VI_ERROR_FAIL_ID_QUERY when the identity is checked and VI_ERROR_BERR when it is not, so the
  // check must come before the reset writes to a device.
  const InitCase cases[] = {
      {"VXI0::24::INSTR", VI_TRUE, VI_TRUE, VI_SUCCESS},
      {"VXI0::24::INSTR", VI_TRUE, VI_FALSE, VI_SUCCESS},
      {"VXI0::32::INSTR", VI_TRUE, VI_TRUE, VI_ERROR_FAIL_ID_QUERY},
      {"VXI0::40::INSTR", VI_TRUE, VI_TRUE, VI_ERROR_FAIL_ID_QUERY},
      {"VXI0::0::INSTR", VI_TRUE, VI_FALSE, VI_ERROR_FAIL_ID_QUERY},
      // Without the identity check any device opens, but only an ORVEX-2
      // decodes the command register that a reset writes.
      {"VXI0::32::INSTR", VI_FALSE, VI_FALSE, VI_SUCCESS},
      {"VXI0::32::INSTR", VI_FALSE, VI_TRUE, VI_ERROR_BERR},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.resource << " id query " << c.idQuery << " reset " << c.reset);
    ViSession vi = 0x5A5A5A5A;
    // ViRsrc is a pointer to non-const characters, so the cast is needed. The names are string
    // literals, which init must not write to.
    ViStatus s = tlorvex_init(const_cast<ViRsrc>(c.resource), c.idQuery, c.reset, &vi);
    EXPECT_EQ(s, c.expected);
    // Branches on the status received, not the expected one, so a device that opens by mistake is
    // still closed and does not upset the count at the end.
    if (s == VI_SUCCESS) {
      EXPECT_NE(vi, VI_NULL);
      EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
    } else {
      EXPECT_EQ(vi, VI_NULL);
    }
  }
  // One system serves all the rows, so an object left open by any of them shows up here.
  EXPECT_EQ(sys.openObjects(), 0u);
}

TEST(DriverInit, WrongModelTextNamesWhatWasFound) {
  SimulatedSystem sys(LOOKALIKES);
  ViSession vi = VI_NULL;
  ViStatus s = tlorvex_init(const_cast<ViRsrc>("VXI0::32::INSTR"), VI_TRUE, VI_TRUE, &vi);
  // ASSERT, because after any other status the text would describe a different failure and the
  // searches below would mean nothing.
  ASSERT_EQ(s, VI_ERROR_FAIL_ID_QUERY);
  std::string text = errorText(VI_NULL, s);
  EXPECT_NE(text.find("не прошёл проверку идентификатора"), std::string::npos) << text;
  EXPECT_NE(text.find("VXI0::32::INSTR не ORVEX-2"), std::string::npos) << text;
  EXPECT_NE(text.find("модель 0x108"), std::string::npos) << text;
}

TEST(DriverInit, FailedOpenLeavesZeroAndNothingOpen) {
  SimulatedSystem sys;
  const char* names[] = {"VXI0::99::INSTR", "VXI0::24::BOGUS", ""};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ViSession vi = 0x5A5A5A5A;
    ViStatus s = tlorvex_init(const_cast<ViRsrc>(name), VI_TRUE, VI_TRUE, &vi);
    // VISA errors are negative and its warnings positive, so this takes any error code but no
    // warning.
    EXPECT_LT(s, VI_SUCCESS);
    EXPECT_EQ(vi, VI_NULL);
    // The text carries the VISA reason and what the driver was doing.
    EXPECT_NE(errorText(VI_NULL, s).find("при открытии модуля"), std::string::npos)
        << errorText(VI_NULL, s);
  }
  EXPECT_EQ(sys.openObjects(), 0u);
}

// Three sessions share one module. Channel 4 is switched on and a time stored for channel 6
// through the first; the second opens without a reset and still sees channel 4 on; the third opens
// with a reset and finds both gone.
TEST(DriverInit, ResetOnOpenClearsWhatAnotherSessionLeftOn) {
  SimulatedSystem sys;
  ViSession first = openOrvex();
  ASSERT_EQ(tlorvex_manual_cmd(first, 4, TLORVEX_ON), VI_SUCCESS);
  ASSERT_EQ(tlorvex_set_cmd_time(first, 6, 1.0), VI_SUCCESS);

  ViSession keeping = VI_NULL;
  ASSERT_EQ(tlorvex_init(const_cast<ViRsrc>(ORVEX_RESOURCE), VI_TRUE, VI_FALSE, &keeping),
            VI_SUCCESS);
  // The state was set through another session, so it must be read from the module and not from
  // anything kept per session.
  EXPECT_EQ(states(keeping), statesWith({4}));

  ViSession resetting = VI_NULL;
  ASSERT_EQ(tlorvex_init(const_cast<ViRsrc>(ORVEX_RESOURCE), VI_TRUE, VI_TRUE, &resetting),
            VI_SUCCESS);
  EXPECT_EQ(states(resetting), statesWith({}));
  // The reset also forgot the stored time of channel 6.
  auto flags = flagsFor({6});
  EXPECT_EQ(tlorvex_start(resetting, flags.data()), TLORVEX_ERROR_NO_TIME);

  // Opening the same resource again has to give a handle of its own, or closing one session would
  // close another's.
  EXPECT_NE(first, keeping);
  EXPECT_NE(keeping, resetting);
  for (ViSession vi : {first, keeping, resetting}) EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
  EXPECT_EQ(sys.openObjects(), 0u);
}

TEST(DriverInit, RevisionTexts) {
  SimulatedSystem sys;
  ViSession vi = openOrvex();
  ViChar driverRev[256] = {};
  ViChar instrRev[256] = {};
  EXPECT_EQ(tlorvex_revision_query(vi, driverRev, instrRev), VI_SUCCESS);
  // DriverRevisionNeedsNoModule expects the same string, so a new driver version changes both
  // tests.
  EXPECT_STREQ(driverRev, "tlorvex 1.0.0");
  EXPECT_STREQ(instrRev, "1.02");
  tlorvex_close(vi);
}

// Every function that takes a session, called with a valid set of other arguments.
struct SessionCall {
  // Goes into the trace, to tell which function failed on which handle.
  const char* name;
  std::function<ViStatus(ViSession)> call;
};

// The arguments are static because the lambdas capture nothing and run after this function has
// returned. The rows share them, so what a call leaves there is not checked. A driver function
// without a row here is not covered by the handle test.
std::vector<SessionCall> sessionCalls() {
  static std::array<ViInt16, TLORVEX_CHANNELS> flags = flagsFor({1});
  static std::array<ViUInt16, TLORVEX_CHANNELS> out{};
  static ViInt16 result = 0;
  static ViChar text[256];
  static ViChar text2[256];
  return {
      {"close", [](ViSession vi) { return tlorvex_close(vi); }},
      {"reset", [](ViSession vi) { return tlorvex_reset(vi); }},
      {"self_test", [](ViSession vi) { return tlorvex_self_test(vi, &result, text); }},
      {"revision_query", [](ViSession vi) { return tlorvex_revision_query(vi, text, text2); }},
      {"set_cmd_time", [](ViSession vi) { return tlorvex_set_cmd_time(vi, 1, 1.0); }},
      {"start", [](ViSession vi) { return tlorvex_start(vi, flags.data()); }},
      {"command", [](ViSession vi) { return tlorvex_command(vi, 1, 1.0); }},
      {"group_command", [](ViSession vi) { return tlorvex_group_command(vi, 1.0, flags.data()); }},
      {"manual_cmd", [](ViSession vi) { return tlorvex_manual_cmd(vi, 1, 1); }},
      {"manual_group_cmd",
       [](ViSession vi) { return tlorvex_manual_group_cmd(vi, 1, flags.data()); }},
      {"state", [](ViSession vi) { return tlorvex_state(vi, out.data()); }},
  };
}

// Tries 11 functions on 4 handles, 44 calls in all. Zero has a status of its own,
// TLORVEX_ERROR_NOT_OPEN; a number the driver does not know gives VI_ERROR_INV_OBJECT.
TEST(DriverSession, ZeroClosedAndForeignHandlesAreRefused) {
  SimulatedSystem sys;
  ViSession closed = openOrvex();
  ASSERT_EQ(tlorvex_close(closed), VI_SUCCESS);
  // Opened after the close on purpose: if the driver reused the closed number at once, the calls
  // on `closed` would reach this session.
  ViSession open = openOrvex();
  const std::pair<ViSession, ViStatus> handles[] = {
      {VI_NULL, TLORVEX_ERROR_NOT_OPEN},
      {closed, VI_ERROR_INV_OBJECT},
      {open + 1000, VI_ERROR_INV_OBJECT},
      {0xFFFFFFFF, VI_ERROR_INV_OBJECT},
  };
  for (const SessionCall& c : sessionCalls()) {
    for (const auto& [vi, expected] : handles) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(vi));
      EXPECT_EQ(c.call(vi), expected);
    }
  }
  // The open session was not disturbed by any of that.
  EXPECT_EQ(tlorvex_manual_cmd(open, 2, TLORVEX_ON), VI_SUCCESS);
  // The rows that switch channels all use channel 1, so seeing only channel 2 on shows that none
  // of them got through to the module.
  EXPECT_EQ(states(open), statesWith({2}));
  EXPECT_EQ(tlorvex_close(open), VI_SUCCESS);
}

TEST(DriverSession, TextsForSessionsThatAreNotOpen) {
  SimulatedSystem sys;
  // The whole text is only the meaning of the status, without a part saying what the driver was
  // doing.
  EXPECT_EQ(errorText(VI_NULL, TLORVEX_ERROR_NOT_OPEN), "Сеанс модуля не открыт");
  EXPECT_NE(errorText(12345, VI_ERROR_INV_OBJECT).find("Недействительный сеанс"),
            std::string::npos);
}

TEST(DriverSession, SelfTestWithoutSessionNeverReadsAsPassed) {
  SimulatedSystem sys;
  ViInt16 result = 0;
  // Stale text, so that a message the driver failed to replace would be noticed.
  ViChar message[256] = "старый текст";
  EXPECT_EQ(tlorvex_self_test(VI_NULL, &result, message), TLORVEX_ERROR_NOT_OPEN);
  EXPECT_NE(result, 0);
  EXPECT_STREQ(message, "Самоконтроль не выполнен: Сеанс модуля не открыт");
}

// The call fails for want of a session but still fills in the driver's own revision.
TEST(DriverSession, DriverRevisionNeedsNoModule) {
  SimulatedSystem sys;
  ViChar driverRev[256] = {};
  // Not empty at first, so the empty string expected below must have been written by the driver.
  ViChar instrRev[256] = "x";
  EXPECT_EQ(tlorvex_revision_query(VI_NULL, driverRev, instrRev), TLORVEX_ERROR_NOT_OPEN);
  EXPECT_STREQ(driverRev, "tlorvex 1.0.0");
  EXPECT_STREQ(instrRev, "");
}

}  // namespace
}  // namespace driver_test
