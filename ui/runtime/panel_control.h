// One control of a loaded panel: its ID, declared value type, bound
// callback, resource default, and the Qt widget that shows it. The widget is
// the single store of the value; reads and writes go through here and never
// raise events.
#ifndef ORVEX_UI_PANEL_CONTROL_H
#define ORVEX_UI_PANEL_CONTROL_H

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>

#include "ui/runtime/panel_runtime.h"
#include "ui/panels/panel_form.h"

namespace orvexui {

enum class ValueType { Int, Float, Double, Text, List };

// Parses a resource type name ("int", "float", "double", "text", "list").
bool parseValueType(const QString& name, ValueType& type);

struct PanelControl {
  int id = 0;
  ValueType type = ValueType::Int;
  QPointer<QWidget> widget;
  // Labels that hold an int: what they last drew. Beside the widget, so a
  // write of the value a cell already shows reads one line of memory.
  std::optional<int> drawnIndicator;
  QString callbackName;
  CtrlCallbackPtr callback = nullptr;
  QVariant defaultValue;                      // what DefaultPanel restores
  Qt::FocusPolicy focusPolicy = Qt::NoFocus;  // given back when made operable again
  bool operable = true;
  // Labels that hold an int: how they show it.
  orvexpanels::IndicatorKind indicator = orvexpanels::IndicatorKind::None;
  uint32_t ledColour = 0;  // 0xRRGGBB
  bool notCurrent = false;  // drawn as not current (ATTR_NOT_CURRENT)
};

// Typed access; each returns a UIE_* status. The caller has already checked
// that the type matches.
int setIntValue(PanelControl& control, int value);
int setRealValue(PanelControl& control, double value);
int setTextValue(PanelControl& control, const QString& value);
int getIntValue(const PanelControl& control, int& value);
int getRealValue(const PanelControl& control, double& value);
int getTextValue(const PanelControl& control, QString& value);

// The value as the widget holds it now, and back (for defaults).
QVariant currentValue(const PanelControl& control);
int restoreValue(PanelControl& control, const QVariant& value);

// Shows an int on a label control: coloured for state indicators and LEDs.
void showIndicatorValue(PanelControl& control, int value);

// Draws the control as current or not: a state lamp fades and keeps its
// value, its tooltip saying so; any other widget is disabled.
void showNotCurrent(PanelControl& control, bool notCurrent);

// Whether the widget kind can carry the declared type.
bool widgetSupportsType(QWidget* widget, ValueType type);

}  // namespace orvexui

#endif
