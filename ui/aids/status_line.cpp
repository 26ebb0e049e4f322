#include "ui/aids/status_line.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace orvexaids {
namespace {

QLabel* part(QWidget* parent, QHBoxLayout* row, int stretch = 0) {
  auto* label = new QLabel(parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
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
  visa_ = part(this, row);
  module_ = part(this, row);
  poll_ = part(this, row);
  error_ = part(this, row, 1);
  error_->setObjectName(QStringLiteral("statusError"));
  clear_ = new QToolButton(this);
  clear_->setText(QStringLiteral("×"));
  clear_->setToolTip(QStringLiteral("Убрать сообщение об ошибке из строки состояния"));
  clear_->setAutoRaise(true);
  clear_->setFocusPolicy(Qt::NoFocus);
  clear_->hide();
  row->addWidget(clear_);
  journal_ = part(this, row);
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
  // A long reason takes the room there is instead of widening the window.
  visa_->setSizePolicy(QSizePolicy::Ignored, visa_->sizePolicy().verticalPolicy());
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
