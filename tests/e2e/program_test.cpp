// The program as an operator meets it, against the simulated VXI system.
#include <map>
#include <string>

#include "app/orvex.h"
#include "program_fixture.h"
#include "ui/help/help_file.h"
#include "ui/runtime/panel_runtime.h"

using uitest::PopupKind;

namespace {
// Compared word for word with every refusal in the demo-mode test.
const char* kDemoRefusal = "Панель находится в демо-режиме";
}

TEST_F(ProgramTest, DefaultSystemOpensTheModuleAndShowsAGroupCommandComingAndGoing) {
  // This is the fixture's runProgram, which takes the steps to perform as a lambda; it is not the
  // function of the same name that starts a child process.
  int rc = runProgram([this] {
    EXPECT_TRUE(popups.empty()) << popups.front().title << ": " << popups.front().text;
    EXPECT_FALSE(uitest::panelVisible(kSelect));
    EXPECT_EQ(intValue(kMain, MAIN_INTF_NUM), 0);
    EXPECT_EQ(intValue(kMain, MAIN_MAINFRAME_LA), 0);
    EXPECT_EQ(intValue(kMain, MAIN_SLOT), 5);
    EXPECT_EQ(intValue(kMain, MAIN_MODULE_LED), 1);

    // The states are read from the start, before any command.
    EXPECT_EQ(uitest::displayedText(kMain, 131), "");
    // No command has been sent yet, so a count that grows over one tick can only come from the
    // periodic reading of the states.
    const auto readsBefore = registerReads();
    tick();
    EXPECT_GT(registerReads(), readsBefore);

    select(3);
    select(5);
    typeTime(MAIN_COMMON_TIME, "0.3");
    ASSERT_EQ(uitest::click(kMain, MAIN_GROUP_COMMAND), 0);
    EXPECT_TRUE(eventually([&] { return statesOf({3, 5}) == "11"; }));
    // All channels are checked, not just the two selected, so a command that reached a neighbour
    // would fail here.
    for (int ch = 1; ch <= kChannels; ++ch)
      EXPECT_EQ(stateShown(ch), (ch == 3 || ch == 5) ? "1" : "0") << "channel " << ch;
    // Colours are compared with each other, not with a fixed value: channels 3 and 5 are on and
    // must match, and channel 1, which was not selected, must differ. The arrays count from 0, so
    // index 2 is channel 3.
    EXPECT_EQ(uitest::displayedColour(kMain, stateCtrl[2]),
              uitest::displayedColour(kMain, stateCtrl[4]));
    EXPECT_NE(uitest::displayedColour(kMain, stateCtrl[2]),
              uitest::displayedColour(kMain, stateCtrl[0]));

    // The typed 0.3 s is 300 ms; 350 ms puts the clock just past the end of the pulse.
    advanceClock(350);
    EXPECT_TRUE(eventually([&] { return statesOf({3, 5}) == "00"; })) << statesOf({3, 5});
    EXPECT_EQ(intValue(kMain, MAIN_ERROR_LED), 0);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(popupsTitled("Сообщение об ошибке").empty());
}

// After a menu action the states shown are read again, and while they are not
// read (help armed, no command yet) the note beside them says so.
TEST_F(ProgramTest, StatesAreNotShownAsLiveAfterAMenuAction) {
  // Only the beginning of the note is fixed here; what follows it is left out of the comparison.
  const std::string kStopped = "Состояния каналов не обновляются с ";
  runProgram([&] {
    EXPECT_EQ(uitest::displayedText(kMain, 131), "") << "read from the start";
    select(1);
    select(2);
    // Six seconds keep the channels on through the steps in between, and each later advance of
    // 6100 ms is just enough to end the pulse.
    typeTime(MAIN_COMMON_TIME, "6");
    ASSERT_EQ(uitest::click(kMain, MAIN_GROUP_COMMAND), 0);
    ASSERT_TRUE(eventually([&] { return statesOf({1, 2}) == "11"; }));
    EXPECT_EQ(uitest::displayedText(kMain, 131), "");

    // О программе, then the command ends: the display follows.
    ASSERT_EQ(uitest::triggerMenuItem(kMain, "W_HELP2"), 0);
    ASSERT_TRUE(uitest::panelVisible(kAbout));
    advanceClock(6100);
    EXPECT_TRUE(eventually([&] { return statesOf({1, 2}) == "00"; })) << statesOf({1, 2});

    // Help armed: no reads, and the panel says so until the help request is over.
    ASSERT_EQ(uitest::click(kMain, MAIN_GROUP_COMMAND), 0);
    ASSERT_TRUE(eventually([&] { return statesOf({1, 2}) == "11"; }));
    ASSERT_EQ(uitest::triggerMenuItem(kMain, "W_HELP3"), 0);
    // Counted after help is armed, so that the three ticks below must add nothing at all.
    const auto reads = registerReads();
    tick(3);
    EXPECT_EQ(registerReads(), reads);
    // rfind with position 0 matches only at the start of the text, which makes this a test for the
    // prefix.
    EXPECT_EQ(uitest::displayedText(kMain, 131).rfind(kStopped, 0), 0u)
        << uitest::displayedText(kMain, 131);
    ASSERT_EQ(uitest::click(kMain, MAIN_ERROR_LED), 0);  // the help request
    advanceClock(6100);
    EXPECT_TRUE(eventually([&] { return statesOf({1, 2}) == "00"; })) << statesOf({1, 2});
    EXPECT_EQ(uitest::displayedText(kMain, 131), "");

    // Reset, the manual and the selection menu resume the reads as well.
    for (const char* menu : {"W_HELP1", "W_Selekt"}) {
      ASSERT_EQ(uitest::click(kMain, MAIN_GROUP_COMMAND), 0);
      ASSERT_TRUE(eventually([&] { return statesOf({1, 2}) == "11"; })) << menu;
      ASSERT_EQ(uitest::triggerMenuItem(kMain, menu), 0);
      advanceClock(6100);
      EXPECT_TRUE(eventually([&] { return statesOf({1, 2}) == "00"; })) << menu;
    }
    ASSERT_EQ(uitest::click(kMain, MAIN_RESET), 0);
    EXPECT_TRUE(eventually([&] { return uitest::displayedText(kMain, 131).empty(); }))
        << "after Reset: " << uitest::displayedText(kMain, 131);
  });
}

// Three channels start together with 0.2, 0.5 and 1 s. The clock then stands at 300, 600 and 1100
// ms after the advances, so exactly one more channel has gone off at each check: "011", "001",
// "000".
TEST_F(ProgramTest, ProgrammedStartGivesEachChannelItsOwnTime) {
  runProgram([this] {
    select(2);
    select(7);
    select(9);
    typeTime(timeCtrl[1], "0.2");
    typeTime(timeCtrl[6], "0.5");
    typeTime(timeCtrl[8], "1");
    ASSERT_EQ(uitest::click(kMain, MAIN_PROG_START), 0);
    // The digits follow the order of the list, not the channel numbers. Channel 1 comes last as a
    // control: it was not selected and must stay 0.
    EXPECT_TRUE(eventually([&] {
      return statesOf({2, 7, 9, 1}) == "1110";
    })) << statesOf({2, 7, 9, 1});

    advanceClock(300);
    EXPECT_TRUE(eventually([&] { return statesOf({2, 7, 9}) == "011"; })) << statesOf({2, 7, 9});
    advanceClock(300);
    EXPECT_TRUE(eventually([&] { return statesOf({2, 7, 9}) == "001"; })) << statesOf({2, 7, 9});
    advanceClock(500);
    EXPECT_TRUE(eventually([&] { return statesOf({2, 7, 9}) == "000"; })) << statesOf({2, 7, 9});
  });
  EXPECT_TRUE(popupsBesidesExit().empty());
}

TEST_F(ProgramTest, ManualSwitchTurnsChannelsOnAndOff) {
  runProgram([this] {
    select(4);
    select(6);
    // The switch's "ВКЛ" position switches on: the single command acts on
    // the lowest selected channel only.
    ASSERT_EQ(uitest::chooseSwitchPosition(kMain, MAIN_MANUAL_SWITCH, 0), 0);
    ASSERT_EQ(uitest::click(kMain, MAIN_MANUAL_COMMAND), 0);
    EXPECT_TRUE(eventually([&] { return statesOf({4, 6}) == "10"; })) << statesOf({4, 6});

    // Channel 4 is already on from the single command, so the group command must add channel 6
    // without switching 4 off.
    ASSERT_EQ(uitest::click(kMain, MAIN_MANUAL_GROUP), 0);
    advanceClock(60000);  // manual states hold until the next command
    EXPECT_TRUE(eventually([&] { return statesOf({4, 6}) == "11"; })) << statesOf({4, 6});

    // Position 1 is the off side of the switch, and one group command clears both channels.
    ASSERT_EQ(uitest::chooseSwitchPosition(kMain, MAIN_MANUAL_SWITCH, 1), 0);
    ASSERT_EQ(uitest::click(kMain, MAIN_MANUAL_GROUP), 0);
    EXPECT_TRUE(eventually([&] { return statesOf({4, 6}) == "00"; })) << statesOf({4, 6});
  });
  EXPECT_TRUE(popupsBesidesExit().empty());
}

TEST_F(ProgramTest, SelectAllAndNoneAndTheEmptySelectionRefusal) {
  runProgram([this] {
    ASSERT_EQ(uitest::click(kMain, MAIN_SELECT_ALL), 0);
    for (int i = 0; i < kChannels; ++i) EXPECT_EQ(intValue(kMain, selCtrl[i]), 1) << i;
    ASSERT_EQ(uitest::click(kMain, MAIN_SELECT_NONE), 0);
    for (int i = 0; i < kChannels; ++i) EXPECT_EQ(intValue(kMain, selCtrl[i]), 0) << i;
    // The selection was cleared just before, so this second select-all control has to tick the
    // boxes itself for the check to pass.
    ASSERT_EQ(uitest::click(kMain, MAIN_SELECT_ALL_2), 0);
    for (int i = 0; i < kChannels; ++i) EXPECT_EQ(intValue(kMain, selCtrl[i]), 1) << i;
    ASSERT_EQ(uitest::click(kMain, MAIN_SELECT_NONE), 0);

    // With no box ticked the command must stop at the refusal: the count of commands stays where
    // it was, and the single message is checked after the run.
    const auto commandsBefore = commands();
    ASSERT_EQ(uitest::click(kMain, MAIN_COMMAND), 0);
    EXPECT_EQ(commands(), commandsBefore);
  });
  auto refusals = popupsTitled("Модуль ORVEX-2");
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].text, "Укажите номер канала");
}

