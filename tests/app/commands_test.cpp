// Channel commands: the command frame shared by zap..zap4, what each member
// reads and sends, and the selection buttons.
#include "app/orvex.cpp"
#include "tests/app/module_fixture.h"

namespace orvex_test {
namespace {

// Opens the module before each test, so that commands get past the demo refusal and reach the
// driver with kSession. Tests that need demo mode set demoMode themselves afterwards.
class AppCommands : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    openModule();
  }
  // Builds the flag array a group call is expected to send. Channels count from 1 and flags from
  // 0, so flagsOf({3, 5}) sets elements 2 and 4 and leaves the other 22 at 0.
  static std::vector<ViInt16> flagsOf(std::initializer_list<int> channels) {
    std::vector<ViInt16> flags(kChannels, 0);
    for (int ch : channels) flags[ch - 1] = 1;
    return flags;
  }
};

// Ties a callback to the button that fires it and to the driver function that completes its work.
// The shared tests below take their expectations from here, so a new command needs only a row in
// kMembers to be covered by them.
struct Member {
  const char* name;
  CtrlCallbackPtr callback;
  int control;
  const char* driverFunction;
};

const Member kMembers[] = {
    {"zap", zap, MAIN_PROG_START, "tlorvex_start"},
    {"zap1", zap1, MAIN_COMMAND, "tlorvex_command"},
    {"zap2", zap2, MAIN_GROUP_COMMAND, "tlorvex_group_command"},
    {"zap3", zap3, MAIN_MANUAL_COMMAND, "tlorvex_manual_cmd"},
    {"zap4", zap4, MAIN_MANUAL_GROUP, "tlorvex_manual_group_cmd"},
};

// Runs one command through its own button; the tests on this fixture hold for the whole kMembers
// table.
class AppCommandFrame : public AppCommands, public ::testing::WithParamInterface<Member> {
 protected:
  int run() { return commit(GetParam().callback, GetParam().control); }
};

TEST_P(AppCommandFrame, SucceedsWithTheGateClosedWhileItTalksToTheModule) {
  select({4});
  setMain(MAIN_ERROR_LED, 1);
  // Records the value of pollEnabled at each driver call into gateAtCall. Checking the gate only
  // after the command would miss it, because it is 1 again by then.
  watchGateAtDriverCalls();
  EXPECT_EQ(run(), 0);
  // The last call is compared, not the first: zap sends a tlorvex_set_cmd_time for channel 4
  // before its tlorvex_start.
  EXPECT_EQ(commandCalls().back(), GetParam().driverFunction);
  for (const auto& [function, gate] : gateAtCall) EXPECT_EQ(gate, 0) << function;
  for (const fake_driver::Call& c : fake_driver::calls()) EXPECT_EQ(c.vi, kSession);
  EXPECT_EQ(mainInt(MAIN_ERROR_LED), 0);
  EXPECT_EQ(pollEnabled, 1);
  EXPECT_TRUE(fake_ui::popups().empty());
}

TEST_P(AppCommandFrame, NoChannelSelectedIsRefusedAndSendsNothing) {
  setMain(MAIN_ERROR_LED, 1);
  // A value the gate does not take, so the check for 0 below fails if the hook did not run at all.
  int gateDuringMessage = -1;
  fake_ui::setPopupHook([&](const fake_ui::Popup&) { gateDuringMessage = pollEnabled; });
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(fake_driver::calls().empty());
  ASSERT_EQ(fake_ui::popups().size(), 1u);
  EXPECT_EQ(fake_ui::popups().at(0).title, "Модуль ORVEX-2");
  EXPECT_EQ(fake_ui::popups().at(0).text, "Укажите номер канала");
  // The gate is still closed while the message is on screen and opens only after it is dismissed.
  // Opening it earlier would let polling talk to the module behind the message.
  EXPECT_EQ(gateDuringMessage, 0);
  EXPECT_EQ(pollEnabled, 1);
  // The LED goes out even though nothing was sent: the frame clears it before it looks at the
  // selection. The demo refusal comes earlier still and leaves the LED lit.
  EXPECT_EQ(mainInt(MAIN_ERROR_LED), 0);
}

