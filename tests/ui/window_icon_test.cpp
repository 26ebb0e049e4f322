// Every top-level window of the run-time carries the program's icon, drawn
// from the built-in SVG at the sizes window managers take.
#include <QApplication>
#include <QImage>
#include <QWidget>

#include "tests/ui/ui_test_fixture.h"

namespace {

// How many pixels of the icon drawn at `size` are not transparent.
int paintedPixels(const QIcon& icon, int size) {
  const QImage image = icon.pixmap(size, size).toImage();
  if (image.width() != size || image.height() != size) return 0;
  int painted = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) painted += qAlpha(image.pixel(x, y)) > 0;
  return painted;
}

class WindowIconTest : public UiPanelTest {};

TEST_F(WindowIconTest, EveryTopLevelWindowShowsTheProgramIcon) {
  // The icon follows the first window's first paint.
  for (int turn = 0; turn < 500 && QApplication::windowIcon().isNull(); ++turn)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  for (const int size : {16, 32, 48, 256}) {
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
    // More than a quarter of the square is drawn: the picture, not a blank.
    EXPECT_GT(paintedPixels(icon, size), size * size / 4) << size;
  }
  int shown = 0;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    ++shown;
    EXPECT_EQ(window->windowIcon().cacheKey(), icon.cacheKey()) << window->windowTitle().toStdString();
  }
  EXPECT_GT(shown, 0);
}

}  // namespace