TEST_F(ProgramTest, ThreeModulesWaitForTheOperatorsChoice) {
  useExample("three-orvex2-two-mainframes.yaml");
  runProgram([this] {
    // With several modules found, none is opened by itself: the selection panel is up and the
    // module LED is not lit.
    EXPECT_TRUE(uitest::panelVisible(kSelect));
    EXPECT_NE(intValue(kMain, MAIN_MODULE_LED), 1);
    int items = 0;
    ASSERT_EQ(GetNumListItems(kSelect, SELECT_LIST, &items), 0);
    EXPECT_EQ(items, 3);

    // List positions count from 0, so 1 is the second of the three modules and 2 the last one. The
    // slot shown, 6 and then 2, tells which module was really opened.
    ASSERT_EQ(uitest::chooseListItem(kSelect, SELECT_LIST, 1), 0);
    ASSERT_EQ(uitest::click(kSelect, SELECT_OK), 0);
    EXPECT_EQ(intValue(kMain, MAIN_MODULE_LED), 1);
    EXPECT_EQ(intValue(kMain, MAIN_SLOT), 6);
    EXPECT_EQ(intValue(kMain, MAIN_INTF_NUM), 0);

    // The GPIB-VXI module: the first one is reset and closed before it opens.
    ASSERT_EQ(uitest::chooseListItem(kSelect, SELECT_LIST, 2), 0);
    ASSERT_EQ(uitest::click(kSelect, SELECT_OK), 0);
    EXPECT_EQ(intValue(kMain, MAIN_MODULE_LED), 1);
    EXPECT_EQ(intValue(kMain, MAIN_SLOT), 2);

    // Closing the selection hides that panel alone; the main panel must stay in view.
    ASSERT_EQ(uitest::click(kSelect, SELECT_CLOSE), 0);
    EXPECT_FALSE(uitest::panelVisible(kSelect));
    EXPECT_TRUE(uitest::panelVisible(kMain));
  });
  EXPECT_TRUE(popupsBesidesExit().empty());
}

