#include "ui/runtime/decimal_entry.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QToolTip>
#include <QValidator>
#include <cmath>

#include "driver/command_time.h"

namespace orvexui {
namespace {

// The comma, and no thousands separator to mistake for one.
QLocale commaLocale() {
  QLocale locale(QLocale::Russian, QLocale::Russia);
  locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  return locale;
}

const char* const kRefusal = "decimalEntryRefusal";
const char* const kSavedToolTip = "decimalEntrySavedToolTip";
const char* const kSavedStyle = "decimalEntrySavedStyle";

// Whatever is typed stays as typed; what it amounts to is judged when the
// entry is committed, so that nothing is dropped keystroke by keystroke.
class TypingValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    return input.size() <= 32 ? Intermediate : Invalid;
  }
};

const char* const kRefusedTyped = "decimalEntryRefusedTyped";
const char* const kCarriedAsFloat = "decimalEntryCarriedAsFloat";

using orvextime::Verdict;

orvextime::Judgement judge(const QString& typed, const QDoubleSpinBox* field) {
  const orvextime::DecimalRule rule{field->minimum(), field->maximum(), field->decimals(),
                                    field->property(kCarriedAsFloat).toBool()};
  return orvextime::judgeDecimal(typed.toStdString(), rule);
}

QString rangeText(const QDoubleSpinBox* field) {
  return QStringLiteral("допустимо от %1 до %2%3")
      .arg(decimalText(field->minimum(), field->decimals()),
           decimalText(field->maximum(), field->decimals()), field->suffix());
}

void clearRefusal(QDoubleSpinBox* field) {
  if (field->property(kRefusal).toString().isEmpty()) return;
  field->setProperty(kRefusal, QString());
  field->setProperty(kRefusedTyped, QString());
  field->setToolTip(field->property(kSavedToolTip).toString());
  field->setStyleSheet(field->property(kSavedStyle).toString());
}

void showRefusal(QDoubleSpinBox* field, const QString& typed, const orvextime::Judgement& j) {
  QString why;
  switch (j.verdict) {
    case Verdict::NotANumber:
      why = QStringLiteral("это не число; ");
      break;
    case Verdict::TooManyDecimals:
      why = QStringLiteral("не более %1 знаков после запятой; ").arg(field->decimals());
      break;
    case Verdict::NotCarried:
      why = QStringLiteral("так точно значение не передаётся, ближайшие точные — %1 и %2; ")
                .arg(decimalText(j.below, field->decimals()), decimalText(j.above, field->decimals()));
      break;
    case Verdict::OutOfRange:
    case Verdict::Accepted:
      break;
  }
  const QString text = QStringLiteral("Ввод «%1» отклонён: %2%3, оставлено %4")
                           .arg(typed.trimmed(), why, rangeText(field),
                                field->textFromValue(field->value()) + field->suffix());
  if (field->property(kRefusal).toString().isEmpty()) {
    field->setProperty(kSavedToolTip, field->toolTip());
    field->setProperty(kSavedStyle, field->styleSheet());
  }
  field->setProperty(kRefusal, text);
  field->setProperty(kRefusedTyped, typed.trimmed());
  field->setToolTip(text);
  field->setStyleSheet(QStringLiteral("QDoubleSpinBox { border: 2px solid #d42020; }"));
  if (field->isVisible())
    QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), text, field);
}

// Judges the typed text where the field would take it (Enter, leaving the
// field, a read of its value): an accepted value goes in as the field writes
// it, a refused one leaves the previous value in place. True when refused.
bool judgeTypedText(QDoubleSpinBox* field, QLineEdit* edit) {
  const QString typed = edit->text();
  const QString shown = field->textFromValue(field->value());
  if (typed == shown) return false;
  const orvextime::Judgement j = judge(typed, field);
  if (j.verdict == Verdict::Accepted) {
    edit->setText(field->textFromValue(j.value));
    return false;  // the field commits it as it does any entry
  }
  edit->setText(shown);
  showRefusal(field, typed, j);
  return true;
}

class DecimalEntryFilter : public QObject {
 public:
  DecimalEntryFilter(QDoubleSpinBox* field, QLineEdit* edit)
      : QObject(field), fieldObject_(field), editObject_(edit) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const bool enter = event->type() == QEvent::KeyPress &&
                       (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
    if (!enter && event->type() != QEvent::FocusOut) return false;
    // The field's line edit loses the focus while the panel is destroyed; by
    // then the field may be only a QWidget, which qobject_cast tells apart.
    QDoubleSpinBox* field = qobject_cast<QDoubleSpinBox*>(fieldObject_.data());
    QLineEdit* edit = qobject_cast<QLineEdit*>(editObject_.data());
    if (!field || !edit) return false;
    return judgeTypedText(field, edit) && enter;  // a refused Enter commits nothing
  }

 private:
  // Held as plain objects: a typed pointer to a half-destroyed widget is
  // already undefined.
  QPointer<QObject> fieldObject_;
  QPointer<QObject> editObject_;
};

}  // namespace

QString decimalText(double value, int decimals) {
  return commaLocale().toString(value, 'f', decimals);
}

QString decimalEntryRefusal(const QWidget* field) {
  return field ? field->property(kRefusal).toString() : QString();
}

QString decimalEntryRefusedText(const QWidget* field) {
  return field ? field->property(kRefusedTyped).toString() : QString();
}

void commitTypedEntry(QDoubleSpinBox* field) {
  auto* edit = field ? field->findChild<QLineEdit*>() : nullptr;
  if (!edit || !field->property(kCarriedAsFloat).isValid()) return;
  if (judgeTypedText(field, edit)) return;
  // What Enter does once the entry is taken: the field takes the text as its value.
  if (edit->text() != field->textFromValue(field->value())) field->interpretText();
}

void useDecimalComma(QDoubleSpinBox* field) {
  field->setLocale(commaLocale());
}

void prepareDecimalEntry(QDoubleSpinBox* field, bool carriedAsFloat) {
  auto* edit = field->findChild<QLineEdit*>();
  if (!edit) return;
  field->setProperty(kCarriedAsFloat, carriedAsFloat);
  if (field->locale() != commaLocale()) {
    const double value = field->value();
    field->setLocale(commaLocale());
    field->setValue(value);  // shown again in the field's own form
  }
  edit->setValidator(new TypingValidator(edit));
  auto* filter = new DecimalEntryFilter(field, edit);
  field->installEventFilter(filter);
  edit->installEventFilter(filter);
  // A new entry takes the mark of the refused one away.
  QObject::connect(edit, &QLineEdit::textEdited, field, [field] { clearRefusal(field); });
  QObject::connect(field, &QDoubleSpinBox::valueChanged, field, [field] { clearRefusal(field); });
}

}  // namespace orvexui
