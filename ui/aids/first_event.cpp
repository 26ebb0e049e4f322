/*
 * Runs a callback once by way of an event filter that is the widget's child, so it goes when the
 * widget does.
 */
#include "ui/aids/first_event.h"

#include <QObject>
#include <QTimer>
#include <QWidget>

namespace orvexaids {

namespace {

class FirstEvent : public QObject {
 public:
  FirstEvent(QWidget* widget, QEvent::Type type, std::function<void()> act)
      : QObject(widget), type_(type), act_(std::move(act)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == type_ && watched == parent()) {
      // Unhooked before act_ runs, so an event of this type raised by act_ cannot run it again;
      // deletion is deferred because this object is still executing.
      watched->removeEventFilter(this);
      deleteLater();
      act_();
    }
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void()> act_;
};

}  // namespace

void onFirstEvent(QWidget* widget, QEvent::Type type, std::function<void()> act) {
  if (!widget) return;
  widget->installEventFilter(new FirstEvent(widget, type, std::move(act)));
}

void whenFirstPainted(QWidget* window, std::function<void()> apply) {
  onFirstEvent(window, QEvent::Paint, [window, apply = std::move(apply)]() mutable {
    // The filter sees the paint before it happens; the zero timer lets it finish first.
    QTimer::singleShot(0, window, std::move(apply));
  });
}

}  // namespace orvexaids
