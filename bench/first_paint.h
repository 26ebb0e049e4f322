// Start-up ends when the first window has been painted, not when the event
// loop starts: a program that quits before its window is exposed never pays
// for drawing it. Every start-up measured here stops the same way.
#ifndef ORVEX_BENCH_FIRST_PAINT_H
#define ORVEX_BENCH_FIRST_PAINT_H

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

namespace orvexbench {

// Calls `leave` from the event loop once a top-level window has received
// its first paint event (the rest of that paint, children included, is done
// before the call).
inline void leaveAfterFirstPaint(std::function<void()> leave) {
  class FirstPaint : public QObject {
   public:
    explicit FirstPaint(std::function<void()> then) : then_(std::move(then)) {}

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (!done_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
          static_cast<QWidget*>(watched)->isWindow()) {
        done_ = true;
        QTimer::singleShot(0, qApp, then_);
      }
      return false;
    }

   private:
    std::function<void()> then_;
    bool done_ = false;
  };
  qApp->installEventFilter(new FirstPaint(std::move(leave)));
}

}  // namespace orvexbench

#endif
