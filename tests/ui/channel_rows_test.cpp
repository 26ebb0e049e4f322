// The channel tables against the main panel as the operator sees it: the
// selection box, time field and state indicator of channel k stand on the row
// whose number label reads k, left to right, and the rows run in channel order.
#include <QLabel>
#include <QWidget>
#include <string>

#include "tests/ui/ui_test_fixture.h"

namespace {

// A widget's place in its window's coordinates.
QRect placeInWindow(const QWidget* w) {
  return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

bool onOneRow(const QRect& a, const QRect& b) {
  return std::abs(a.center().y() - b.center().y()) <= std::min(a.height(), b.height()) / 2;
}

// The label nearest to the left of `w` on its row: the row's channel number.
const QLabel* rowLabelOf(const QWidget* w) {
  const QRect place = placeInWindow(w);
  const QLabel* nearest = nullptr;
  int nearestGap = 0;
  for (const QLabel* label : w->window()->findChildren<QLabel*>()) {
    if (!label->isVisible()) continue;
    const QRect at = placeInWindow(label);
    const int gap = place.left() - at.right();
    if (gap <= 0 || !onOneRow(at, place)) continue;
    if (!nearest || gap < nearestGap) nearest = label, nearestGap = gap;
  }
  return nearest;
}

TEST_F(UiPanelTest, EachChannelsControlsStandOnTheRowOfItsNumber) {
  QRect previousRow;
  for (int i = 0; i < kChannels; ++i) {
    const int channel = i + 1;
    SCOPED_TRACE("channel " + std::to_string(channel));
    QWidget* box = uitest::controlWidget(mainPanel, selCtrl[i]);
    QWidget* time = uitest::controlWidget(mainPanel, timeCtrl[i]);
    QWidget* state = uitest::controlWidget(mainPanel, stateCtrl[i]);
    ASSERT_TRUE(box && time && state);
    const QRect b = placeInWindow(box), t = placeInWindow(time), s = placeInWindow(state);
    EXPECT_TRUE(onOneRow(b, t) && onOneRow(t, s)) << "box, time field and state on one row";
    EXPECT_LT(b.right(), t.left());
    EXPECT_LT(t.right(), s.left());
    const QLabel* number = rowLabelOf(box);
    ASSERT_NE(number, nullptr) << "no number left of the selection box";
    EXPECT_EQ(number->text().toStdString(), std::to_string(channel));
    // Channel order: down a column, then on at the top of the next one.
    if (i > 0) {
      const bool below =
          b.top() > previousRow.bottom() && std::abs(b.left() - previousRow.left()) < 4;
      const bool nextColumn = b.left() > previousRow.right() && b.top() < previousRow.top();
      EXPECT_TRUE(below || nextColumn);
    }
    previousRow = b;
  }
}

}  // namespace
