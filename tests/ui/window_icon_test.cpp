// Every top-level window of the run-time carries the program's icon at the
// sizes window managers take, and the icon the program draws is the picture
// of the SVG the package installs as its theme icon.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>
#include <cstdlib>

#include "ui/platform/window_icon.h"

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

// The icon at `size`, drawn by `paint` on a transparent square.
template <typename Paint>
QImage drawnAt(int size, Paint paint) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paint(painter, QRectF(image.rect()));
  painter.end();
  return image;
}

// Pixels whose colour or cover differs by more than a quarter of the scale in
// any channel: edges drawn a little apart stay under it, a shape or colour
// that is not the SVG's does not.
int pixelsApart(const QImage& a, const QImage& b) {
  int apart = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      apart += std::abs(qRed(p) - qRed(q)) > 64 || std::abs(qGreen(p) - qGreen(q)) > 64 ||
               std::abs(qBlue(p) - qBlue(q)) > 64 || std::abs(qAlpha(p) - qAlpha(q)) > 64;
    }
  return apart;
}

class WindowIconTest : public UiPanelTest {};

TEST_F(WindowIconTest, TheDrawnIconIsThePictureOfTheInstalledSvgAtEverySize) {
  QSvgRenderer svg(QStringLiteral(ICON_SVG));
  ASSERT_TRUE(svg.isValid()) << ICON_SVG;
  for (const int size : {32, 64, 256}) {
    const QImage fromSvg = drawnAt(size, [&](QPainter& p, const QRectF& r) { svg.render(&p, r); });
    const QImage drawn =
        drawnAt(size, [](QPainter& p, const QRectF& r) { orvexui::paintProgramIcon(&p, r); });
    // One channel lamp of the other colour is (size / 12)² pixels.
    EXPECT_LT(pixelsApart(fromSvg, drawn), size * size / 400) << size;
  }
}

TEST_F(WindowIconTest, EveryTopLevelWindowShowsTheProgramIcon) {
  // The icon follows the first window's first paint.
  for (int turn = 0; turn < 500 && QApplication::windowIcon().isNull(); ++turn)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  for (const int size : {16, 32, 48, 128}) {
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
