// The names a screen reader speaks for the real main panel's controls: the
// captions beside them, and lamps that say their value in words.
#include <QLabel>
#include <QWidget>

#include "tests/support/runtime_testing.h"
#include "tests/ui/ui_test_fixture.h"
#include "ui/aids/accessible_names.h"
#include "ui/runtime/runtime.h"

namespace {

orvexui::Panel& panelOf(int handle) { return *orvexui::Runtime::instance()->panel(handle); }

TEST_F(UiPanelTest, ControlsAreNamedByTheCaptionBesideThem) {
  orvexaids::nameControlsByCaption(panelOf(mainPanel), {});
  struct Case {
    int control;
    const char* name;
  };
  for (const Case& c : {Case{MAIN_COMMON_TIME, "Общее время, с"}, Case{MAIN_INTF_NUM, "Интерфейс VXI"},
                        Case{MAIN_SLOT, "Слот"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(orvexaids::captionBeside(uitest::controlWidget(mainPanel, c.control)),
              QString::fromUtf8(c.name));
  }
  EXPECT_EQ(uitest::controlWidget(mainPanel, MAIN_COMMON_TIME)->accessibleName(), "Общее время, с");
  // The manual switch keeps its value as its name; its caption labels it.
  QWidget* manual = uitest::controlWidget(mainPanel, MAIN_MANUAL_SWITCH);
  QLabel* caption = orvexaids::captionLabelBeside(manual);
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "Ручной режим");
  EXPECT_EQ(caption->buddy(), manual);
  // A control with no caption beside it asks for its help topic's title.
  int asked = 0;
  orvexaids::nameControlsByCaption(panelOf(selectPanel), [&](int control) {
    ++asked;
    return control == SELECT_LIST ? QStringLiteral("Список модулей") : QString();
  });
  EXPECT_GT(asked, 0);
  EXPECT_EQ(uitest::controlWidget(selectPanel, SELECT_LIST)->accessibleName(), "Список модулей");
}

TEST_F(UiPanelTest, LampsSpeakTheirValueAndWhetherItIsCurrent) {
  orvexaids::nameControlsByCaption(panelOf(mainPanel), {});
  QWidget* led = uitest::controlWidget(mainPanel, MAIN_MODULE_LED);
  ASSERT_EQ(SetCtrlVal(mainPanel, MAIN_MODULE_LED, 1), 0);
  EXPECT_EQ(led->accessibleName(), "Модуль открыт: да");
  ASSERT_EQ(SetCtrlVal(mainPanel, MAIN_MODULE_LED, 0), 0);
  EXPECT_EQ(led->accessibleName(), "Модуль открыт: нет");

  const int channel3 = stateCtrl[2];
  const orvexaids::ChannelColumn states[] = {{stateCtrl, QStringLiteral("Состояние канала %1")}};
  orvexaids::nameChannelRows(panelOf(mainPanel), states, 1, kChannels);
  QWidget* lamp = uitest::controlWidget(mainPanel, channel3);
  struct Case {
    int value;
    const char* spoken;
  };
  for (const Case& c : {Case{1, "Состояние канала 3: включён"}, Case{2, "Состояние канала 3: неисправен"},
                        Case{7, "Состояние канала 3: код 7"}, Case{0, "Состояние канала 3: выключен"}}) {
    ASSERT_EQ(SetCtrlVal(mainPanel, channel3, c.value), 0);
    EXPECT_EQ(lamp->accessibleName(), QString::fromUtf8(c.spoken));
  }
  // Drawn as not current (faded), it says so.
  ASSERT_EQ(SetCtrlAttribute(mainPanel, channel3, ATTR_NOT_CURRENT, 1), 0);
  EXPECT_EQ(lamp->accessibleName(), "Состояние канала 3: выключен, не обновляется");
  ASSERT_EQ(SetCtrlAttribute(mainPanel, channel3, ATTR_NOT_CURRENT, 0), 0);
  EXPECT_EQ(lamp->accessibleName(), "Состояние канала 3: выключен");
}

}  // namespace