TEST_P(AppCommandFrame, DemoModeOnlyRefuses) {
  demoMode = 1;
  select({1});
  setMain(MAIN_ERROR_LED, 1);
  // A marker that is neither 0 nor 1. It survives only if the refusal comes before the flags are
  // filled from the selection boxes.
  chanFlags[5] = 7;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"Модуль ORVEX-2"}));
  EXPECT_EQ(fake_ui::popups().at(0).text, "Панель находится в демо-режиме");
  EXPECT_TRUE(fake_driver::calls().empty());
  EXPECT_EQ(mainInt(MAIN_ERROR_LED), 1);
  EXPECT_EQ(chanFlags[5], 7);
  // The demo refusal returns without opening the gate, where the refusal for a missing channel
  // ends with it at 1.
  EXPECT_EQ(pollEnabled, 0);
  // No control is read, so the selected channel plays no part in the refusal.
  EXPECT_EQ(fake_journal::count("GetCtrlVal"), 0);
  EXPECT_EQ(fake_journal::count("SetCtrlVal"), 0);  // only test's refusal releases control 42
}

TEST_P(AppCommandFrame, OtherEventsDoNothing) {
  select({1});
  // A mouse press reaches the callback as an event of its own, apart from the commit. Acting on
  // both would send the command twice for one click.
  EXPECT_EQ(GetParam().callback(mainPanel(), GetParam().control, EVENT_LEFT_CLICK, nullptr, 0, 0),
            0);
  EXPECT_TRUE(fake_journal::entries().empty());
}

INSTANTIATE_TEST_SUITE_P(AppCommands, AppCommandFrame, ::testing::ValuesIn(kMembers),
                         [](const ::testing::TestParamInfo<Member>& p) { return p.param.name; });

// Warnings are failures too: reported with the driver's text and returned.
class AppCommandFailure : public AppCommands,
                          public ::testing::WithParamInterface<std::tuple<Member, ViStatus>> {};

// Crosses the five commands with an error and a warning. Both must take the same path: one
// message, the LED lit, the gate opened again, and the status both stored and returned unchanged.
TEST_P(AppCommandFailure, IsReportedAndReturned) {
  const auto& [member, failing] = GetParam();
  select({2});
  fake_driver::setDefaultStatus(member.driverFunction, failing);
  // zap sends the channel times first. They have to succeed, so that its failure comes from
  // tlorvex_start and not from an earlier step.
  fake_driver::setDefaultStatus("tlorvex_set_cmd_time", VI_SUCCESS);
  fake_driver::setErrorText(failing, "refused");
  EXPECT_EQ(commit(member.callback, member.control), failing);
  EXPECT_EQ(status, failing);
  ASSERT_EQ(fake_ui::popups().size(), 1u);
  EXPECT_EQ(fake_ui::popups().at(0).title, "Сообщение об ошибке");
  EXPECT_EQ(fake_ui::popups().at(0).text, "refused");
  const fake_driver::Call text = fake_driver::callsOf("tlorvex_error_message").at(0);
  EXPECT_EQ(text.vi, kSession);
  EXPECT_EQ(text.status, failing);
  EXPECT_EQ(mainInt(MAIN_ERROR_LED), 1);
  EXPECT_EQ(pollEnabled, 1);
}

INSTANTIATE_TEST_SUITE_P(AppCommands, AppCommandFailure,
                         ::testing::Combine(::testing::ValuesIn(kMembers),
                                            ::testing::Values(kDriverError, kDriverWarning)),
                         [](const ::testing::TestParamInfo<std::tuple<Member, ViStatus>>& p) {
                           // VISA errors are negative and warnings positive, so the sign picks the
                           // suffix and gives names such as zap1Warning. Test names must be unique
                           // within the suite.
                           return std::string(std::get<0>(p.param).name) +
                                  (std::get<1>(p.param) < 0 ? "Error" : "Warning");
                         });

// The error report asks the driver for the text with whatever session is
// open, 0 included, and shows it as given.
class AppErrorReport : public AppCommands, public ::testing::WithParamInterface<ViSession> {};

