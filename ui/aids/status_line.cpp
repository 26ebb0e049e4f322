#include "ui/aids/status_line.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace orvexaids {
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

QLabel* part(QWidget* parent, QHBoxLayout* row, QObject* selectable, int stretch = 0) {
  auto* label = new QLabel(parent);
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
  journal_ = part(this, row, selectable);
  connect(clear_, &QToolButton::clicked, this, [this] { clearError(); });
  visa_->setText(QStringLiteral("VISA: —"));
  module_->setText(QStringLiteral("Модуль: не открыт"));
  poll_->setText(QStringLiteral("Состояния: не читаются"));
}

void StatusLine::setVisaLibrary(const QString& path, bool simulator) {
  const QString name = QFileInfo(path).fileName();
  visa_->setText(simulator ? QStringLiteral("VISA: симулятор (%1)").arg(name)
                           : QStringLiteral("VISA: %1").arg(name));
  visa_->setToolTip(path);
}

void StatusLine::setVisaProblem(const QString& why) {
  visa_->setText(QStringLiteral("VISA: %1").arg(why));
  visa_->setToolTip(visa_->text());
  // A long reason takes the room there is instead of widening the window;
  // the tooltip holds the whole of it.
  visa_->setSizePolicy(QSizePolicy::Ignored, visa_->sizePolicy().verticalPolicy());
  if (auto* row = qobject_cast<QHBoxLayout*>(layout())) row->setStretchFactor(visa_, 2);
}

void StatusLine::setModule(const QString& resource) {
  module_->setText(resource.isEmpty() ? QStringLiteral("Модуль: не открыт")
                                      : QStringLiteral("Модуль: %1").arg(resource));
}

void StatusLine::setDemoMode() {
  module_->setText(QStringLiteral("демо-режим"));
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
  if (poll_->text() != text) poll_->setText(text);
}

void StatusLine::noteError(const QString& text, const QDateTime& at) {
  error_->setText(QStringLiteral("Ошибка %1: %2").arg(timeOfDay(at), text));
  error_->setToolTip(error_->text());
  clear_->show();
}

void StatusLine::clearError() {
  error_->clear();
  error_->setToolTip({});
  clear_->hide();
}

void StatusLine::noteJournalProblem(const QString& text) {
  journal_->setText(text.isEmpty() ? QString() : QStringLiteral("Журнал не пишется: %1").arg(text));
  journal_->setToolTip(journal_->text());
}

QString StatusLine::visaText() const {
  return visa_->text();
}
QString StatusLine::moduleText() const {
  return module_->text();
}
QString StatusLine::pollText() const {
  return poll_->text();
}
QString StatusLine::errorText() const {
  return error_->text();
}
QString StatusLine::journalText() const {
  return journal_->text();
}

}  // namespace orvexaids
