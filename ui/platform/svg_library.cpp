// The program's SVG writing, in a library of its own that the program loads
// when it first writes SVG: Qt's SVG module is mapped and bound only then. A
// plain entry point, so the program finds it by name.
#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

#include "ui/platform/svg_entry_points.h"

extern "C" __attribute__((visibility("default"))) bool orvex_svg_write(
    const QSize* size, const QString* title, OrvexSvgPaint paint, void* context,
    QByteArray* bytes) {
  QBuffer buffer(bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return false;
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(*size);
  svg.setViewBox(QRect(QPoint(0, 0), *size));
  svg.setTitle(*title);
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  paint(&painter, context);
  return painter.end();
}