TEST_P(AppErrorReport, AsksForTheTextWithTheOpenSession) {
  const ViSession session = GetParam();
  // Replaces the session that openModule set, so that the 0 case runs with the module otherwise in
  // the same state.
  instrSession = session;
  fake_driver::setErrorText(kDriverError, "модуль не отвечает");
  EXPECT_EQ(osch_orvex(kDriverError), 0);
  EXPECT_EQ(osch_orvex(kDriverError), 0);  // two failures, two messages
  const std::vector<fake_driver::Call> texts = fake_driver::callsOf("tlorvex_error_message");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts.at(0).vi, session);
  EXPECT_EQ(texts.at(0).status, kDriverError);
  EXPECT_EQ(popupTitles(),
            (std::vector<std::string>{"Сообщение об ошибке", "Сообщение об ошибке"}));
  EXPECT_EQ(fake_ui::popups().at(1).text, "модуль не отвечает");
  EXPECT_EQ(mainInt(MAIN_ERROR_LED), 1);
  EXPECT_EQ(pollEnabled, 1);
  // Zero here although an error was passed in: a caller of osch_orvex has to store the status
  // itself, as the commands do.
  EXPECT_EQ(status, 0);  // the report leaves the status to its caller
  EXPECT_EQ(instrSession, session);
}

INSTANTIATE_TEST_SUITE_P(AppCommands, AppErrorReport, ::testing::Values(kSession, ViSession{0}),
                         [](const ::testing::TestParamInfo<ViSession>& p) {
                           return p.param != 0 ? std::string("WithASession")
                                               : std::string("WithoutASession");
                         });

TEST_F(AppCommands, ProgrammedStartSendsEachSelectedTimeThenOneStart) {
  select({2, 7, 9});
  setMain(timeCtrl[1], 0.5f);
  setMain(timeCtrl[6], 2.25f);
  // The upper limit of a channel time, which passes through unchanged. The three values differ, so
  // a time sent with the wrong channel would show.
  setMain(timeCtrl[8], 16777.215f);
  setMain(MAIN_COMMON_TIME, 99.0f);  // plays no part

  EXPECT_EQ(commit(zap, MAIN_PROG_START), 0);
  const std::vector<fake_driver::Call> times = fake_driver::callsOf("tlorvex_set_cmd_time");
  ASSERT_EQ(times.size(), 3u);
  EXPECT_EQ(times[0].channel, 2);
  EXPECT_EQ(times[0].time, 0.5);
  EXPECT_EQ(times[1].channel, 7);
  EXPECT_EQ(times[1].time, 2.25);
  EXPECT_EQ(times[2].channel, 9);
  // The driver gets the field's float widened to double. 16777.215f holds 16777.21484375, so a
  // comparison with the double literal 16777.215 would fail.
  EXPECT_EQ(times[2].time, static_cast<double>(16777.215f));
  EXPECT_EQ(commandCalls().back(), "tlorvex_start");
  EXPECT_EQ(fake_driver::callsOf("tlorvex_start").at(0).flags, flagsOf({2, 7, 9}));
  // Only the time fields of selected channels are read.
  int timeReads = 0;
  // A journal entry names the control as "panel,control". Matching that text against the 24 time
  // fields leaves out the reads of the selection boxes, which also go through GetCtrlVal.
  for (const fake_journal::Entry& e : fake_journal::entries())
    for (int i = 0; i < kChannels; i++)
      if (e.op == "GetCtrlVal" &&
          e.detail == std::to_string(mainPanel()) + "," + std::to_string(timeCtrl[i]))
        timeReads++;
  EXPECT_EQ(timeReads, 3);
}

TEST_F(AppCommands, ProgrammedStartFailingAtChannel7StopsThere) {
  select({2, 7, 9});
  // 5 is neither of the values a command writes, so it shows which elements the loop reached.
  for (int i = 0; i < kChannels; i++) chanFlags[i] = 5;  // left by an earlier command
  // The first call, for channel 2, succeeds and the second, for channel 7, fails. Channel 9 is
  // then not tried and tlorvex_start is not sent, so the module does not start on a partly loaded
  // set of times.
  fake_driver::queueStatus("tlorvex_set_cmd_time", {VI_SUCCESS, kDriverError});

  EXPECT_EQ(commit(zap, MAIN_PROG_START), kDriverError);
  EXPECT_EQ(commandCalls(),
            (std::vector<std::string>{"tlorvex_set_cmd_time", "tlorvex_set_cmd_time"}));
  EXPECT_EQ(fake_driver::callsOf("tlorvex_set_cmd_time").at(1).channel, 7);
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"Сообщение об ошибке"}));
  EXPECT_EQ(pollEnabled, 1);
  EXPECT_EQ(status, kDriverError);
  // Channels 1..7 hold the new flags, the later ones keep theirs.
  const std::vector<ViInt16> expected = {0, 1, 0, 0, 0, 0, 1, 5, 5, 5, 5, 5,
                                         5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  // Flags are written in the same pass that sends the times. The pass stops at channel 7, after
  // elements 0 to 6 were written, and elements 7 to 23 keep the 5. The array is therefore only
  // meaningful after a pass that ran to its end.
  EXPECT_EQ(std::vector<ViInt16>(chanFlags, chanFlags + kChannels), expected);
}

