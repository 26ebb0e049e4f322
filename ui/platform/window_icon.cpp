#include "ui/platform/window_icon.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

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

}  // namespace orvexui
