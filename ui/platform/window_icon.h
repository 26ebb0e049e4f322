// The program's icon on every top-level window, so window managers and task
// bars show it (_NET_WM_ICON) whatever the desktop's icon theme holds. It is
// the picture of packaging/orvex.svg (the theme icon the package installs),
// drawn by the program itself: no SVG module is loaded for it.
#ifndef ORVEX_UI_PLATFORM_WINDOW_ICON_H
#define ORVEX_UI_PLATFORM_WINDOW_ICON_H

#include <QIcon>
#include <QRectF>

class QPainter;

namespace orvexui {

// Draws the icon into `rect` of `painter`, at any size.
void paintProgramIcon(QPainter* painter, const QRectF& rect);

// The icon drawn at the sizes window managers ask for (16 to 128 pixels).
QIcon programIcon();

// Makes it the application's window icon: every top-level window without an
// icon of its own shows it. Needs the QApplication.
void setProgramWindowIcon();

// The same once the first window has been painted, from the event loop.
void setProgramWindowIconAfterFirstPaint();

}  // namespace orvexui

#endif