TEST_F(AppCommands, SingleChannelCommandsActOnTheFirstSelected) {
  select({3, 5});
  setMain(MAIN_COMMON_TIME, 1.5f);
  setMain(MAIN_MANUAL_SWITCH, 0);
  // A marker in the element of channel 1, which is not selected: filling the flags would turn it
  // into 0. The single-channel commands pass a channel number and leave the array alone.
  chanFlags[0] = 9;

  EXPECT_EQ(commit(zap1, MAIN_COMMAND), 0);
  EXPECT_EQ(commit(zap3, MAIN_MANUAL_COMMAND), 0);
  const fake_driver::Call command = fake_driver::callsOf("tlorvex_command").at(0);
  EXPECT_EQ(command.channel, 3);
  EXPECT_EQ(command.time, 1.5);
  EXPECT_EQ(fake_driver::callsOf("tlorvex_manual_cmd").at(0).channel, 3);
  EXPECT_EQ(chanFlags[0], 9);  // not touched
  // One driver call for each command: the time travels inside tlorvex_command, with no
  // tlorvex_set_cmd_time before it.
  EXPECT_EQ(fake_driver::calls().size(), 2u);
}

TEST_F(AppCommands, GroupCommandsSendTheSelectionAsFlags) {
  select({3, 5});
  setMain(MAIN_COMMON_TIME, 0.001f);
  EXPECT_EQ(commit(zap2, MAIN_GROUP_COMMAND), 0);
  const fake_driver::Call group = fake_driver::callsOf("tlorvex_group_command").at(0);
  EXPECT_EQ(group.flags, flagsOf({3, 5}));
  EXPECT_EQ(group.time, static_cast<double>(0.001f));
  // Collecting the flags walks on through the selection, so channelNo ends at the last selected
  // channel. The single-channel commands stop at the first one, which would be 3 here.
  EXPECT_EQ(channelNo, 5);

  EXPECT_EQ(commit(zap4, MAIN_MANUAL_GROUP), 0);
  EXPECT_EQ(fake_driver::callsOf("tlorvex_manual_group_cmd").at(0).flags, flagsOf({3, 5}));
}

TEST_F(AppCommands, AllChannelsSelected) {
  // select adds to the selection and does not replace it, so 24 calls leave all 24 boxes set.
  for (int ch = 1; ch <= kChannels; ch++) select({ch});
  for (const Member& m : kMembers) commit(m.callback, m.control);
  const std::vector<ViInt16> all(kChannels, 1);
  EXPECT_EQ(fake_driver::callsOf("tlorvex_start").at(0).flags, all);
  // Only zap sends separate times, one for each of the 24 channels. zap1 and zap2 carry the common
  // time in their own call, and the manual commands send none.
  EXPECT_EQ(fake_driver::callsOf("tlorvex_set_cmd_time").size(), 24u);
  EXPECT_EQ(fake_driver::callsOf("tlorvex_set_cmd_time").back().channel, 24);
  EXPECT_EQ(fake_driver::callsOf("tlorvex_group_command").at(0).flags, all);
  EXPECT_EQ(fake_driver::callsOf("tlorvex_manual_group_cmd").at(0).flags, all);
  EXPECT_EQ(fake_driver::callsOf("tlorvex_command").at(0).channel, 1);
  EXPECT_EQ(fake_driver::callsOf("tlorvex_manual_cmd").at(0).channel, 1);
}