// A help click on the module list shows the list's topic and opens nothing;
// the operator's next click on it opens the module.
TEST_F(ProgramTest, HelpClickOnTheModuleListDoesNotOpenTheModule) {
  useExample("three-orvex2-two-mainframes.yaml");
  runProgram([this] {
    ASSERT_TRUE(uitest::panelVisible(kSelect));
    // Taken before help is armed, so any command caused by the help click would show up in the
    // later comparison.
    const auto before = commands();
    uitest::triggerMenuItem(kMain, "W_HELP3");
    ASSERT_EQ(uitest::chooseListItem(kSelect, SELECT_LIST, 1), 0);
    uitest::settle();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].kind, PopupKind::HelpTopic);
    EXPECT_EQ(commands(), before);  // no reset, no open
    EXPECT_NE(intValue(kMain, MAIN_MODULE_LED), 1);
    EXPECT_EQ(uitest::displayedText(kMain, MAIN_SLOT), "0");

    // The same item is chosen again on purpose: help mode covers one click, and the second must
    // act as usual.
    ASSERT_EQ(uitest::chooseListItem(kSelect, SELECT_LIST, 1), 0);
    EXPECT_EQ(intValue(kMain, MAIN_MODULE_LED), 1);
    EXPECT_EQ(intValue(kMain, MAIN_SLOT), 6);
  });
}

