// Typed control values, defaults, hidden panels, lists, the operable
// attribute and Windows-1251 texts.
#include <QColor>
#include <QEvent>
#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <cstring>

#include "tests/ui/ui_test_fixture.h"

// Each control first takes a valid value of its own kind: an integer for the selection box, a
// number for the time field, a text for the version. The refused calls that follow then have
// something to damage, and the reads at the end would show it.
TEST_F(UiPanelTest, WrongTypeIsRefusedAndChangesNothing) {
  ASSERT_EQ(SetCtrlVal(mainPanel, selCtrl[3], 1), 0);
  ASSERT_EQ(SetCtrlVal(mainPanel, timeCtrl[3], 2.5), 0);
  ASSERT_EQ(SetCtrlVal(aboutPanel, ABOUT_VERSION, "1.02"), 0);

  // The type of the argument picks the SetCtrlVal overload, and nothing is converted between
  // kinds: an int 7 is refused by the time field although the double 2.5 was taken just before.
  EXPECT_EQ(SetCtrlVal(mainPanel, selCtrl[3], 0.0), UIE_BAD_TYPE);
  EXPECT_EQ(SetCtrlVal(mainPanel, selCtrl[3], "0"), UIE_BAD_TYPE);
  EXPECT_EQ(SetCtrlVal(mainPanel, timeCtrl[3], 7), UIE_BAD_TYPE);
  EXPECT_EQ(SetCtrlVal(mainPanel, timeCtrl[3], "7"), UIE_BAD_TYPE);
  EXPECT_EQ(SetCtrlVal(aboutPanel, ABOUT_VERSION, 3), UIE_BAD_TYPE);
  EXPECT_EQ(SetCtrlVal(aboutPanel, ABOUT_VERSION, 3.0), UIE_BAD_TYPE);

  // These starting values differ from what the controls hold (1, 2.5 and "1.02"), so an output
  // written in spite of the error status would be noticed.
  int i = -1;
  float f = -1;
  double d = -1;
  char text[16] = "untouched";
  EXPECT_EQ(GetCtrlVal(mainPanel, selCtrl[3], &f), UIE_BAD_TYPE);
  EXPECT_EQ(GetCtrlVal(mainPanel, selCtrl[3], text, sizeof text), UIE_BAD_TYPE);
  EXPECT_EQ(GetCtrlVal(mainPanel, timeCtrl[3], &d), UIE_BAD_TYPE);  // a 32-bit field gives float
  EXPECT_EQ(GetCtrlVal(mainPanel, timeCtrl[3], &i), UIE_BAD_TYPE);
  EXPECT_EQ(GetCtrlVal(aboutPanel, ABOUT_VERSION, &i), UIE_BAD_TYPE);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(f, -1);
  EXPECT_EQ(d, -1);
  EXPECT_STREQ(text, "untouched");

  // Reads of the right type prove that the six refused writes left the stored values alone.
  ASSERT_EQ(GetCtrlVal(mainPanel, selCtrl[3], &i), 0);
  EXPECT_EQ(i, 1);
  ASSERT_EQ(GetCtrlVal(mainPanel, timeCtrl[3], &f), 0);
  EXPECT_FLOAT_EQ(f, 2.5f);
  ASSERT_EQ(GetCtrlVal(aboutPanel, ABOUT_VERSION, text, sizeof text), 0);
  EXPECT_STREQ(text, "1.02");
}