// The switch reads 1 for "off": the module gets the inverse of its value.
TEST_F(AppCommands, ManualCommandsSendTheInverseOfTheSwitch) {
  select({24});
  // The inverse is logical, not arithmetic: any nonzero switch value sends 0. With 1 - x the value
  // 5 would give -4, and a test for exactly 1 would send 1 for both 5 and -1.
  const std::pair<int, ViInt16> rows[] = {{1, 0}, {0, 1}, {5, 0}, {-1, 0}};
  for (const auto& [switchValue, sent] : rows) {
    // Empties the call log, so that at(0) below is this row's call and not the first row's.
    fake_driver::reset();
    setMain(MAIN_MANUAL_SWITCH, switchValue);
    commit(zap3, MAIN_MANUAL_COMMAND);
    commit(zap4, MAIN_MANUAL_GROUP);
    EXPECT_EQ(fake_driver::callsOf("tlorvex_manual_cmd").at(0).state, sent) << switchValue;
    EXPECT_EQ(fake_driver::callsOf("tlorvex_manual_cmd").at(0).channel, 24);
    EXPECT_EQ(fake_driver::callsOf("tlorvex_manual_group_cmd").at(0).state, sent) << switchValue;
  }
}

TEST_F(AppCommands, SelectionButtonsSetEveryBoxAlsoInDemoMode) {
  demoMode = 1;
  pollEnabled = 1;
  EXPECT_EQ(commit(o_u, MAIN_SELECT_ALL), 0);
  // The boxes are checked after each button, since the last button alone would hide a fault in the
  // two before it.
  for (int i = 0; i < kChannels; i++) EXPECT_EQ(mainInt(selCtrl[i]), 1);
  EXPECT_EQ(commit(o_u2, MAIN_SELECT_NONE), 0);
  for (int i = 0; i < kChannels; i++) EXPECT_EQ(mainInt(selCtrl[i]), 0);
  EXPECT_EQ(commit(o_u1, MAIN_SELECT_ALL_2), 0);
  for (int i = 0; i < kChannels; i++) EXPECT_EQ(mainInt(selCtrl[i]), 1);
  // Three buttons with 24 boxes each make 72 writes; a box is written whatever it held before.
  EXPECT_EQ(fake_journal::count("SetCtrlVal"), 72);
  EXPECT_TRUE(fake_driver::calls().empty());
  EXPECT_TRUE(fake_ui::popups().empty());
  EXPECT_EQ(o_u(mainPanel(), MAIN_SELECT_ALL, EVENT_LEFT_CLICK, nullptr, 0, 0), 0);
  EXPECT_EQ(fake_journal::count("SetCtrlVal"), 72);
}

}  // namespace
}  // namespace orvex_test

