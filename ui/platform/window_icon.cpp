#include "ui/platform/window_icon.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTimer>
#include <QWidget>

namespace orvexui {

QIcon programIcon() {
  // Drawn here rather than left to Qt's SVG icon plug-in, which a system may
  // not have: window managers take bitmaps anyway.
  QSvgRenderer renderer(QStringLiteral(":/orvex/orvex.svg"));
  QIcon icon;
  if (!renderer.isValid()) return icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

void setProgramWindowIcon() {
  QApplication::setWindowIcon(programIcon());
}

namespace {

// Drawing the icon at eight sizes costs a third of a start-up; the first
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