// A 64-bit field gives only double, a 32-bit one only float: a caller's
// float read of a double field would lose digits, and a double read of a
// float field would write past the caller's variable.
TEST_F(UiPanelTest, FloatingFieldsGiveTheirOwnWidthOnly) {
  // The panel comes from a fixture file because the test needs a 32-bit and a 64-bit field side by
  // side. It does not belong to the shared fixture, so the test discards it itself.
  const int panel = LoadPanel(0, FIXTURE_DIR "/typed_panels.uir", 1);
  ASSERT_GT(panel, 0);
  const int singleField = 1, doubleField = 2;
  // Writing takes a double for either width; only reading tells the two apart. 1234.5 is exact in
  // a float, so the narrower field loses nothing.
  ASSERT_EQ(SetCtrlVal(panel, singleField, 1234.5), 0);
  ASSERT_EQ(SetCtrlVal(panel, doubleField, 12345.678901), 0);
  float f = -1;
  double d = -1;
  EXPECT_EQ(GetCtrlVal(panel, doubleField, &f), UIE_BAD_TYPE);
  EXPECT_EQ(GetCtrlVal(panel, singleField, &d), UIE_BAD_TYPE);
  EXPECT_EQ(f, -1);
  EXPECT_EQ(d, -1);
  ASSERT_EQ(GetCtrlVal(panel, doubleField, &d), 0);
  // Near 12345 neighbouring floats lie about 0.001 apart, so this value would not survive a detour
  // through 32 bits and the comparison would fail.
  EXPECT_DOUBLE_EQ(d, 12345.678901);
  ASSERT_EQ(GetCtrlVal(panel, singleField, &f), 0);
  EXPECT_FLOAT_EQ(f, 1234.5f);
  EXPECT_EQ(DiscardPanel(panel), 0);
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  // The watched widget becomes the parent, so Qt deletes the counter together with it; callers
  // create it with new and never delete it.
  explicit PaintCounter(QWidget* watched) : QObject(watched) { watched->installEventFilter(this); }
  int paints = 0;

 protected:
  // Returning false passes the event on to the widget. Returning true would swallow the paint and
  // the cell would not be drawn.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Polling writes every state cell on every tick: a cell given a new value
// is drawn again, one given the value it shows is not touched at all.
TEST_F(UiPanelTest, AStateCellIsRepaintedForANewValueOnlyForANewValue) {
  QWidget* cell = uitest::controlWidget(mainPanel, stateCtrl[3]);
  // A widget that is not visible gets no paint events, so the counts mean something only once the
  // cell is on screen.
  ASSERT_TRUE(uitest::runUntil([&] { return cell->isVisible(); }));
  ASSERT_EQ(SetCtrlVal(mainPanel, stateCtrl[3], 0), 0);
  // Paints still pending from showing the panel and from writing 0 are delivered here, before the
  // counter is attached, so they are not counted.
  uitest::settle();
  auto* counter = new PaintCounter(cell);
  // Starting from 0, the order 1, 2, 0 makes the first write of each round a real change.
  for (const int value : {1, 2, 0}) {
    counter->paints = 0;
    ASSERT_EQ(SetCtrlVal(mainPanel, stateCtrl[3], value), 0);
    // Painting may come later from the event loop, so the test waits for it instead of looking at
    // the count straight after the write.
    EXPECT_TRUE(uitest::runUntil([&] { return counter->paints > 0; }, 2000)) << value;
    EXPECT_EQ(uitest::displayedText(mainPanel, stateCtrl[3]), std::to_string(value));
    counter->paints = 0;
    for (int tick = 0; tick < 3; ++tick) ASSERT_EQ(SetCtrlVal(mainPanel, stateCtrl[3], value), 0);
    // A needless repaint could still be queued at this point; without this step the count would be
    // 0 simply because it was read too early.
    uitest::settle();
    EXPECT_EQ(counter->paints, 0) << "the same " << value << " written again was repainted";
  }
}

// The run-time keeps the panel it looked up last at hand: a panel discarded
// right after a write is refused at once, and another panel is reached.
TEST_F(UiPanelTest, ADiscardedPanelIsRefusedRightAfterItsLastWrite) {
  const int panel = LoadPanel(0, FIXTURE_DIR "/typed_panels.uir", 1);
  ASSERT_GT(panel, 0);
  // This write makes the new panel the one looked up last, which is the state the next calls
  // depend on.
  ASSERT_EQ(SetCtrlVal(panel, 1, 2.5), 0);
  ASSERT_EQ(DiscardPanel(panel), 0);
  // The handle and control are the ones just used successfully, so a remembered panel that
  // outlived the discard would accept this write.
  EXPECT_EQ(SetCtrlVal(panel, 1, 3.5), UIE_BAD_PANEL);
  double d = 0;
  EXPECT_EQ(GetCtrlVal(panel, 2, &d), UIE_BAD_PANEL);
  ASSERT_EQ(SetCtrlVal(mainPanel, MAIN_INTF_NUM, 4), 0);
  EXPECT_EQ(uitest::displayedText(mainPanel, MAIN_INTF_NUM), "4");
}

TEST_F(UiPanelTest, UnknownPanelsAndControlsAreReported) {
  int v = 0;
  EXPECT_EQ(SetCtrlVal(mainPanel, 999, 1), UIE_BAD_CONTROL);
  EXPECT_EQ(GetCtrlVal(mainPanel, 0, &v), UIE_BAD_CONTROL);
  // The control ID is a real one of the main panel, so only the panel handle can be the reason for
  // the refusal.
  EXPECT_EQ(SetCtrlVal(12345, MAIN_ERROR_LED, 1), UIE_BAD_PANEL);
  EXPECT_EQ(SetCtrlVal(mainPanel, MAIN_MANUAL_SWITCH, 2), UIE_BAD_VALUE);  // no third position
  EXPECT_EQ(SetCtrlVal(mainPanel, MAIN_COMMAND, 1), UIE_BAD_VALUE);        // a button reads 0
}

TEST_F(UiPanelTest, IndicatorsShowTheirValueAndColour) {
  struct Case {
    int value;
    const char* text;
    // A test of ranges, not of exact shades, so small changes of a colour pass as long as it still
    // reads as grey, green, red or amber.
    bool (*looksRight)(const QColor&);
  } cases[] = {
      {0, "0", [](const QColor& c) { return c.value() < 140 && c.saturation() < 80; }},
      {1, "1", [](const QColor& c) { return c.green() > 120 && c.green() > c.red() + 60; }},
      {2, "2", [](const QColor& c) { return c.red() > 150 && c.red() > c.green() + 100; }},
      {7, "7", [](const QColor& c) { return c.red() > 180 && c.green() > 100 && c.blue() < 80; }},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetCtrlVal(mainPanel, stateCtrl[5], c.value), 0);
    EXPECT_EQ(uitest::displayedText(mainPanel, stateCtrl[5]), c.text);
    const QColor shown(QString::fromStdString(uitest::displayedColour(mainPanel, stateCtrl[5])));
    EXPECT_TRUE(c.looksRight(shown))
        << "state " << c.value << " shows " << shown.name().toStdString();
  }
  // The LEDs light on any non-zero value.
  const QColor off(QString::fromStdString(uitest::displayedColour(mainPanel, MAIN_ERROR_LED)));
  // The unlit colour was taken before this write; the lit one is judged against it by how much red
  // it gains.
  ASSERT_EQ(SetCtrlVal(mainPanel, MAIN_ERROR_LED, 1), 0);
  const QColor on(QString::fromStdString(uitest::displayedColour(mainPanel, MAIN_ERROR_LED)));
  EXPECT_GT(on.red(), off.red() + 80);
  // and stay round: the lamp's corners show the panel behind it.
  QWidget* led = uitest::controlWidget(mainPanel, MAIN_ERROR_LED);
  // The rectangle is in window coordinates and two pixels wider than the lamp on each side, so
  // pixel (0, 0) of the picture shows the panel, not the lamp.
  const QRect around = QRect(led->mapTo(led->window(), QPoint(0, 0)), led->size()).adjusted(-2, -2, 2, 2);
  const QImage lamp = led->window()->grab(around).toImage();
  const QColor behind = lamp.pixelColor(0, 0);
  const QColor centre = lamp.pixelColor(lamp.width() / 2, lamp.height() / 2);
  EXPECT_GT(centre.red(), centre.green() + 100) << centre.name().toStdString();
  // With one picture pixel per widget pixel, a lamp 20 wide gives a picture 24 wide: the lamp
  // covers 2 to 21, and width - 3 = 21 is its last column.
  for (QPoint corner : {QPoint(2, 2), QPoint(lamp.width() - 3, 2), QPoint(2, lamp.height() - 3),
                        QPoint(lamp.width() - 3, lamp.height() - 3)})
    EXPECT_EQ(lamp.pixelColor(corner), behind) << corner.x() << "," << corner.y();
  ASSERT_EQ(SetCtrlVal(mainPanel, MAIN_INTF_NUM, 3), 0);
  EXPECT_EQ(uitest::displayedText(mainPanel, MAIN_INTF_NUM), "3");
}

