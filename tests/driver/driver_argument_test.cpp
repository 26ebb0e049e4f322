// Bad arguments give the parameter error of their position, reach nothing on
// the module, and the text says what was wrong.
#include <cmath>
#include <functional>
#include <limits>

#include "simulated_system.h"

namespace driver_test {
namespace {

// NaN compares false with every number, so a range test written as "below minimum or above
// maximum" would let it pass; the NaN cases need a check that accepts only times proven to be in
// range.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// One row of the table: the call gets an open session and returns the driver's status, which must
// equal expected. textPart is matched as a substring, so a row pins only the piece that matters,
// such as the refused number or the allowed range.
struct BadCall {
  const char* what;
  std::function<ViStatus(ViSession)> call;
  ViStatus expected;
  const char* textPart;  // a piece the error text must hold
};

// These arrays have static storage, so the lambdas in the table can use them without capturing and
// their data() pointers stay valid for the whole run. Index and channel differ by one: channel n
// is element n - 1.
std::array<ViInt16, TLORVEX_CHANNELS> goodFlags = flagsFor({1, 2});
std::array<ViInt16, TLORVEX_CHANNELS> badFlags = [] {
  auto f = flagsFor({1});
  // Channel 1 carries a valid flag ahead of the wrong one, so the error text has to name channel 6
  // and not simply the first flagged channel.
  f[5] = 2;  // channel 6
  return f;
}();
// The wrong value sits in the last element with zeros before it, so a check that stops short of
// channel 24 would miss it.
std::array<ViInt16, TLORVEX_CHANNELS> negativeFlag = [] {
  auto f = flagsFor({});
  f[23] = -1;  // channel 24
  return f;
}();

// Parameter positions count the session as 1. A channel or time that comes second therefore gives
// VI_ERROR_PARAMETER2, and the same kind of value gives VI_ERROR_PARAMETER3 where it comes third,
// as the flags do in the group calls.
std::vector<BadCall> badCalls() {
  // Times are judged after rounding to 1 ms ticks. 0.0004 s is 0.4 tick and rounds to 0, below the
  // minimum of 1; 16777.2156 s is 16777215.6 ticks and rounds to 16777216, one above the maximum
  // of 16777215.
  return {
      {"command channel 0", [](ViSession vi) { return tlorvex_command(vi, 0, 1.0); },
       VI_ERROR_PARAMETER2, "номер канала 0 вне диапазона 1..24"},
      {"command channel 25", [](ViSession vi) { return tlorvex_command(vi, 25, 1.0); },
       VI_ERROR_PARAMETER2, "номер канала 25"},
      {"command channel -1", [](ViSession vi) { return tlorvex_command(vi, -1, 1.0); },
       VI_ERROR_PARAMETER2, "номер канала -1"},
      {"command NaN", [](ViSession vi) { return tlorvex_command(vi, 1, NaN); }, VI_ERROR_PARAMETER3,
       "вне диапазона 0,001..16777,215 с (шаг 0,001 с)"},
      {"command inf", [](ViSession vi) { return tlorvex_command(vi, 1, INF); }, VI_ERROR_PARAMETER3,
       "время inf с"},
      {"command -inf", [](ViSession vi) { return tlorvex_command(vi, 1, -INF); },
       VI_ERROR_PARAMETER3, "время -inf с"},
      {"command negative", [](ViSession vi) { return tlorvex_command(vi, 1, -1.0); },
       VI_ERROR_PARAMETER3, "время -1 с"},
      {"command zero", [](ViSession vi) { return tlorvex_command(vi, 1, 0.0); },
       VI_ERROR_PARAMETER3, "время 0 с"},
      {"command rounds to 0 ticks", [](ViSession vi) { return tlorvex_command(vi, 1, 0.0004); },
       VI_ERROR_PARAMETER3, "время 0,0004 с"},
      {"command beyond counter", [](ViSession vi) { return tlorvex_command(vi, 1, 16777.2156); },
       VI_ERROR_PARAMETER3, "время 16777,2156 с"},
      {"command huge", [](ViSession vi) { return tlorvex_command(vi, 1, 1e300); },
       VI_ERROR_PARAMETER3, "время 1e+300 с"},
      {"set_cmd_time channel 25", [](ViSession vi) { return tlorvex_set_cmd_time(vi, 25, 1.0); },
       VI_ERROR_PARAMETER2, "номер канала 25"},
      {"set_cmd_time zero", [](ViSession vi) { return tlorvex_set_cmd_time(vi, 1, 0.0); },
       VI_ERROR_PARAMETER3, "время 0 с"},
      {"set_cmd_time beyond counter",
       [](ViSession vi) { return tlorvex_set_cmd_time(vi, 1, 16778.0); }, VI_ERROR_PARAMETER3,
       "время 16778 с"},
      {"manual_cmd channel 0", [](ViSession vi) { return tlorvex_manual_cmd(vi, 0, 1); },
       VI_ERROR_PARAMETER2, "номер канала 0"},
      {"manual_cmd state 2", [](ViSession vi) { return tlorvex_manual_cmd(vi, 1, 2); },
       VI_ERROR_PARAMETER3, "значение 2, допустимы 0 (выключить) и 1 (включить)"},
      {"manual_cmd state -1", [](ViSession vi) { return tlorvex_manual_cmd(vi, 1, -1); },
       VI_ERROR_PARAMETER3, "значение -1"},
      {"start null flags", [](ViSession vi) { return tlorvex_start(vi, nullptr); },
       VI_ERROR_PARAMETER2, "массив признаков каналов не задан"},
      {"start bad flag", [](ViSession vi) { return tlorvex_start(vi, badFlags.data()); },
       VI_ERROR_PARAMETER2, "признак канала 6 равен 2"},
      {"group_command NaN",
       [](ViSession vi) { return tlorvex_group_command(vi, NaN, goodFlags.data()); },
       VI_ERROR_PARAMETER2, "вне диапазона"},
      {"group_command zero",
       [](ViSession vi) { return tlorvex_group_command(vi, 0.0, goodFlags.data()); },
       VI_ERROR_PARAMETER2, "время 0 с"},
      {"group_command null flags",
       [](ViSession vi) { return tlorvex_group_command(vi, 1.0, nullptr); }, VI_ERROR_PARAMETER3,
       "не задан"},
      {"group_command bad flag",
       [](ViSession vi) { return tlorvex_group_command(vi, 1.0, negativeFlag.data()); },
       VI_ERROR_PARAMETER3, "признак канала 24 равен -1"},
      {"manual_group_cmd state 5",
       [](ViSession vi) { return tlorvex_manual_group_cmd(vi, 5, goodFlags.data()); },
       VI_ERROR_PARAMETER2, "значение 5"},
      {"manual_group_cmd null flags",
       [](ViSession vi) { return tlorvex_manual_group_cmd(vi, 1, nullptr); }, VI_ERROR_PARAMETER3,
       "не задан"},
      {"manual_group_cmd bad flag",
       [](ViSession vi) { return tlorvex_manual_group_cmd(vi, 0, badFlags.data()); },
       VI_ERROR_PARAMETER3, "признак канала 6"},
      {"state null", [](ViSession vi) { return tlorvex_state(vi, nullptr); }, VI_ERROR_PARAMETER2,
       "нет места для состояний каналов"},
      {"self_test null result",
       [](ViSession vi) {
         // A real buffer for the other output leaves the null pointer as the one thing wrong, so
         // the status can only point at parameter 2.
         ViChar m[256];
         return tlorvex_self_test(vi, nullptr, m);
       },
       VI_ERROR_PARAMETER2, "результата самоконтроля"},
      {"self_test null message",
       [](ViSession vi) {
         ViInt16 r;
         return tlorvex_self_test(vi, &r, nullptr);
       },
       VI_ERROR_PARAMETER3, "сообщения самоконтроля"},
      {"revision null driver text",
       [](ViSession vi) {
         ViChar t[256];
         return tlorvex_revision_query(vi, nullptr, t);
       },
       VI_ERROR_PARAMETER2, "версии драйвера"},
      {"revision null instrument text",
       [](ViSession vi) {
         ViChar t[256];
         return tlorvex_revision_query(vi, t, nullptr);
       },
       VI_ERROR_PARAMETER3, "версии модуля"},
  };
}

// Runs the whole table on one session, so a refused call must also leave the driver usable for the
// next row. Expectations inside the loop don't stop it, and the trace names the row that failed.
TEST(DriverArguments, EachBadArgumentGivesItsParameterError) {
  SimulatedSystem sys;
  ViSession vi = openOrvex();
  // Something on, so a bad call that slipped through to the module would show.
  ASSERT_EQ(tlorvex_manual_cmd(vi, 12, TLORVEX_ON), VI_SUCCESS);
  for (const BadCall& c : badCalls()) {
    SCOPED_TRACE(c.what);
    ViStatus s = c.call(vi);
    EXPECT_EQ(s, c.expected);
    // The text is fetched straight after the failing call because the detail lasts only until a
    // later driver call succeeds; after that the same status gives just its plain text.
    std::string text = errorText(vi, s);
    EXPECT_NE(text.find(c.textPart), std::string::npos) << text;
    // Channel 12 must still be on and the other 23 off, which catches both a stray switch-on and
    // an unwanted reset.
    EXPECT_EQ(states(vi), statesWith({12}));
  }
  EXPECT_EQ(tlorvex_close(vi), VI_SUCCESS);
}

// Each case spoils one argument of tlorvex_init and keeps the others valid, so the expected status
// identifies the argument that was refused.
TEST(DriverArguments, BadInitArgumentsOpenNothing) {
  SimulatedSystem sys;
  // Longer than the 255 characters the driver accepts for a resource name; a name of 255 fails
  // later, when VISA can't find it.
  std::string tooLong(300, 'A');
  struct Case {
    const char* what;
    ViRsrc name;
    ViBoolean idQuery, reset;
    // False passes a null pointer for the session output. It is a flag because the address of vi
    // exists only inside the loop.
    bool withOut;
    ViStatus expected;
  };
  const Case cases[] = {
      {"null name", nullptr, 1, 1, true, VI_ERROR_PARAMETER1},
      {"name of 300 characters", tooLong.data(), 1, 1, true, VI_ERROR_PARAMETER1},
      {"id query 2", const_cast<ViRsrc>(ORVEX_RESOURCE), 2, 1, true, VI_ERROR_PARAMETER2},
      {"reset 7", const_cast<ViRsrc>(ORVEX_RESOURCE), 1, 7, true, VI_ERROR_PARAMETER3},
      {"null session out", const_cast<ViRsrc>(ORVEX_RESOURCE), 1, 1, false, VI_ERROR_PARAMETER4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A nonzero start value makes the later comparison with VI_NULL meaningful: it holds only if
    // the driver wrote to the output on failure.
    ViSession vi = 0x5A5A5A5A;
    EXPECT_EQ(tlorvex_init(c.name, c.idQuery, c.reset, c.withOut ? &vi : nullptr), c.expected);
    if (c.withOut) {
      EXPECT_EQ(vi, VI_NULL);
    }
    // A failed init leaves no session to ask, so the text is looked up with VI_NULL.
    EXPECT_NE(errorText(VI_NULL, c.expected).find("Неверное значение параметра"),
              std::string::npos);
  }
  // Counted once after all the cases, so a session left open by any of the refused calls shows
  // here.
  EXPECT_EQ(sys.openObjects(), 0u);
}

}  // namespace
}  // namespace driver_test
