/*
 * Turns help topics into one-sentence tooltips and holds back work on a window until it has been
 * drawn. applyTooltips maps a control's id to its help context, looks that up among the topics and
 * passes the match to firstSentence. whenFirstPainted stands apart from both: it hangs a one-shot
 * event filter on the window, which hands the callback to the event loop.
 */
#include "ui/aids/tooltips.h"

#include <QEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include "ui/runtime/runtime.h"

namespace orvexaids {

QString firstSentence(const HelpTopic& topic) {
  QString body = QString::fromStdString(topic.body);
  const qsizetype paragraphEnd = body.indexOf(QStringLiteral("\n\n"));
  if (paragraphEnd >= 0) body.truncate(paragraphEnd);
  body.replace(QLatin1Char('\n'), QLatin1Char(' '));
  body = body.simplified();
  if (body.isEmpty()) return QString::fromStdString(topic.title);
  // A sentence ends at a full stop, question or exclamation mark followed by a
  // space (or the paragraph's end); "0,001" or "т. е." inside it do not end it.
  static const QRegularExpression end(QStringLiteral("[.!?](?=\\s+[A-ZА-ЯЁ«0-9]|$)"));
  const QRegularExpressionMatch m = end.match(body);
  return m.hasMatch() ? body.left(m.capturedEnd()) : body;
}

void applyTooltips(orvexui::Panel& panel, const std::function<unsigned(int control)>& contextOf,
                   const std::map<unsigned, HelpTopic>& topics) {
  for (auto& [id, control] : panel.controls) {
    if (!control.widget) continue;
    auto topic = topics.find(contextOf(id));
    if (topic == topics.end()) continue;
    control.widget->setToolTip(firstSentence(topic->second));
  }
}

}  // namespace orvexaids

namespace orvexaids {
namespace {

// Child of the window it watches, so it is destroyed with it when no paint ever comes.
class FirstPaint : public QObject {
 public:
  FirstPaint(QWidget* window, std::function<void()> apply)
      : QObject(window), apply_(std::move(apply)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched == parent()) {
      watched->removeEventFilter(this);
      // The zero timer fires only after this paint event has been handled. With the window as its
      // context, the call is dropped if the window dies first.
      QTimer::singleShot(0, watched, std::move(apply_));
      // Deferred, because this object's own eventFilter is still running.
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> apply_;
};

}  // namespace

void whenFirstPainted(QWidget* window, std::function<void()> apply) {
  if (!window) return;
  window->installEventFilter(new FirstPaint(window, std::move(apply)));
}

}  // namespace orvexaids
