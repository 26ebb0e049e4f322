// A panel as the run-time builds it: the widget tree of one Designer form
// with the properties the run-time applies, and each control's attributes
// (ID, value type, callback, default, limits, indicator, timer). The panel
// compiler fills it from a .ui file; the panel file carries it in binary
// (panel_file.h); the run-time's builder turns it into widgets.
#ifndef ORVEX_UI_PANELS_PANEL_FORM_H
#define ORVEX_UI_PANELS_PANEL_FORM_H

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvexpanels {

// The Qt widget classes a form may use (Line is Designer's name for a QFrame
// drawn as a line). The numbers are part of the file format.
enum class WidgetClass : uint8_t {
  Widget = 1,
  MainWindow,
  Label,
  PushButton,
  CheckBox,
  ComboBox,
  SpinBox,
  DoubleSpinBox,
  GroupBox,
  Line,
  ListWidget,
  LineEdit,
  MenuBar,
  Menu,
};
constexpr uint8_t kLastWidgetClass = static_cast<uint8_t>(WidgetClass::Menu);

enum class LayoutClass : uint8_t { Grid = 1, HBox, VBox };
constexpr uint8_t kLastLayoutClass = static_cast<uint8_t>(LayoutClass::VBox);

enum class ValueKind : uint8_t { Int = 1, Float, Double, Text, List };
constexpr uint8_t kLastValueKind = static_cast<uint8_t>(ValueKind::List);

// How a label that holds an int shows it: the number on a colour of its
// state (0 off, 1 on, 2 fault, other unexpected), a round lamp lit when
// non-zero, or the plain number.
enum class IndicatorKind : uint8_t { None = 0, State, Led, Number };
constexpr uint8_t kLastIndicatorKind = static_cast<uint8_t>(IndicatorKind::Number);

struct SizeValue {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const SizeValue&) const = default;
};

struct FontValue {
  std::string family;      // empty: the application's
  int32_t pointSize = -1;  // -1: the application's
  int8_t bold = -1;        // -1: unchanged, 0 or 1
  bool operator==(const FontValue&) const = default;
};

// Standard properties of a widget; absent ones keep Qt's defaults. Enum and
// flag values are Qt's own numbers.
struct WidgetProperties {
  std::optional<std::string> text, title, windowTitle, toolTip, styleSheet;
  std::optional<FontValue> font;
  std::optional<SizeValue> minimumSize, maximumSize;
  std::optional<int32_t> alignment, frameShape, frameShadow, orientation, textFormat, indent;
  std::optional<int32_t> decimals, currentIndex;
  std::optional<double> minimum, maximum, singleStep, value;
  std::optional<bool> checkable, visible, keyboardTracking, wordWrap;
  std::vector<std::string> items;  // a combo box's entries
  bool operator==(const WidgetProperties&) const = default;
};

// What the run-time needs to know of a control (or of the timer element).
struct ControlAttributes {
  int32_t id = 0;
  std::optional<ValueKind> type;  // absent only for the timer element
  std::string callback;
  std::variant<std::monostate, int32_t, double, std::string> defaultValue;
  std::optional<double> minValue, maxValue;
  IndicatorKind indicator = IndicatorKind::None;
  uint32_t ledColour = 0;     // 0xRRGGBB, for IndicatorKind::Led
  int32_t timerInterval = 0;  // > 0: the element is a timer, in ms
  bool operator==(const ControlAttributes&) const = default;
};

struct Layout;

struct Widget {
  WidgetClass widgetClass = WidgetClass::Widget;
  std::string name;
  WidgetProperties properties;
  std::optional<ControlAttributes> control;
  std::unique_ptr<Layout> layout;  // the widget's own layout
  // Children placed outside a layout: a main window's central widget and menu
  // bar, a menu bar's menus.
  std::vector<Widget> children;
  // Menu bars and menus: what they show, in order: names of menus or actions.
  std::vector<std::string> addedActions;
  bool operator==(const Widget&) const;
};

struct Spacer {
  std::string name;
  int32_t orientation = 1;  // Qt::Horizontal 1, Qt::Vertical 2
  bool operator==(const Spacer&) const = default;
};

struct LayoutItem {
  int32_t row = 0, column = 0, rowSpan = 1, columnSpan = 1;  // grid layouts only
  int32_t alignment = 0;
  std::variant<Widget, std::unique_ptr<Layout>, Spacer> content;
  bool operator==(const LayoutItem&) const;
};

struct Layout {
  LayoutClass layoutClass = LayoutClass::VBox;
  std::string name;
  std::optional<int32_t> spacing;
  // left, top, right, bottom; absent: Qt's defaults.
  std::optional<std::array<int32_t, 4>> margins;
  std::vector<LayoutItem> items;
  bool operator==(const Layout&) const;
};

struct MenuAction {
  std::string name, text, callback;
  int32_t itemId = 0;
  bool operator==(const MenuAction&) const = default;
};

struct PanelForm {
  Widget top;
  std::string panelCallback;
  std::vector<MenuAction> actions;
  bool operator==(const PanelForm&) const = default;
};

}  // namespace orvexpanels

#endif