namespace orvex_test {
namespace {

// A time field holding a refused entry stops the timed commands before
// anything is sent: one message names the field, the entry and the range,
// and the field gets the focus. The manual commands carry no time.
TEST_F(AppCommands, ARefusedTimeIsNeverSent) {
  // Gives, for one timed command, the field that blocks it: zap reads the selected channels' own
  // fields, while zap1 and zap2 read the common one.
  struct Row {
    const char* name;
    CtrlCallbackPtr callback;
    int button;
    int field;  // the refused one
    const char* text;
  };
  const Row rows[] = {
      {"zap", zap, MAIN_PROG_START, timeCtrl[6],
       "Время канала 7 не принято: «20000». Допустимо от 0,001 до 16777,215 с."
       " В поле оставлено прежнее значение 1,000 с."},
      {"zap1", zap1, MAIN_COMMAND, MAIN_COMMON_TIME,
       "Общее время не принято: «20000». Допустимо от 0,001 до 16777,215 с."
       " В поле оставлено прежнее значение 1,000 с."},
      {"zap2", zap2, MAIN_GROUP_COMMAND, MAIN_COMMON_TIME,
       "Общее время не принято: «20000». Допустимо от 0,001 до 16777,215 с."
       " В поле оставлено прежнее значение 1,000 с."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // One test body runs all the rows, so the fixture's work is repeated by hand. The fakes and
    // the module state are cleared first, then the panels are declared again, and only then can
    // SetUp, openModule and select work on them.
    fake_driver::reset();
    fake_ui::reset();
    resetModuleState();
    declareOrvexPanels();
    PanelsTest::SetUp();
    openModule();
    // The refused field of channel 7 is second among those selected. Checking each field just
    // before sending its time would already have sent channel 2's, so zap has to check all of them
    // first.
    select({2, 7, 9});
    fake_ui::refuseEntry(mainPanel(), row.field, "20000");
    pollEnabled = 1;
    EXPECT_EQ(commit(row.callback, row.button), 0);
    EXPECT_TRUE(commandCalls().empty()) << "nothing sent, not even the first row's time";
    ASSERT_EQ(fake_ui::popups().size(), 1u);
    EXPECT_EQ(fake_ui::popups()[0].title, "ORVEX-2");
    EXPECT_EQ(fake_ui::popups()[0].text, row.text);
    // The focus goes to the refused field, not to the button, so the user can correct the entry at
    // once.
    EXPECT_EQ(fake_ui::activeControl(), (std::pair<int, int>{mainPanel(), row.field}));
    EXPECT_EQ(pollEnabled, 1) << "the refusal changes nothing";
  }
  // A refused row that is not selected is not read; the manual commands go.
  fake_ui::refuseEntry(mainPanel(), timeCtrl[6], "");
  fake_ui::refuseEntry(mainPanel(), MAIN_COMMON_TIME, "");
  // Channel 4 is not among 2, 7 and 9, so its refused entry must not hold up zap.
  fake_ui::refuseEntry(mainPanel(), timeCtrl[3], "abc");
  fake_driver::reset();
  EXPECT_EQ(commit(zap, MAIN_PROG_START), 0);
  EXPECT_EQ(commit(zap3, MAIN_MANUAL_COMMAND), 0);
  fake_ui::refuseEntry(mainPanel(), MAIN_COMMON_TIME, "1,0005");
  EXPECT_EQ(commit(zap4, MAIN_MANUAL_GROUP), 0);
  EXPECT_EQ(commandCalls(),
            (std::vector<std::string>{"tlorvex_set_cmd_time", "tlorvex_set_cmd_time",
                                      "tlorvex_set_cmd_time", "tlorvex_start", "tlorvex_manual_cmd",
                                      "tlorvex_manual_group_cmd"}));
}

// A time the 32-bit float cannot carry to the millisecond is named with the
// nearest that it can.
TEST_F(AppCommands, ATimeWithMoreThanThreeDecimalsSaysWhy) {
  select({1});
  // The value lies inside the range but has four decimals. The message therefore adds a sentence
  // on the 0,001 s step, which the out-of-range entry 20000 does not get.
  fake_ui::refuseEntry(mainPanel(), MAIN_COMMON_TIME, "1,0005");
  EXPECT_EQ(commit(zap1, MAIN_COMMAND), 0);
  EXPECT_TRUE(commandCalls().empty());
  ASSERT_EQ(fake_ui::popups().size(), 1u);
  EXPECT_EQ(fake_ui::popups()[0].text,
            "Общее время не принято: «1,0005». Допустимо от 0,001 до 16777,215 с. Время "
            "задаётся с точностью 0,001 с. В поле оставлено прежнее значение 1,000 с.");
}

TEST_F(AppCommands, ATimeTheModuleCannotGetExactlyNamesTheNearestItCan) {
  select({1});
  // Within the range and with three decimals, but between 16384 and 32768 neighbouring floats lie
  // 1/512 s apart, about 0,00195. The neighbours of 16500,001 are 16500 and 16500,001953125, shown
  // as 16500,000 and 16500,002. The range is left out of this message because the entry does not
  // break it.
  fake_ui::refuseEntry(mainPanel(), MAIN_COMMON_TIME, "16500,001");
  EXPECT_EQ(commit(zap1, MAIN_COMMAND), 0);
  EXPECT_TRUE(commandCalls().empty());
  ASSERT_EQ(fake_ui::popups().size(), 1u);
  EXPECT_EQ(fake_ui::popups()[0].text,
            "Общее время не принято: «16500,001». Так точно время не передаётся; ближайшие "
            "точные — 16500,000 и 16500,002 с."
            " В поле оставлено прежнее значение 1,000 с.");
}

}  // namespace
}  // namespace orvex_test
