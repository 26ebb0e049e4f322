// The program's icon (packaging/orvex.svg, built into the program) on every
// top-level window, so window managers and task bars show it
// (_NET_WM_ICON) whatever the desktop's icon theme holds.
#ifndef ORVEX_UI_PLATFORM_WINDOW_ICON_H
#define ORVEX_UI_PLATFORM_WINDOW_ICON_H

#include <QIcon>

namespace orvexui {

// The icon drawn at the sizes window managers ask for (16 to 256 pixels).
QIcon programIcon();

// Makes it the application's window icon: every top-level window without an
// icon of its own shows it. Needs the QApplication.
void setProgramWindowIcon();

// The same once the first window has been painted, from the event loop.
void setProgramWindowIconAfterFirstPaint();

}  // namespace orvexui

#endif