TEST_F(ProgramTest, NoInstrumentsRunsInDemoMode) {
  useExample("no-instruments.yaml");
  runProgram([this] {
    ASSERT_FALSE(popups.empty());
    EXPECT_EQ(popups[0].title, "Инструмент");
    EXPECT_EQ(popups[0].text,
              "Инструмент не найден.\nУправляющая панель запускается в демо-режиме");
    // The message has to come before the main panel is shown.
    EXPECT_FALSE(popups[0].mainPanelShown);
    // The start message is dropped here so that the count of seven below covers the seven clicked
    // controls and nothing else.
    clearPopups();

    // All channels are ticked first; otherwise a command could be refused for its empty selection
    // and not for demo mode.
    ASSERT_EQ(uitest::click(kMain, MAIN_SELECT_ALL), 0);
    for (int control : {MAIN_SELF_TEST, MAIN_RESET, MAIN_PROG_START, MAIN_COMMAND,
                        MAIN_GROUP_COMMAND, MAIN_MANUAL_COMMAND, MAIN_MANUAL_GROUP})
      ASSERT_EQ(uitest::click(kMain, control), 0) << control;
    tick();
    // Neither the clicks nor the tick may touch a register when there is no module.
    EXPECT_EQ(registerReads(), 0u);
    EXPECT_EQ(commands(), 0u);
    ASSERT_EQ(popups.size(), 7u);
    for (const auto& p : popups) {
      EXPECT_EQ(p.title, "Модуль ORVEX-2");
      EXPECT_EQ(p.text, kDemoRefusal);
    }
    EXPECT_EQ(intValue(kMain, MAIN_SELF_TEST), 0);
  });
}