// Every value written here differs from the default expected below, so a control that was not
// restored is found out.
TEST_F(UiPanelTest, DefaultPanelRestoresTheResourceDefaults) {
  ASSERT_EQ(SetCtrlVal(mainPanel, selCtrl[0], 1), 0);
  ASSERT_EQ(SetCtrlVal(mainPanel, timeCtrl[10], 42.0), 0);
  ASSERT_EQ(SetCtrlVal(mainPanel, MAIN_COMMON_TIME, 3.0), 0);
  ASSERT_EQ(SetCtrlVal(mainPanel, MAIN_MANUAL_SWITCH, 0), 0);
  ASSERT_EQ(SetCtrlVal(mainPanel, stateCtrl[2], 2), 0);
  ASSERT_EQ(SetCtrlVal(mainPanel, MAIN_ERROR_LED, 1), 0);
  ASSERT_EQ(SetCtrlVal(mainPanel, MAIN_SELF_TEST, 1), 0);
  char driver[64];
  // The default text is read from the panel before "X" replaces it, so the test need not repeat
  // the wording of the resource file.
  ASSERT_EQ(GetCtrlVal(aboutPanel, ABOUT_DRIVER, driver, sizeof driver), 0);
  ASSERT_EQ(SetCtrlVal(aboutPanel, ABOUT_DRIVER, "X"), 0);

  ASSERT_EQ(DefaultPanel(mainPanel), 0);
  ASSERT_EQ(DefaultPanel(aboutPanel), 0);

  int i = -1;
  float f = 0;
  GetCtrlVal(mainPanel, selCtrl[0], &i);
  EXPECT_EQ(i, 0);
  GetCtrlVal(mainPanel, timeCtrl[10], &f);
  EXPECT_FLOAT_EQ(f, 1.0f);
  GetCtrlVal(mainPanel, MAIN_COMMON_TIME, &f);
  EXPECT_FLOAT_EQ(f, 1.0f);
  // The switch defaults to 1, unlike the other integer controls here, which is why it was set to 0
  // above.
  GetCtrlVal(mainPanel, MAIN_MANUAL_SWITCH, &i);
  EXPECT_EQ(i, 1);
  GetCtrlVal(mainPanel, stateCtrl[2], &i);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(uitest::displayedText(mainPanel, stateCtrl[2]), "0");
  GetCtrlVal(mainPanel, MAIN_ERROR_LED, &i);
  EXPECT_EQ(i, 0);
  GetCtrlVal(mainPanel, MAIN_SELF_TEST, &i);
  EXPECT_EQ(i, 0);
  char restored[64];
  GetCtrlVal(aboutPanel, ABOUT_DRIVER, restored, sizeof restored);
  EXPECT_STREQ(restored, driver);
  EXPECT_NE(std::strlen(restored), 0u);
}

