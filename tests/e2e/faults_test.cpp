// Faults injected by the simulated system reach the operator as the program
// reports them, and the program keeps working.
#include <string>

#include "app/orvex.h"
#include "program_fixture.h"
#include "tests/support/one_orvex_system.h"
#include "ui/runtime/panel_runtime.h"

namespace {

const char* kErrorTitle = "Сообщение об ошибке";

}  // namespace

TEST_F(ProgramTest, OpenFailingDuringDiscoveryGivesDemoMode) {
  useSystem(oneOrvexSystem(
      "            faults:\n              - {on: open, status: VI_ERROR_RSRC_BUSY}\n"));
  runProgram([this] {
    ASSERT_FALSE(popups.empty());
    EXPECT_EQ(popups[0].title, "Инструмент");
    EXPECT_FALSE(popups[0].mainPanelShown);
    clearPopups();
    ASSERT_EQ(uitest::click(kMain, MAIN_COMMAND), 0);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, "Панель находится в демо-режиме");
  });
}

TEST_F(ProgramTest, ModuleWhoseInitFailsIsReportedAndLeftClosed) {
  // Model code 0x107 from another maker: listed, but the identity check fails.
  useSystem(
      "interfaces:\n"
      "  - type: VXI\n"
      "    number: 0\n"
      "    mainframes:\n"
      "      - la: 0\n"
      "        devices:\n"
      "          - {la: 0, slot: 0, kind: controller}\n"
      "          - {la: 24, slot: 5, kind: instrument, manufacturer_id: 0x123, model_code: "
      "0x107}\n");
  runProgram([this] {
    auto reports = popupsTitled("Панель инструмента ORVEX-2");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text,
              "Модуль не прошёл проверку идентификатора при проверке идентификатора модуля: "
              "VXI0::24::INSTR не ORVEX-2 (изготовитель 0x123, модель 0x107)");
    EXPECT_EQ(intValue(kMain, MAIN_MODULE_LED), 0);
  });
}

// The module of the faulty example whose state reads start timing out: one
// report, then the reads go on failing with no pop-up, the panel says so
// beside the states, and the operator can still leave.
TEST_F(ProgramTest, FailingStateReadsAreReportedOnceAndTheOperatorCanLeave) {
  useExample("faulty-system.yaml");
  bool nested = false, insideError = false;
  onPopup = [&](const SeenPopup& p) {
    if (p.title != kErrorTitle) return;
    if (insideError) nested = true;
    insideError = true;
    uitest::tickTimers(kMain);  // intervals pass while the message is open
    uitest::tickTimers(kMain);
    insideError = false;
  };
  runProgram([this] {
    ASSERT_TRUE(uitest::panelVisible(kSelect));                     // three modules listed
    ASSERT_EQ(uitest::chooseListItem(kSelect, SELECT_LIST, 1), 0);  // LA 32
    ASSERT_EQ(intValue(kMain, MAIN_MODULE_LED), 1);
    select(1);
    ASSERT_EQ(uitest::chooseSwitchPosition(kMain, MAIN_MANUAL_SWITCH, 0), 0);
    ASSERT_EQ(uitest::click(kMain, MAIN_MANUAL_COMMAND), 0);
    ASSERT_TRUE(eventually([&] { return popupsTitled(kErrorTitle).size() == 1; }));
    EXPECT_EQ(popupsTitled(kErrorTitle)[0].text,
              "Истекло время ожидания при чтении состояний каналов (чтение регистра 0x1A)");
    // Each failing poll is two register reads, the block that ends at its
    // first register and that register alone, to name it: the next 50 ticks
    // all try again, and do no more.
    const auto reads = registerReads();
    tick(50);
    EXPECT_EQ(registerReads(), reads + 2 * 50);
    EXPECT_EQ(popupsBesidesExit().size(), 1u);
    const std::string note = uitest::displayedText(kMain, 131);
    EXPECT_EQ(note.rfind("Состояния каналов не считываются с ", 0), 0u) << note;
    EXPECT_NE(note.find("0x1A"), std::string::npos) << note;
    EXPECT_EQ(intValue(kMain, MAIN_ERROR_LED), 1);

    clearPopups();
    ASSERT_EQ(uitest::click(kMain, MAIN_EXIT), 0);  // Выход
    exited_ = true;
    EXPECT_EQ(popupsBesidesExit().size(), 0u);
  });
  EXPECT_FALSE(nested);
}

