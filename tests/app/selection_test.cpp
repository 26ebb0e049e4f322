// Module selection: the list of ORVEX-2 modules, opening a session on the
// chosen one, the change of module, and the panel reset.
#include "app/orvex.cpp"
#include "tests/app/module_fixture.h"

namespace orvex_test {
namespace {

// Shared base for the tests in this group. A test either fills instrTable by hand and lists it, or
// calls openModule() to start with entry 0 open under kSession, which shows as identity {0, 0, 5,
// 1}.
class AppSelection : public PanelsTest {
 protected:
  void listTable() { SetListInstrs(); }
  // Takes a position in the list, not an index into instrTable. The two agree only while the
  // listed entries are contiguous from index 0: with entries 0 and 255 listed, position 1 carries
  // value 255. The list must be filled first, so listTable() comes before this call.
  void choose(int listPosition) {
    fake_ui::selectListIndex(selectPanel(), SELECT_LIST, listPosition);
  }
  // Order matters when reading the expectations: interface, mainframe, slot, indicator. The
  // logical address is not part of it. A record made with (5, 24, 1, 2) is slot 5, address 24,
  // interface 1, mainframe 2, so once open it gives {1, 2, 5, 1}.
  std::vector<int> identity() {
    return {mainInt(MAIN_INTF_NUM), mainInt(MAIN_MAINFRAME_LA), mainInt(MAIN_SLOT),
            mainInt(MAIN_MODULE_LED)};
  }
};

TEST_F(AppSelection, ListLineHasFiveRightAlignedColumnsOf58Characters) {
  instrTable[0] = orvexRecord("VXI0::24::INSTR", 5, 24);
  ASSERT_EQ(SetListInstrs(), 1);
  const std::vector<fake_ui::ListItem> items = fake_ui::listItems(selectPanel(), SELECT_LIST);
  ASSERT_EQ(items.size(), 1u);
  // The column widths are 8, 13, 13, 13 and 11, which add up to 58. Padding shrinks as the number
  // grows: "5" gets 12 spaces, but "24" gets 11, to end its column at the same place.
  const std::string expected = std::string(7, ' ') + "0" + std::string(12, ' ') + "0" +
                               std::string(12, ' ') + "5" + std::string(11, ' ') + "24" +
                               std::string(8, ' ') + "107";
  EXPECT_EQ(items[0].label, expected);
  EXPECT_EQ(items[0].label.size(), 58u);
  // The item's value is the index into instrTable, which is what opening relies on later; the
  // label is for display.
  EXPECT_EQ(items[0].value, 0);
}

TEST_F(AppSelection, ListsOnlyOrvexEntriesWithTheirTableIndex) {
  instrTable[0] = orvexRecord("VXI0::1::INSTR", 1, 1);
  instrTable[1] = orvexRecord("VXI0::2::INSTR", 2, 2);
  instrTable[1].modelCode = 0x108;                      // another instrument
  instrTable[2] = orvexRecord("VXI0::3::INSTR", 3, 0);  // la 0: an empty entry
  // Index 255 is the highest one accepted, since the refusal cases below reject 256. The gap after
  // entry 2 shows that the scan does not stop at the first empty entry.
  instrTable[255] = orvexRecord("VXI3::200::INSTR", 12, 200, 3, 1);
  ASSERT_EQ(SetListInstrs(), 2);
  ASSERT_EQ(SetListInstrs(), 2);  // refilled, not appended
  const std::vector<fake_ui::ListItem> items = fake_ui::listItems(selectPanel(), SELECT_LIST);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].value, 0);
  EXPECT_EQ(items[1].value, 255);
  EXPECT_EQ(items[1].label, "       3            1           12          200        107");
}

// Steps that fail before anything is opened change nothing and show nothing.
struct RefusalCase {
  const char* name;
  // A plain function pointer, so the lambdas that fill it cannot capture. They reach the list
  // through the panel handle and the table through the global instrTable.
  void (*arrange)(AppSelection&, int selectPanel);
};

class AppSelectionRefusal : public AppSelection,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(AppSelectionRefusal, ReturnsMinusOneAndKeepsTheOpenModule) {
  openModule();
  // Entry 1 is a valid module, so a refusal can come only from what the case arranges next.
  instrTable[1] = orvexRecord("VXI0::30::INSTR", 6, 30);
  GetParam().arrange(*this, selectPanel());
  // Cleared after the arrangement, so that the SetCtrlVal count below covers SetCurInstr() alone.
  fake_journal::reset();

