// Drawing into SVG, through the program's SVG library, which is loaded at the
// first call: only the timeline's "save as SVG" needs Qt's SVG module, and a
// run that never saves one does not map it.
#ifndef ORVEX_UI_PLATFORM_SVG_DRAWING_H
#define ORVEX_UI_PLATFORM_SVG_DRAWING_H

#include <QSize>
#include <QString>
#include <functional>

class QByteArray;
class QPainter;

namespace orvexui {

// What `paint` draws on a canvas of `size`, as an SVG document titled `title`.
bool drawToSvg(const QSize& size, const QString& title, const std::function<void(QPainter&)>& paint,
               QByteArray* bytes, QString* error);

}  // namespace orvexui

#endif