TEST_F(ProgramTest, HelpModeShowsTheControlsTopicAndUndoesTheClick) {
  std::map<unsigned, HelpTopic> topics;
  std::string error;
  // The expected texts come from the help file itself, so an edited topic does not break the test,
  // while a file that cannot be read stops it here.
  ASSERT_TRUE(readHelpFile(ORVEX_HELP_FILE, topics, error)) << error;
  runProgram([&] {
    typeTime(timeCtrl[0], "2.5");
    uitest::triggerMenuItem(kMain, "W_HELP3");
    EXPECT_EQ(uitest::cursorStyle(), CURSOR_HELP);
    ASSERT_EQ(uitest::click(kMain, timeCtrl[0]), 0);
    uitest::settle();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].kind, PopupKind::HelpTopic);
    EXPECT_EQ(popups[0].title, topics[172].title);
    EXPECT_EQ(popups[0].text, topics[172].body);
    // The click that asked for help must not alter the field. The 2.5 typed before has to be read
    // back, and the cursor must be normal again because the help request is used up.
    float value = 0;
    ASSERT_EQ(GetCtrlVal(kMain, timeCtrl[0], &value), 0);
    EXPECT_FLOAT_EQ(value, 2.5f);
    EXPECT_EQ(uitest::cursorStyle(), CURSOR_NORMAL);

    // A click on a selection box in help mode shows its topic; the box
    // ends as it was before the click, also when the release comes after the
    // program has handled the press (and the restore has run), as a person clicks.
    uitest::triggerMenuItem(kMain, "W_HELP3");
    ASSERT_EQ(uitest::clickWithAPause(kMain, selCtrl[0]), 0);
    uitest::settle();
    // The list is not cleared between the two requests, so the second topic is at index 1.
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].title, topics[173].title);
    // The box was never ticked before the help click, so its restored value is 0.
    EXPECT_EQ(intValue(kMain, selCtrl[0]), 0);
  });
}

TEST_F(ProgramTest, AboutShowsTheVersionAndTheDriverRevision) {
  runProgram([this] {
    uitest::triggerMenuItem(kMain, "W_HELP2");
    EXPECT_TRUE(uitest::panelVisible(kAbout));
    EXPECT_EQ(uitest::displayedText(kAbout, ABOUT_VERSION), "1.02");
    EXPECT_EQ(uitest::displayedText(kAbout, ABOUT_DRIVER), "tlorvex 1.0.0");
    // The close button must hide the panel, which a check of the texts alone would not show.
    ASSERT_EQ(uitest::click(kAbout, ABOUT_CLOSE), 0);
    EXPECT_FALSE(uitest::panelVisible(kAbout));
  });
}

TEST_F(ProgramTest, ManualOpensAtItsFrontPageAndItsLinksWork) {
  runProgram([this] {
    uitest::triggerMenuItem(kMain, "W_HELP1");
    ASSERT_TRUE(eventually([] { return uitest::htmlViewerVisible(); }));
    // The front page is kept so that following a link can be recognised by any change of the text,
    // whichever page the link leads to.
    const std::string front = uitest::htmlViewerText();
    EXPECT_NE(front.find("Приборная панель ORVEX-2"), std::string::npos) << front;
    ASSERT_EQ(uitest::htmlViewerFollowNextLink(), 0);
    EXPECT_TRUE(eventually([&] { return uitest::htmlViewerText() != front; }));
  });
  // Opening the manual is itself recorded, once, as an HtmlHelp entry; following the link must not
  // add another.
  const auto shown = popupsBesidesExit();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, PopupKind::HtmlHelp);
}
