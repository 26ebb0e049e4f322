/*
 * Reads and writes a control's value by finding the real class of its Qt widget with qobject_cast
 * and calling that class's own accessor. The widget holds the value, except for an int label,
 * whose last drawn number is kept in drawnIndicator and is what a read gives back. Widgets that
 * can signal a change have their signals blocked during a write. currentValue and restoreValue
 * choose the typed getter or setter from the declared type, so a value taken with one can be put
 * back with the other.
 */
#include "ui/runtime/panel_control.h"

#include "ui/runtime/indicator_label.h"
#include "ui/runtime/spoken_value.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSpinBox>
#include <cmath>

namespace orvexui {

// The match is exact and case-sensitive; an unknown name returns false and leaves type as it was.
bool parseValueType(const QString& name, ValueType& type) {
  if (name == QLatin1String("int"))
    type = ValueType::Int;
  else if (name == QLatin1String("float"))
    type = ValueType::Float;
  else if (name == QLatin1String("double"))
    type = ValueType::Double;
  else if (name == QLatin1String("text"))
    type = ValueType::Text;
  else if (name == QLatin1String("list"))
    type = ValueType::List;
  else
    return false;
  return true;
}

// A cast also accepts derived classes, so QAbstractButton covers push buttons, check boxes and
// radio buttons. QSpinBox and QDoubleSpinBox are not related that way, so a whole-number box is
// refused for Float and a real one for Int. A null widget supports nothing.
bool widgetSupportsType(QWidget* w, ValueType type) {
  switch (type) {
    case ValueType::Int:
      return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) ||
             qobject_cast<QSpinBox*>(w) || qobject_cast<QComboBox*>(w);
    case ValueType::Float:
    case ValueType::Double:
      return qobject_cast<QDoubleSpinBox*>(w) != nullptr;
    case ValueType::Text:
      return qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) ||
             qobject_cast<QAbstractButton*>(w);
    case ValueType::List:
      return qobject_cast<QListWidget*>(w) != nullptr;
  }
  return false;
}

// Colour needs both an IndicatorLabel and a matching indicator kind; any other label just shows
// the number.
void showIndicatorValue(PanelControl& c, int value) {
  auto* label = qobject_cast<QLabel*>(c.widget.data());
  if (!label) return;
  auto* lamp = qobject_cast<IndicatorLabel*>(label);
  if (lamp && c.indicator == orvexpanels::IndicatorKind::State) {
    // 0 off, 1 on, 2 fault; anything else is a value the module should not report.
    const QRgb colour = value == 0 ? 0x505a5f : value == 1 ? 0x1fa83a : value == 2 ? 0xd42020 : 0xe8a317;
    label->setText(QString::number(value));
    lamp->setColours(QColor(colour), Qt::white);
  } else if (lamp && c.indicator == orvexpanels::IndicatorKind::Led) {
    // An LED shows colour alone, so the number moves to the tooltip. Any non-zero value lights it,
    // negative ones included.
    label->setText(QString());
    label->setToolTip(QString::number(value));
    lamp->setColours(QColor(value != 0 ? QRgb(c.ledColour) : QRgb(0x3a3f42)), Qt::white);
  } else {
    label->setText(QString::number(value));
  }
  // setIntValue compares against this to skip repeated writes, so it has to be set on every path
  // that draws.
  c.drawnIndicator = value;
  speakIndicatorValue(label, c.indicator, value);
}

void showNotCurrent(PanelControl& c, bool notCurrent) {
  if (c.notCurrent == notCurrent || !c.widget) return;
  c.notCurrent = notCurrent;
  if (auto* lamp = qobject_cast<IndicatorLabel*>(c.widget.data())) {
    lamp->setFaded(notCurrent);
    lamp->setToolTip(notCurrent ? QStringLiteral("Не текущее значение: состояние не читается")
                                : QString());
    setSpokenCurrent(lamp, !notCurrent);
  } else {
    // Being current again does not enable a control that was made inoperable: with operable false,
    // both states leave it disabled.
    c.widget->setEnabled(!notCurrent && c.operable);
  }
}

int setIntValue(PanelControl& c, int value) {
  QWidget* w = c.widget;
  if (!w) return UIE_BAD_CONTROL;
  // Polling rewrites the state display on every tick: a label that already
  // shows the value (only labels keep a drawn value) is left as it is, with
  // nothing re-coloured, repainted or even looked at.
  if (c.drawnIndicator == value) return UIE_NO_ERROR;
  // Labels leave here, before the blocker, because only they record what was drawn.
  if (qobject_cast<QLabel*>(w)) {
    showIndicatorValue(c, value);
    return UIE_NO_ERROR;
  }
  QSignalBlocker block(w);
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    // The value is an index, so three items accept 0 to 2, and an empty box refuses everything.
    if (value < 0 || value >= combo->count()) return UIE_BAD_VALUE;
    combo->setCurrentIndex(value);
  } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
    // Unlike the combo box, a spin box cuts the value to its range and still reports success: 150
    // in a 0 to 99 box becomes 99.
    spin->setValue(value);
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    if (button->isCheckable())
      button->setChecked(value != 0);
    else if (value != 0)
      return UIE_BAD_VALUE;  // a plain button only ever reads 0
  } else if (auto* list = qobject_cast<QListWidget*>(w)) {
    // List items are found by their stored integer, not their row. With duplicates the first one
    // is selected.
    for (int i = 0; i < list->count(); ++i) {
      if (list->item(i)->data(Qt::UserRole).toInt() == value) {
        list->setCurrentRow(i);
        return UIE_NO_ERROR;
      }
    }
    return UIE_BAD_VALUE;
  } else {
    return UIE_BAD_TYPE;
  }
  return UIE_NO_ERROR;
}