TEST_F(UiPanelTest, HiddenPanelsKeepTheirValues) {
  ASSERT_EQ(SetCtrlVal(mainPanel, selCtrl[7], 1), 0);
  ASSERT_EQ(SetCtrlVal(mainPanel, timeCtrl[7], 12.345), 0);
  ASSERT_EQ(InsertListItem(selectPanel, SELECT_LIST, -1, "line", 17), 0);
  // The list panel is displayed first so that hiding it below is a real change from shown to
  // hidden.
  ASSERT_EQ(DisplayPanel(selectPanel), 0);
  ASSERT_EQ(SetCtrlVal(aboutPanel, ABOUT_VERSION, "1.02"), 0);

  ASSERT_EQ(HidePanel(mainPanel), 0);
  ASSERT_EQ(HidePanel(selectPanel), 0);
  EXPECT_FALSE(uitest::panelVisible(mainPanel));
  uitest::settle();
  // Written while hidden, too.
  ASSERT_EQ(SetCtrlVal(aboutPanel, ABOUT_DRIVER, "rev"), 0);
  ASSERT_EQ(DisplayPanel(mainPanel), 0);
  ASSERT_EQ(DisplayPanel(aboutPanel), 0);

  int i = 0, n = 0;
  float f = 0;
  char text[16];
  GetCtrlVal(mainPanel, selCtrl[7], &i);
  EXPECT_EQ(i, 1);
  GetCtrlVal(mainPanel, timeCtrl[7], &f);
  EXPECT_FLOAT_EQ(f, 12.345f);
  GetNumListItems(selectPanel, SELECT_LIST, &n);
  EXPECT_EQ(n, 1);
  GetCtrlVal(aboutPanel, ABOUT_DRIVER, text, sizeof text);
  EXPECT_STREQ(text, "rev");
  // The stored value alone is not enough: the widget must also show the text it was given while
  // its panel was hidden.
  EXPECT_EQ(uitest::displayedText(aboutPanel, ABOUT_DRIVER), "rev");
}

