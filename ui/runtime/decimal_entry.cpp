#include "ui/runtime/decimal_entry.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QToolTip>
#include <QValidator>
#include <cmath>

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

enum class Verdict { Accepted, NotANumber, OutOfRange, TooManyDecimals };

Verdict judge(const QString& typed, const QDoubleSpinBox* field, double* value) {
  static const QRegularExpression number(QStringLiteral("^([+-]?)([0-9]*)(?:[.,]([0-9]*))?$"));
  const QRegularExpressionMatch m = number.match(typed.trimmed());
  if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
    return Verdict::NotANumber;
  const QString plain =
      m.captured(1) + (m.captured(2).isEmpty() ? QStringLiteral("0") : m.captured(2)) +
      QLatin1Char('.') + (m.captured(3).isEmpty() ? QStringLiteral("0") : m.captured(3));
  bool ok = false;
  const double v = QLocale::c().toDouble(plain, &ok);
  if (!ok || !std::isfinite(v)) return Verdict::NotANumber;
  if (v < field->minimum() || v > field->maximum()) return Verdict::OutOfRange;
  if (m.captured(3).size() > field->decimals()) return Verdict::TooManyDecimals;
  *value = v;
  return Verdict::Accepted;
}

QString rangeText(const QDoubleSpinBox* field) {
  return QStringLiteral("допустимо от %1 до %2%3")
      .arg(decimalText(field->minimum(), field->decimals()),
           decimalText(field->maximum(), field->decimals()), field->suffix());
}

void clearRefusal(QDoubleSpinBox* field) {
  if (field->property(kRefusal).toString().isEmpty()) return;
  field->setProperty(kRefusal, QString());
  field->setToolTip(field->property(kSavedToolTip).toString());
  field->setStyleSheet(field->property(kSavedStyle).toString());
}

void showRefusal(QDoubleSpinBox* field, const QString& typed, Verdict verdict) {
  QString why;
  switch (verdict) {
    case Verdict::NotANumber:
      why = QStringLiteral("это не число; ");
      break;
    case Verdict::TooManyDecimals:
      why = QStringLiteral("не более %1 знаков после запятой; ").arg(field->decimals());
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
  field->setToolTip(text);
  field->setStyleSheet(QStringLiteral("QDoubleSpinBox { border: 2px solid #d42020; }"));
  if (field->isVisible())
    QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), text, field);
}

// Judges the typed text where the field would take it (Enter, leaving the
// field): an accepted value goes in as the field writes it, a refused one
// leaves the previous value in place.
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
    const QString typed = edit->text();
    const QString shown = field->textFromValue(field->value());
    if (typed == shown) return false;
    double value = 0;
    const Verdict verdict = judge(typed, field, &value);
    if (verdict == Verdict::Accepted) {
      edit->setText(field->textFromValue(value));
      return false;  // the field commits it as it does any entry
    }
    edit->setText(shown);
    showRefusal(field, typed, verdict);
    return enter;  // a refused Enter commits nothing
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

void prepareDecimalEntry(QDoubleSpinBox* field) {
  auto* edit = field->findChild<QLineEdit*>();
  if (!edit) return;
  const double value = field->value();
  field->setLocale(commaLocale());
  field->setValue(value);  // shown again in the field's own form
  edit->setValidator(new TypingValidator(edit));
  auto* filter = new DecimalEntryFilter(field, edit);
  field->installEventFilter(filter);
  edit->installEventFilter(filter);
  // A new entry takes the mark of the refused one away.
  QObject::connect(edit, &QLineEdit::textEdited, field, [field] { clearRefusal(field); });
  QObject::connect(field, &QDoubleSpinBox::valueChanged, field, [field] { clearRefusal(field); });
}

}  // namespace orvexui
