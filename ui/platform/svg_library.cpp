// The program's SVG drawing, in a library of its own that the program loads
// when it first draws or writes SVG: Qt's SVG module is then mapped and bound
// after the panel is on the screen, not before. Two plain entry points, so the
// program finds them by name.
#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>
#include <QSvgRenderer>

#include "ui/platform/svg_entry_points.h"

extern "C" __attribute__((visibility("default"))) bool orvex_svg_render(const QString* source,
                                                                          QPainter* painter,
                                                                          const QRectF* rect) {
  QSvgRenderer renderer(*source);
  if (!renderer.isValid()) return false;
  renderer.render(painter, *rect);
  return true;
}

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
