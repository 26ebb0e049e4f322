#include "ui/platform/window_icon.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace orvexui {

namespace {

const QColor kPanelGrey(0x4a, 0x55, 0x60);
const QColor kDark(0x22, 0x28, 0x2e);
const QColor kPlate(0xd8, 0xdd, 0xe2);
const QColor kLampOff(0x1f, 0x2a, 0x1f);
const QColor kLampOn(0x3d, 0xdc, 0x4a);

// The picture drawn at whatever size is asked, each time it is asked: window
// managers are handed every size once (as bitmaps, which they take anyway),
// and the program does not hold a third of a megabyte of them for its run.
class DrawnIconEngine : public QIconEngine {
 public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    paintProgramIcon(painter, rect);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(&painter, image.rect(), mode, state);
    painter.end();
    return QPixmap::fromImage(image);
  }
  // Up to 128 pixels: larger pictures come from the installed SVG (the
  // desktop file's icon), and handing a window manager a 256-pixel bitmap as
  // well costs the process a megabyte of passing copies at every window.
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (const int size : {16, 22, 24, 32, 48, 64, 128}) sizes.append(QSize(size, size));
    return sizes;
  }
  QIconEngine* clone() const override { return new DrawnIconEngine; }
  QString key() const override { return QStringLiteral("orvex-drawn"); }
};

}  // namespace

void paintProgramIcon(QPainter* painter, const QRectF& rect) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->translate(rect.topLeft());
  painter->scale(rect.width() / 64.0, rect.height() / 64.0);

  // The module's front panel with its 2-unit rim, drawn as two fills (the
  // rim's outer and inner edges), and its name plate. Nothing is stroked:
  // fills need none of the stroker's arithmetic.
  painter->setPen(Qt::NoPen);
  painter->setBrush(kDark);
  painter->drawRoundedRect(QRectF(13, 1, 38, 62), 4, 4);
  painter->setBrush(kPanelGrey);
  painter->drawRoundedRect(QRectF(15, 3, 34, 58), 2, 2);
  painter->setBrush(kPlate);
  painter->drawRoundedRect(QRectF(18, 6, 28, 8), 1, 1);

  // "ORVEX" on the plate, centred on x = 32 with its baseline at y = 12.5;
  // outlined at ten times the size and scaled down, as the font has no
  // pixel size of 6.5.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  font.setPixelSize(65);
  const QString name = QStringLiteral("ORVEX");
  QPainterPath text;
  text.addText(0, 0, font, name);
  const qreal advance = QFontMetricsF(font).horizontalAdvance(name);
  painter->save();
  painter->translate(32, 12.5);
  painter->scale(0.1, 0.1);
  painter->translate(-advance / 2, 0);
  painter->setBrush(kDark);
  painter->drawPath(text);
  painter->restore();

  // Three columns of four channel lamps; five of them on.
  struct Lamp {
    qreal x, y;
    bool on;
  };
  static constexpr Lamp kLamps[] = {
      {24, 22, false}, {24, 30, false}, {24, 38, false}, {24, 46, false},
      {32, 22, true},  {32, 30, true},  {32, 38, true},  {32, 46, true},
      {40, 22, false}, {40, 30, true},  {40, 38, false}, {40, 46, false},
  };
  for (const Lamp& lamp : kLamps) {
    painter->setBrush(lamp.on ? kLampOn : kLampOff);
    painter->drawEllipse(QPointF(lamp.x, lamp.y), 2.6, 2.6);
  }

  // The connector at the foot.
  painter->setBrush(kDark);
  painter->drawRoundedRect(QRectF(20, 53, 24, 5), 1, 1);
  painter->restore();
}

QIcon programIcon() {
  return QIcon(new DrawnIconEngine);
}

void setProgramWindowIcon() {
  QApplication::setWindowIcon(programIcon());
}

namespace {

// Drawing the icon at its seven sizes costs much of a start-up; the first
// window is drawn first and the icon follows it a moment later.
class IconAfterFirstPaint : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      qApp->removeEventFilter(this);
      QTimer::singleShot(0, qApp, [] { setProgramWindowIcon(); });
      deleteLater();
    }
    return false;
  }
};

}  // namespace

void setProgramWindowIconAfterFirstPaint() {
  if (qApp == nullptr) return;
  qApp->installEventFilter(new IconAfterFirstPaint(qApp));
}

}  // namespace orvexui