  EXPECT_EQ(SetCurInstr(), -1);
  EXPECT_EQ(curInstr, &instrTable[0]);
  EXPECT_EQ(instrSession, kSession);
  EXPECT_TRUE(fake_driver::calls().empty());
  EXPECT_TRUE(fake_ui::popups().empty());
  EXPECT_EQ(fake_journal::count("SetCtrlVal"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    AppSelection, AppSelectionRefusal,
    ::testing::Values(
        RefusalCase{"EmptyList", [](AppSelection&, int) {}},
        RefusalCase{"ListValueUnreadable",
                    [](AppSelection&, int p) {
                      // The item points at the valid entry 1; without the forced read failure it
                      // would be opened.
                      InsertListItem(p, SELECT_LIST, -1, "x", 1);
                      fake_ui::failGetCtrlVal(p, SELECT_LIST, UIE_BAD_VALUE);
                    }},
        RefusalCase{"ValueAboveTheTable",
                    [](AppSelection&, int p) { InsertListItem(p, SELECT_LIST, -1, "x", 256); }},
        RefusalCase{"NegativeValue",
                    [](AppSelection&, int p) { InsertListItem(p, SELECT_LIST, -1, "x", -1); }},
        RefusalCase{"NotAnOrvex",
                    [](AppSelection&, int p) {
                      // Changes the entry while an item still refers to it. The model code must
                      // therefore be checked again on opening, not just when the list is built.
                      instrTable[1].modelCode = 0x100;
                      InsertListItem(p, SELECT_LIST, -1, "x", 1);
                    }}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return p.param.name; });

TEST_F(AppSelection, OpensTheChosenModuleAndShowsItsIdentity) {
  instrTable[0] = orvexRecord("VXI0::10::INSTR", 3, 10);
  instrTable[1] = orvexRecord("VXI1::24::INSTR", 5, 24, 1, 2);
  listTable();
  choose(1);
  // The gate is opened beforehand so that the last check can show it is still open after the
  // module has been opened.
  pollEnabled = 1;

  EXPECT_EQ(SetCurInstr(), 0);
  // Opened, the module's states are read at once.
  ASSERT_EQ(fake_driver::functions(), (std::vector<std::string>{"tlorvex_init", "tlorvex_state"}));
  const fake_driver::Call& init = fake_driver::calls().at(0);
  EXPECT_EQ(init.function, "tlorvex_init");
  EXPECT_EQ(init.rsrcName, "VXI1::24::INSTR");
  EXPECT_EQ(init.idQuery, 1);
  EXPECT_EQ(init.reset, 1);
  EXPECT_EQ(instrSession, kSession);
  // The handle is kept in two places, instrSession and the table entry, and both must agree after
  // an open.
  EXPECT_EQ(instrTable[1].session, kSession);
  EXPECT_EQ(curInstr, &instrTable[1]);
  EXPECT_EQ(identity(), (std::vector<int>{1, 2, 5, 1}));
  EXPECT_TRUE(fake_ui::popups().empty());
  EXPECT_EQ(fake_journal::count("DefaultPanel"), 0);  // nothing was open: no reset
  EXPECT_EQ(pollEnabled, 1);
}

TEST_F(AppSelection, InitWarningIsShownAndTheSessionUsed) {
  instrTable[0] = orvexRecord("VXI0::24::INSTR", 5, 24);
  listTable();
  // VISA warnings are positive and errors are negative. A positive status from init still yields a
  // usable session, so the text is shown and the open goes on.
  fake_driver::queueStatus("tlorvex_init", {VI_WARN_NSUP_ID_QUERY});
  fake_driver::setErrorText(VI_WARN_NSUP_ID_QUERY, "no id query");

  EXPECT_EQ(SetCurInstr(), 0);
  ASSERT_EQ(fake_ui::popups().size(), 1u);
  EXPECT_EQ(fake_ui::popups().at(0).title, "Панель инструмента ORVEX-2");
  EXPECT_EQ(fake_ui::popups().at(0).text, "no id query");
  EXPECT_EQ(fake_driver::callsOf("tlorvex_error_message").at(0).vi, kSession);
  EXPECT_EQ(instrSession, kSession);
  EXPECT_EQ(mainInt(MAIN_MODULE_LED), 1);
}

TEST_F(AppSelection, InitFailureLeavesNoSession) {
  instrTable[0] = orvexRecord("VXI0::24::INSTR", 5, 24);
  listTable();
  // Lit beforehand, so the final check proves that a failed open turns the indicator off.
  setMain(MAIN_MODULE_LED, 1);
  fake_driver::queueStatus("tlorvex_init", {VI_ERROR_FAIL_ID_QUERY});
  // The failing init hands back 0x77 instead of kSession. That handle is needed once, to fetch the
  // error text, and must then be dropped: both session fields end at 0, while curInstr stays on
  // the chosen entry.
  fake_driver::setInitSession(kSession, 0x77);  // what this init leaves behind on failure
  fake_driver::setErrorText(VI_ERROR_FAIL_ID_QUERY, "not an ORVEX-2");

  EXPECT_EQ(SetCurInstr(), -1);
  const fake_driver::Call text = fake_driver::callsOf("tlorvex_error_message").at(0);
  EXPECT_EQ(text.vi, 0x77u);
  EXPECT_EQ(text.status, VI_ERROR_FAIL_ID_QUERY);
  ASSERT_EQ(fake_ui::popups().size(), 1u);
  EXPECT_EQ(fake_ui::popups().at(0).title, "Панель инструмента ORVEX-2");
  EXPECT_EQ(fake_ui::popups().at(0).text, "not an ORVEX-2");
  EXPECT_EQ(instrSession, 0u);
  EXPECT_EQ(instrTable[0].session, 0u);
  EXPECT_EQ(curInstr, &instrTable[0]);
  EXPECT_EQ(mainInt(MAIN_MODULE_LED), 0);
}

TEST_F(AppSelection, ChangeOfModuleResetsAndClosesTheOpenOneFirst) {
  openModule();
  instrTable[1] = orvexRecord("VXI0::30::INSTR", 6, 30, 0, 4);
  listTable();
  choose(1);
  // A handle different from kSession lets the checks tell the old session, which gets the reset
  // and close, from the new one.
  fake_driver::setInitSession(0x6000);
  fake_journal::reset();

  EXPECT_EQ(SetCurInstr(), 0);
  EXPECT_EQ(fake_driver::functions(),
            (std::vector<std::string>{"tlorvex_reset", "tlorvex_close", "tlorvex_init",
                                      "tlorvex_state"}));
  EXPECT_EQ(fake_driver::callsOf("tlorvex_reset").at(0).vi, kSession);
  EXPECT_EQ(fake_driver::callsOf("tlorvex_close").at(0).vi, kSession);
  EXPECT_EQ(instrTable[0].session, 0u);
  EXPECT_EQ(instrTable[1].session, 0x6000u);
  EXPECT_EQ(instrSession, 0x6000u);
  EXPECT_EQ(identity(), (std::vector<int>{0, 4, 6, 1}));
  // The panels are reset and redrawn before the old module is reset.
  EXPECT_LT(fake_journal::indexOf("DefaultPanel", 2), fake_journal::indexOf("ProcessDrawEvents"));
  EXPECT_LT(fake_journal::indexOf("ProcessDrawEvents"), fake_journal::indexOf("tlorvex_reset"));
}

TEST_F(AppSelection, FailedInitAfterAChangeShowsTheNewIdentityWithTheIndicatorOff) {
  openModule();
  instrTable[1] = orvexRecord("VXI0::30::INSTR", 6, 30, 0, 4);
  listTable();
  choose(1);
  // A default status answers each init call, unlike a queued one, which is used up by a single
  // call.
  fake_driver::setDefaultStatus("tlorvex_init", VI_ERROR_RSRC_NFOUND);

  EXPECT_EQ(SetCurInstr(), -1);
  EXPECT_EQ(identity(), (std::vector<int>{0, 4, 6, 0}));
  // The old session was closed before init was tried, so a failure does not bring the previous
  // module back.
  EXPECT_EQ(instrSession, 0u);
  W_HELP2(0, 0, nullptr, mainPanel());  // driver calls now go to session 0
  EXPECT_EQ(fake_driver::callsOf("tlorvex_revision_query").at(0).vi, 0u);
}

TEST_F(AppSelection, ModuleIndicatorFollowsTheSessionThroughAReset) {
  // After a failed open the identity shows the chosen module and the
  // indicator stays off through a reset; with a session open a reset lights it.
  instrTable[0] = orvexRecord("VXI0::24::INSTR", 5, 24);
  listTable();
  // One failure is queued, so the first open fails and the second succeeds without further setup.
  fake_driver::queueStatus("tlorvex_init", {VI_ERROR_RSRC_NFOUND});
  ASSERT_EQ(SetCurInstr(), -1);
  EXPECT_EQ(commit(reset_main, MAIN_RESET), 0);
  EXPECT_EQ(identity(), (std::vector<int>{0, 0, 5, 0}));

  ASSERT_EQ(SetCurInstr(), 0);
  // Cleared by hand, so the indicator can be 1 afterwards only if the reset wrote it.
  setMain(MAIN_MODULE_LED, 0);
  EXPECT_EQ(commit(reset_main, MAIN_RESET), 0);
  EXPECT_EQ(identity(), (std::vector<int>{0, 0, 5, 1}));
}

TEST_F(AppSelection, EveryCommitAndLeftClickOnTheListReopens) {
  openModule();
  listTable();
  SelList(selectPanel(), SELECT_LIST, EVENT_COMMIT, nullptr, 0, 0);
  SelList(selectPanel(), SELECT_LIST, EVENT_LEFT_CLICK, nullptr, 0, 0);
  SelList(selectPanel(), SELECT_LIST, 2, nullptr, 0, 0);  // a double click does nothing
  SI_ok(selectPanel(), SELECT_OK, EVENT_COMMIT, nullptr, 0, 0);
  SI_ok(selectPanel(), SELECT_OK, EVENT_LEFT_CLICK, nullptr, 0, 0);
  // Three of the five events open the module: the commit and the left click on the list, and the
  // commit on the OK button. Choosing the module that is already open is no shortcut; each time it
  // is reset, closed and initialised again, hence three of each call.
  EXPECT_EQ(fake_driver::callsOf("tlorvex_init").size(), 3u);
  EXPECT_EQ(fake_driver::callsOf("tlorvex_close").size(), 3u);
  EXPECT_EQ(fake_driver::callsOf("tlorvex_reset").size(), 3u);
  EXPECT_EQ(identity(), (std::vector<int>{0, 0, 5, 1}));
}

TEST_F(AppSelection, SelectionMenuListsTheSameEntriesAndShowsThePanel) {
  instrTable[0] = orvexRecord("VXI0::24::INSTR", 5, 24);
  instrTable[1] = orvexRecord("VXI0::25::INSTR", 6, 25);
  W_Selekt(0, 0, nullptr, mainPanel());
  // The second call shows that the list is refilled: two entries stay two lines, not four, though
  // the panel is displayed each time.
  W_Selekt(0, 0, nullptr, mainPanel());
  EXPECT_EQ(fake_ui::listItems(selectPanel(), SELECT_LIST).size(), 2u);
  EXPECT_EQ(listedCount, 2);
  EXPECT_TRUE(fake_ui::isVisible(selectPanel()));
  EXPECT_EQ(fake_journal::count("DisplayPanel"), 2);
}

TEST_F(AppSelection, InDemoModeTheListIsEmptyAndOpeningDoesNothing) {
  demoMode = 1;
  W_Selekt(0, 0, nullptr, mainPanel());
  EXPECT_TRUE(fake_ui::listItems(selectPanel(), SELECT_LIST).empty());
  EXPECT_TRUE(fake_ui::isVisible(selectPanel()));
  // The callback returns 0 even though nothing was opened, and the refusal is silent.
  EXPECT_EQ(SI_ok(selectPanel(), SELECT_OK, EVENT_COMMIT, nullptr, 0, 0), 0);
  EXPECT_TRUE(fake_driver::calls().empty());
  EXPECT_TRUE(fake_ui::popups().empty());
}

TEST_F(AppSelection, ResetWithNoModuleChosenLeavesTheIdentityAtItsDefaults) {
  // Values unlike the defaults, so the zeros expected below must come from the reset.
  setMain(MAIN_INTF_NUM, 9);
  setMain(MAIN_SLOT, 9);
  setMain(MAIN_MODULE_LED, 1);
  EXPECT_EQ(commit(reset_main, MAIN_RESET), 0);
  EXPECT_EQ(identity(), (std::vector<int>{0, 0, 0, 0}));
  // Nothing is written but the note that the states are not read.
  for (const fake_journal::Entry& e : fake_journal::entries()) {
    if (e.op == "SetCtrlVal") {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test
      // on panel and control number. The comma after 131 keeps a number such as 1310 from
      // matching.
      EXPECT_EQ(e.detail.rfind(std::to_string(mainPanel()) + ",131,", 0), 0u) << e.detail;
    }
  }
  EXPECT_EQ(fake_journal::count("DefaultPanel"), 3);
  ASSERT_EQ(fake_driver::callsOf("tlorvex_reset").size(), 1u);
  // The driver reset is still issued when no module is open, with session 0.
  EXPECT_EQ(fake_driver::callsOf("tlorvex_reset").at(0).vi, 0u);
}

TEST_F(AppSelection, ResetReturnsAllThreePanelsToDefaultsAndRewritesTheIdentity) {
  openModule();
  select({1, 2});
  setMain(MAIN_ERROR_LED, 1);
  fake_ui::setValue(aboutPanel(), ABOUT_DRIVER, std::string("rev 9"));
  EXPECT_EQ(commit(reset_main, MAIN_RESET), 0);
  EXPECT_EQ(mainInt(selCtrl[0]), 0);
  EXPECT_EQ(mainInt(MAIN_ERROR_LED), 0);
  EXPECT_EQ(fake_ui::textValue(aboutPanel(), ABOUT_DRIVER), "initial");
  // Defaulting the main panel clears these fields, as the test without a module shows with {0, 0,
  // 0, 0}. They must be written again afterwards from the open module.
  EXPECT_EQ(identity(), (std::vector<int>{0, 0, 5, 1}));
  const std::vector<fake_journal::Entry>& j = fake_journal::entries();
  std::vector<std::string> defaulted;
  for (const fake_journal::Entry& e : j)
    if (e.op == "DefaultPanel") defaulted.push_back(e.detail);
  EXPECT_EQ(defaulted,
            (std::vector<std::string>{std::to_string(mainPanel()), std::to_string(selectPanel()),
                                      std::to_string(aboutPanel())}));
}

TEST_F(AppSelection, ResetFailureIsReportedAndAWarningIsNot) {
  openModule();
  // The first press takes the error, the second the warning. Both end up in status, but the
  // warning adds no pop-up and leaves the error indicator off. The reset that follows a self-test
  // differs: there a warning is reported like an error.
  fake_driver::queueStatus("tlorvex_reset", {kDriverError, kDriverWarning});
  commit(reset_main, MAIN_RESET);
  EXPECT_EQ(status, kDriverError);
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"Сообщение об ошибке"}));
  EXPECT_EQ(mainInt(MAIN_ERROR_LED), 1);

  commit(reset_main, MAIN_RESET);
  EXPECT_EQ(status, kDriverWarning);
  EXPECT_EQ(fake_ui::popups().size(), 1u);
  EXPECT_EQ(mainInt(MAIN_ERROR_LED), 0);
}

TEST_F(AppSelection, ResetInDemoModeOnlyRefuses) {
  // A module is open, so the refusal is due to demo mode and not to a missing session.
  openModule();
  demoMode = 1;
  EXPECT_EQ(commit(reset_main, MAIN_RESET), 0);
  EXPECT_EQ(popupTitles(), (std::vector<std::string>{"Модуль ORVEX-2"}));
  EXPECT_EQ(fake_ui::popups().at(0).text, "Панель находится в демо-режиме");
  EXPECT_TRUE(fake_driver::calls().empty());
  // The mode is checked before any panel is touched, so a refused reset leaves the displayed
  // values as they were.
  EXPECT_EQ(fake_journal::count("DefaultPanel"), 0);
  EXPECT_EQ(fake_journal::count("SetCtrlVal"), 0);
}

}  // namespace
}  // namespace orvex_test
