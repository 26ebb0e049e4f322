#include "ui/aids/status_line.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <algorithm>

namespace orvexaids {

// One part of the line: when there is room it takes the width its text
// needs; when there is not, it shows what fits, ending in "…", and its
// tooltip gives the whole text.
class StatusPart : public QLabel {
 public:
  using QLabel::QLabel;
  void setWhole(const QString& text) {
    if (text == whole_) return;
    whole_ = text;
    hint_ = {};
    updateGeometry();
    fit();
  }
  const QString& whole() const { return whole_; }
  // The tooltip while the whole text shows (the library's path, say).
  void setNote(const QString& note) {
    note_ = note;
    fit();
  }
  // Measured once per text: a status bar asks its parts often, and measuring
  // is what a line of labels costs.
  QSize sizeHint() const override {
    if (!hint_.isValid()) {
      const int frame = width() - contentsRect().width();
      hint_ = {fontMetrics().horizontalAdvance(whole_) + frame + 2, lineHeight()};
    }
    return hint_;
  }
  QSize minimumSizeHint() const override {
    return {fontMetrics().horizontalAdvance(QStringLiteral("Mo…")), lineHeight()};
  }
  // One line of text within the label's margins: the height QLabel's own
  // hints give it, without laying the text out once more.
  int lineHeight() const {
    const QMargins m = contentsMargins();
    return std::max(minimumHeight(), fontMetrics().height() + m.top() + m.bottom() + 2 * margin());
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    fit();
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ContentsRectChange)
      hint_ = {};
    QLabel::changeEvent(event);
  }

 private:
  void fit() {
    // Until it shows it has no width to cut to: it holds the whole text, and
    // is cut when it is laid out (its resize). Measuring text costs more
    // than the rest of the line.
    const QString shown =
        isVisible() ? fontMetrics().elidedText(whole_, Qt::ElideRight, contentsRect().width())
                    : whole_;
    if (text() != shown) QLabel::setText(shown);
    QString tip = note_;
    if (shown != whole_) tip = note_.isEmpty() || note_ == whole_ ? whole_ : whole_ + "\n" + note_;
    if (toolTip() != tip) setToolTip(tip);
  }

  QString whole_;
  QString note_;
  mutable QSize hint_;
};

namespace {

// A part's text can be selected with the mouse. What selection needs (a text
// document behind the label) is made when the mouse first comes over the
// part, not for every part at start-up: the line costs what plain labels cost
// until someone points at it.
class SelectableOnHover : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Enter)
      if (auto* label = qobject_cast<QLabel*>(watched);
          label && label->textInteractionFlags() != Qt::TextSelectableByMouse)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return false;
  }
};

StatusPart* part(QWidget* parent, QHBoxLayout* row, QObject* selectable, int stretch = 0) {
  auto* label = new StatusPart(parent);
  label->installEventFilter(selectable);
  row->addWidget(label, stretch);
  return label;
}

QString timeOfDay(const QDateTime& at) {
  return at.toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 4, 0);
  auto* selectable = new SelectableOnHover(this);
  visa_ = part(this, row, selectable);
  module_ = part(this, row, selectable);
  poll_ = part(this, row, selectable);
  error_ = part(this, row, selectable, 1);
  error_->setObjectName(QStringLiteral("statusError"));
  clear_ = new QToolButton(this);
  clear_->setText(QStringLiteral("×"));
  clear_->setToolTip(QStringLiteral("Убрать сообщение об ошибке из строки состояния"));
  clear_->setAutoRaise(true);
  clear_->setFocusPolicy(Qt::NoFocus);
  clear_->hide();
  row->addWidget(clear_);
  // The line is as tall from the start as it is with the ×: an error that
  // shows takes no height from the panel above it (no scroll bar comes).
  setMinimumHeight(clear_->sizeHint().height());
  journal_ = part(this, row, selectable);
  connect(clear_, &QToolButton::clicked, this, [this] { clearError(); });
  visa_->setWhole(QStringLiteral("VISA: —"));
  module_->setWhole(QStringLiteral("Модуль: не открыт"));
  poll_->setWhole(QStringLiteral("Состояния: не читаются"));
}

void StatusLine::setVisaLibrary(const QString& path, bool simulator) {
  const QString name = QFileInfo(path).fileName();
  visa_->setWhole(simulator ? QStringLiteral("VISA: симулятор (%1)").arg(name)
                            : QStringLiteral("VISA: %1").arg(name));
  visa_->setNote(path);
}

void StatusLine::setVisaProblem(const QString& why) {
  visa_->setWhole(QStringLiteral("VISA: %1").arg(why));
  visa_->setNote(visa_->whole());
  // A long reason takes the room there is instead of widening the window;
  // the tooltip holds the whole of it.
  visa_->setSizePolicy(QSizePolicy::Ignored, visa_->sizePolicy().verticalPolicy());
  if (auto* row = qobject_cast<QHBoxLayout*>(layout())) row->setStretchFactor(visa_, 2);
}

void StatusLine::setModule(const QString& resource) {
  module_->setWhole(resource.isEmpty() ? QStringLiteral("Модуль: не открыт")
                                      : QStringLiteral("Модуль: %1").arg(resource));
}

void StatusLine::setDemoMode() {
  module_->setWhole(QStringLiteral("демо-режим"));
}

void StatusLine::setStateReading(Reading reading, const QDateTime& since) {
  QString text;
  switch (reading) {
    case Reading::Live:
      text = QStringLiteral("Состояния: читаются");
      break;
    case Reading::Failing:
      text = QStringLiteral("Состояния: ошибка чтения с %1").arg(timeOfDay(since));
      break;
    case Reading::Stopped:
      text = QStringLiteral("Состояния: не читаются");
      break;
  }
  poll_->setWhole(text);
}

void StatusLine::noteError(const QString& text, const QDateTime& at) {
  error_->setWhole(QStringLiteral("Ошибка %1: %2").arg(timeOfDay(at), text));
  error_->setNote(error_->whole());
  clear_->show();
}

void StatusLine::clearError() {
  error_->setWhole({});
  error_->setNote({});
  clear_->hide();
}

void StatusLine::noteJournalProblem(const QString& text) {
  journal_->setWhole(text.isEmpty() ? QString()
                                     : QStringLiteral("Журнал не пишется: %1").arg(text));
  journal_->setNote(journal_->whole());
}

QString StatusLine::visaText() const {
  return visa_->whole();
}
QString StatusLine::moduleText() const {
  return module_->whole();
}
QString StatusLine::pollText() const {
  return poll_->whole();
}
QString StatusLine::errorText() const {
  return error_->whole();
}
QString StatusLine::journalText() const {
  return journal_->whole();
}

}  // namespace orvexaids