// On failure value is left untouched. A label that has drawn nothing yet reads as 0.
int getIntValue(const PanelControl& c, int& value) {
  QWidget* w = c.widget;
  if (!w) return UIE_BAD_CONTROL;
  if (auto* combo = qobject_cast<QComboBox*>(w))
    value = combo->currentIndex();
  else if (auto* spin = qobject_cast<QSpinBox*>(w))
    value = spin->value();
  else if (auto* button = qobject_cast<QAbstractButton*>(w))
    value = button->isChecked() ? 1 : 0;
  else if (qobject_cast<QLabel*>(w))
    value = c.drawnIndicator.value_or(0);
  else if (auto* list = qobject_cast<QListWidget*>(w)) {
    QListWidgetItem* item = list->currentItem();
    if (!item) return UIE_BAD_VALUE;  // an empty list has no value
    value = item->data(Qt::UserRole).toInt();
  } else {
    return UIE_BAD_TYPE;
  }
  return UIE_NO_ERROR;
}

int setRealValue(PanelControl& c, double value) {
  auto* spin = qobject_cast<QDoubleSpinBox*>(c.widget.data());
  if (!spin) return UIE_BAD_TYPE;
  // NaN and infinities are refused before they reach the box, so the old value stays.
  if (!std::isfinite(value)) return UIE_BAD_VALUE;
  QSignalBlocker block(spin);
  spin->setValue(value);  // kept within the control's limits and resolution
  return UIE_NO_ERROR;
}

int getRealValue(const PanelControl& c, double& value) {
  auto* spin = qobject_cast<QDoubleSpinBox*>(c.widget.data());
  if (!spin) return UIE_BAD_TYPE;
  value = spin->value();
  return UIE_NO_ERROR;
}

// A widget that is gone fails every cast and ends as UIE_BAD_TYPE; QSignalBlocker accepts null.
int setTextValue(PanelControl& c, const QString& value) {
  QWidget* w = c.widget;
  QSignalBlocker block(w);
  if (auto* label = qobject_cast<QLabel*>(w))
    label->setText(value);
  else if (auto* edit = qobject_cast<QLineEdit*>(w))
    edit->setText(value);
  else if (auto* button = qobject_cast<QAbstractButton*>(w))
    button->setText(value);
  else
    return UIE_BAD_TYPE;
  return UIE_NO_ERROR;
}

int getTextValue(const PanelControl& c, QString& value) {
  QWidget* w = c.widget;
  if (auto* label = qobject_cast<QLabel*>(w))
    value = label->text();
  else if (auto* edit = qobject_cast<QLineEdit*>(w))
    value = edit->text();
  else if (auto* button = qobject_cast<QAbstractButton*>(w))
    value = button->text();
  else
    return UIE_BAD_TYPE;
  return UIE_NO_ERROR;
}

// An invalid QVariant means there is no value to keep: a list, or a read that failed. restoreValue
// takes it as nothing to do and reports success.
QVariant currentValue(const PanelControl& c) {
  switch (c.type) {
    case ValueType::Int: {
      int v = 0;
      return getIntValue(c, v) == UIE_NO_ERROR ? QVariant(v) : QVariant();
    }
    case ValueType::Float:
    case ValueType::Double: {
      double v = 0;
      return getRealValue(c, v) == UIE_NO_ERROR ? QVariant(v) : QVariant();
    }
    case ValueType::Text: {
      QString v;
      return getTextValue(c, v) == UIE_NO_ERROR ? QVariant(v) : QVariant();
    }
    case ValueType::List:
      return QVariant();
  }
  return QVariant();
}

int restoreValue(PanelControl& c, const QVariant& value) {
  if (!value.isValid()) return UIE_NO_ERROR;
  switch (c.type) {
    case ValueType::Int:
      return setIntValue(c, value.toInt());
    case ValueType::Float:
    case ValueType::Double:
      return setRealValue(c, value.toDouble());
    case ValueType::Text:
      return setTextValue(c, value.toString());
    case ValueType::List:
      return UIE_NO_ERROR;
  }
  return UIE_NO_ERROR;
}

}  // namespace orvexui
