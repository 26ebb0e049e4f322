// Drawing SVG and drawing into SVG, through the program's SVG library, which is
// loaded at the first call: only the window icon (after the first paint) and
// the timeline's "save as SVG" need Qt's SVG module, and loading it costs a
// start-up a fiftieth of its time.
#ifndef ORVEX_UI_PLATFORM_SVG_DRAWING_H
#define ORVEX_UI_PLATFORM_SVG_DRAWING_H

#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>

class QByteArray;
class QPainter;

namespace orvexui {

// Draws the SVG `source` (a file or a resource) into `rect` of `painter`.
// False with *error when it cannot (the library missing, not SVG).
bool renderSvg(const QString& source, QPainter* painter, const QRectF& rect,
               QString* error = nullptr);

// What `paint` draws on a canvas of `size`, as an SVG document titled `title`.
bool drawToSvg(const QSize& size, const QString& title, const std::function<void(QPainter&)>& paint,
               QByteArray* bytes, QString* error);

}  // namespace orvexui

#endif
