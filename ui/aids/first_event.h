// Work a window does once, at the first event of a kind it gets: sized when
// it first shows, its tooltips set once it is first drawn. Nothing of it is
// done at start-up for a window that never shows.
#ifndef ORVEX_UI_AIDS_FIRST_EVENT_H
#define ORVEX_UI_AIDS_FIRST_EVENT_H

#include <QEvent>
#include <functional>

class QWidget;

namespace orvexaids {

// Calls `act` the first time `widget` gets an event of `type`, before the
// widget handles it; then forgets it. A widget destroyed first never calls it.
void onFirstEvent(QWidget* widget, QEvent::Type type, std::function<void()> act);

// Calls `apply` once, from the event loop, after `window` has been painted for
// the first time: nobody can point at a control before it is drawn, and the
// first picture of a panel does not wait for its tooltips. A window destroyed
// before it is drawn never calls it.
void whenFirstPainted(QWidget* window, std::function<void()> apply);

}  // namespace orvexaids

#endif
