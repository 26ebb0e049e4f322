// What the program's SVG library (lib/orvex/liborvex-svg.so) offers, by name.
#ifndef ORVEX_UI_PLATFORM_SVG_ENTRY_POINTS_H
#define ORVEX_UI_PLATFORM_SVG_ENTRY_POINTS_H

class QByteArray;
class QPainter;
class QSize;
class QString;

using OrvexSvgPaint = void (*)(QPainter* painter, void* context);

extern "C" {
// Writes what `paint` draws on a canvas of `size` as an SVG document into `bytes`.
using OrvexSvgWrite = bool (*)(const QSize* size, const QString* title, OrvexSvgPaint paint,
                               void* context, QByteArray* bytes);
}

#endif
