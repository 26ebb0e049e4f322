#include "ui/platform/window_icon.h"

#include <cstdio>

#include <QApplication>
#include <QEvent>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "ui/platform/svg_drawing.h"

namespace orvexui {

namespace {

// The picture drawn at whatever size is asked, each time it is asked, and
// kept as the SVG alone: window managers are handed every size once (as
// bitmaps, which they take anyway), and the program does not hold a third
// of a megabyte of them for the rest of its run.
class DrawnIconEngine : public QIconEngine {
 public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    renderSvg(kSource, painter, rect);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(&painter, image.rect(), mode, state);
    painter.end();
    return QPixmap::fromImage(image);
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) sizes.append(QSize(size, size));
    return sizes;
  }
  QIconEngine* clone() const override { return new DrawnIconEngine; }
  QString key() const override { return QStringLiteral("orvex-drawn"); }

  static inline const QString kSource = QStringLiteral(":/orvex/orvex.svg");
};

}  // namespace

QIcon programIcon() {
  // Drawn here rather than left to Qt's SVG icon plug-in, which a system may
  // not have. Without the program's SVG library the windows go without it.
  QImage probe(16, 16, QImage::Format_ARGB32_Premultiplied);
  probe.fill(Qt::transparent);
  QPainter painter(&probe);
  QString error;
  const bool drawn = renderSvg(DrawnIconEngine::kSource, &painter, probe.rect(), &error);
  painter.end();
  if (!drawn) {
    std::fprintf(stderr, "orvex: no window icon: %s\n", error.toLocal8Bit().constData());
    return QIcon();
  }
  return QIcon(new DrawnIconEngine);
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