TEST_F(UiPanelTest, ListItemsCarryTheirValues) {
  int v = -1, n = -1;
  EXPECT_EQ(GetCtrlVal(selectPanel, SELECT_LIST, &v), UIE_BAD_VALUE);  // empty: no value
  ASSERT_EQ(InsertListItem(selectPanel, SELECT_LIST, -1, "b", 5), 0);
  ASSERT_EQ(InsertListItem(selectPanel, SELECT_LIST, -1, "c", 9), 0);
  // Position -1 appends and 0 inserts in front, so the list now reads a, b, c with the values 2,
  // 5, 9.
  ASSERT_EQ(InsertListItem(selectPanel, SELECT_LIST, 0, "a", 2), 0);
  // Position 7 lies beyond the three items; the insertion is refused, and the count stays 3.
  EXPECT_EQ(InsertListItem(selectPanel, SELECT_LIST, 7, "x", 1), UIE_BAD_VALUE);
  ASSERT_EQ(GetNumListItems(selectPanel, SELECT_LIST, &n), 0);
  EXPECT_EQ(n, 3);
  // A list is set by the value of an item, not by its position: 9 selects "c", the third line. The
  // value 4 belongs to no item and is refused below.
  ASSERT_EQ(SetCtrlVal(selectPanel, SELECT_LIST, 9), 0);
  EXPECT_EQ(uitest::displayedText(selectPanel, SELECT_LIST), "c");
  ASSERT_EQ(GetCtrlVal(selectPanel, SELECT_LIST, &v), 0);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(SetCtrlVal(selectPanel, SELECT_LIST, 4), UIE_BAD_VALUE);
  ASSERT_EQ(ClearListCtrl(selectPanel, SELECT_LIST), 0);
  GetNumListItems(selectPanel, SELECT_LIST, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(InsertListItem(mainPanel, MAIN_ERROR_LED, -1, "a", 1), UIE_BAD_TYPE);
  // Changes made by the program, unlike the operator's clicks, must not call the application back.
  EXPECT_TRUE(callbackLog().empty());
}

TEST_F(UiPanelTest, OperableAttributeTakesControlOutOfReach) {
  int v = -1;
  EXPECT_TRUE(uitest::controlOperable(mainPanel, MAIN_SELF_TEST));
  ASSERT_EQ(SetCtrlAttribute(mainPanel, MAIN_SELF_TEST, ATTR_CTRL_OPERABLE, 0), 0);
  ASSERT_EQ(GetCtrlAttribute(mainPanel, MAIN_SELF_TEST, ATTR_CTRL_OPERABLE, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(uitest::controlOperable(mainPanel, MAIN_SELF_TEST));
  // The click's result is not looked at; what counts is that no commit event reaches the callback
  // named "test".
  uitest::click(mainPanel, MAIN_SELF_TEST);
  EXPECT_TRUE(callsOf("test", EVENT_COMMIT).empty());

  ASSERT_EQ(SetCtrlAttribute(mainPanel, MAIN_SELF_TEST, ATTR_CTRL_OPERABLE, 1), 0);
  EXPECT_TRUE(uitest::controlOperable(mainPanel, MAIN_SELF_TEST));
  ASSERT_EQ(uitest::click(mainPanel, MAIN_SELF_TEST), 0);
  // Exactly one commit also shows that the earlier click was dropped, not kept until the control
  // became operable again.
  EXPECT_EQ(callsOf("test", EVENT_COMMIT).size(), 1u);

  EXPECT_EQ(SetCtrlAttribute(mainPanel, MAIN_SELF_TEST, 622, 0), UIE_BAD_ATTRIBUTE);
  EXPECT_EQ(SetCtrlAttribute(mainPanel, MAIN_SELF_TEST, ATTR_CTRL_OPERABLE, 2), UIE_BAD_VALUE);
}

TEST_F(UiPanelTest, Cp1251TextsRoundTrip) {
  // The bytes are written as escapes, so the text stays Windows-1251 whatever encoding the source
  // file has.
  const char cp1251[] =
      "\xC2\xE5\xF0\xF1\xE8\xFF\x20\xE4\xF0\xE0\xE9\xE2\xE5\xF0\xE0\x20\x32\x2E\x31";
  ASSERT_EQ(SetCtrlVal(aboutPanel, ABOUT_DRIVER, cp1251), 0);
  EXPECT_EQ(uitest::displayedText(aboutPanel, ABOUT_DRIVER), "Версия драйвера 2.1");
  char back[64];
  ASSERT_EQ(GetCtrlVal(aboutPanel, ABOUT_DRIVER, back, sizeof back), 0);
  // The caller gets back the same single-byte text it wrote, not the UTF-8 form used for comparing
  // what is displayed.
  EXPECT_STREQ(back, cp1251);

  // A short buffer gets a cut, terminated text and a status that says so.
  char shortBuffer[7];
  // Filling the buffer with a letter leaves no zero byte there by chance, so the terminator must
  // come from GetCtrlVal.
  std::memset(shortBuffer, 'Z', sizeof shortBuffer);
  EXPECT_EQ(GetCtrlVal(aboutPanel, ABOUT_DRIVER, shortBuffer, sizeof shortBuffer), UIE_BAD_VALUE);
  // Seven bytes hold six characters and the terminator, here the whole first word of the text.
  EXPECT_EQ(std::string(shortBuffer), std::string(cp1251, 6));

  // List labels are decoded the same way.
  ASSERT_EQ(InsertListItem(selectPanel, SELECT_LIST, -1, "\xCE\xF8\xE8\xE1\xEA\xE0", 0), 0);
  EXPECT_EQ(uitest::displayedText(selectPanel, SELECT_LIST), "Ошибка");
}