// Instruments but no ORVEX-2: no session. Each command reports its own
// failure once; the ticks after it ask the driver nothing.
TEST_F(ProgramTest, WithoutASessionCommandsReportOnceAndTicksStaySilent) {
  useExample("instruments-no-orvex2.yaml");
  runProgram([this] {
    ASSERT_TRUE(popupsBesidesExit().empty());
    select(1);
    ASSERT_EQ(uitest::click(kMain, MAIN_COMMAND), 0);
    ASSERT_EQ(popupsTitled(kErrorTitle).size(), 1u);
    EXPECT_EQ(popupsTitled(kErrorTitle)[0].text, "Сеанс модуля не открыт");
    tick(50);
    EXPECT_EQ(popupsBesidesExit().size(), 1u);
    ASSERT_EQ(uitest::click(kMain, MAIN_RESET), 0);
    tick(50);
    EXPECT_EQ(popupsTitled(kErrorTitle).size(), 2u);
    EXPECT_EQ(popupsBesidesExit().size(), 2u);
  });
}

TEST_F(ProgramTest, SelfTestNamesTheFaultyChannels) {
  useSystem(oneOrvexSystem("            faulty_channels: [3, 17]\n"));
  runProgram([this] {
    ASSERT_EQ(uitest::click(kMain, MAIN_SELF_TEST), 0);
    auto results = popupsTitled("Результат самоконтроля");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, "Самоконтроль не пройден: неисправны каналы 3, 17");
    EXPECT_EQ(intValue(kMain, MAIN_ERROR_LED), 1);
    EXPECT_EQ(intValue(kMain, MAIN_SELF_TEST), 0);
    EXPECT_TRUE(uitest::controlOperable(kMain, MAIN_SELF_TEST));
    // The test opened polling: the faulty channels show the fault state.
    EXPECT_TRUE(eventually([&] { return statesOf({3, 17, 4}) == "220"; })) << statesOf({3, 17, 4});
  });
}

// A module that cannot be closed (a dead cable): the failure is reported and
// the program stays, as long as the operator wants; leaving without closing
// is offered after each failed close.
TEST_F(ProgramTest, CloseFailingAtExitOffersToLeaveWithoutClosing) {
  useSystem(
      oneOrvexSystem("            faults:\n              - {on: close, status: VI_ERROR_IO}\n"));
  int leaveAnswer = 0;
  onPopup = [&](const SeenPopup& p) {
    if (p.kind == uitest::PopupKind::Confirm)
      confirmAnswer = p.text.find("не закрывая") != std::string::npos ? leaveAnswer : 1;
  };
  runProgram([&] {
    ASSERT_EQ(uitest::triggerMenuItem(kMain, "MnuProgExit"), 0);
    ASSERT_EQ(popupsTitled(kErrorTitle).size(), 1u);
    const auto asked = popupsTitled("Приборная панель ORVEX");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text, "Сеанс модуля не закрыт. Завершить работу, не закрывая его?");
    EXPECT_TRUE(uitest::panelVisible(kMain));
    EXPECT_EQ(intValue(kMain, MAIN_ERROR_LED), 1);
    // Still at work: polling is on after the report.
    const auto reads = registerReads();
    tick(1);
    EXPECT_GT(registerReads(), reads);

    // The same again, and this time the operator leaves.
    leaveAnswer = 1;
    clearPopups();
    ASSERT_EQ(uitest::click(kMain, MAIN_EXIT), 0);
    exited_ = true;
    EXPECT_EQ(popupsTitled(kErrorTitle).size(), 1u);
    EXPECT_EQ(popupsTitled("Приборная панель ORVEX").size(), 2u);
  });
}

// The module closes but its VISA resource manager does not, once: the retry
// closes what is left and the program ends as usual.
TEST_F(ProgramTest, AManagerThatFailsToCloseOnceIsClosedByTheNextExit) {
  useSystem(oneOrvexSystem() + "faults:\n  - {on: close_manager, status: VI_ERROR_IO, times: 1}\n");
  onPopup = [&](const SeenPopup& p) {
    if (p.kind == uitest::PopupKind::Confirm)
      confirmAnswer = p.text.find("не закрывая") != std::string::npos ? 0 : 1;
  };
  runProgram([&] {
    ASSERT_EQ(uitest::triggerMenuItem(kMain, "MnuProgExit"), 0);
    const auto errors = popupsTitled(kErrorTitle);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("менеджера ресурсов"), std::string::npos) << errors[0].text;
    EXPECT_TRUE(uitest::panelVisible(kMain));
    // The reads the report reopened find the module closed: reported once.
    tick(5);
    EXPECT_EQ(popupsTitled(kErrorTitle).size(), 2u);

    clearPopups();
    ASSERT_EQ(uitest::triggerMenuItem(kMain, "MnuProgExit"), 0);
    exited_ = true;
    EXPECT_EQ(popupsBesidesExit().size(), 0u);  // closed this time: no report, no offer
  });
}
