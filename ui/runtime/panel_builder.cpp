/*
 * Turns a parsed panel form into live Qt widgets. buildPanel starts a recursive walk at the form's
 * top widget: each widget is created, then the contents of its layout, then its direct children,
 * and its own properties and menu entries are applied last. Layouts call back into the same walk
 * for the widgets they hold. Along the way the controls and actions are recorded next to the form
 * entries they came from, so that later code can go from one to the other without searching by
 * name.
 */
#include "ui/runtime/panel_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>

#include "ui/runtime/decimal_entry.h"
#include "ui/runtime/indicator_label.h"

namespace orvexui {
namespace {

using namespace orvexpanels;

// The length is passed explicitly, so the text does not end at an embedded zero byte; an empty
// string gives an empty QString.
QString text(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Picks the Qt class only; apart from a line's default look and a number field's comma, everything
// the form says about the widget comes later, in applyProperties. The caller keeps no separate
// ownership: a non-null parent deletes the widget.
QWidget* createWidget(const Widget& w, QWidget* parent) {
  switch (w.widgetClass) {
    case WidgetClass::Widget:
      return new QWidget(parent);
    case WidgetClass::MainWindow:
      return new QMainWindow(parent);
    case WidgetClass::Label: {
      // A label need not belong to a control, so the pointer is tested first; without one it is a
      // plain QLabel.
      const IndicatorKind kind = w.control ? w.control->indicator : IndicatorKind::None;
      if (kind == IndicatorKind::State) return new IndicatorLabel(IndicatorLabel::Shape::Square, parent);
      if (kind == IndicatorKind::Led) return new IndicatorLabel(IndicatorLabel::Shape::Round, parent);
      return new QLabel(parent);
    }
    case WidgetClass::PushButton:
      return new QPushButton(parent);
    case WidgetClass::CheckBox:
      return new QCheckBox(parent);
    case WidgetClass::ComboBox:
      return new QComboBox(parent);
    case WidgetClass::SpinBox:
      return new QSpinBox(parent);
    case WidgetClass::DoubleSpinBox: {
      auto* field = new QDoubleSpinBox(parent);
      useDecimalComma(field);
      return field;
    }
    case WidgetClass::GroupBox:
      return new QGroupBox(parent);
    case WidgetClass::Line: {
      auto* line = new QFrame(parent);
      // Horizontal and sunken unless the form says otherwise: applyProperties may turn the line or
      // replace its frame.
      line->setFrameShape(QFrame::HLine);
      line->setFrameShadow(QFrame::Sunken);
      return line;
    }
    case WidgetClass::ListWidget:
      return new QListWidget(parent);
    case WidgetClass::LineEdit:
      return new QLineEdit(parent);
    case WidgetClass::MenuBar:
      return new QMenuBar(parent);
    case WidgetClass::Menu:
      return new QMenu(parent);
  }
  // Reached only by a class value outside the cases above; the caller still gets a widget and
  // never null.
  return new QWidget(parent);
}

// The properties in the order Designer's generated code sets them: sizes
// and looks first, numbers with their decimals before their limits and
// limits before the value, texts, then a combo box's position after its items.
void applyProperties(const Widget& w, QWidget* widget) {
  // A property the form leaves out is not touched, so Qt's default or what createWidget set stays.
  const WidgetProperties& p = w.properties;
  if (p.font) {
    // Starts from an empty font, so attributes the form does not give are still inherited. A
    // negative bold means "not given"; 1 is bold and 0 is explicitly not bold.
    QFont font;
    if (!p.font->family.empty()) font.setFamilies({text(p.font->family)});
    if (p.font->pointSize > 0) font.setPointSize(p.font->pointSize);
    if (p.font->bold >= 0) font.setBold(p.font->bold == 1);
    widget->setFont(font);
  }
  if (p.minimumSize) widget->setMinimumSize(p.minimumSize->width, p.minimumSize->height);
  if (p.maximumSize) widget->setMaximumSize(p.maximumSize->width, p.maximumSize->height);
  const auto alignment = [&] { return Qt::Alignment(p.alignment.value_or(0)); };
  // Stands apart from the chain below because a QLabel is a QFrame too: joined to it, a label
  // would get its frame but never its text.
  if (auto* frame = qobject_cast<QFrame*>(widget)) {
    if (w.widgetClass == WidgetClass::Line && p.orientation)
      frame->setFrameShape(*p.orientation == Qt::Vertical ? QFrame::VLine : QFrame::HLine);
    // Comes after the orientation, so an explicit shape wins over the one derived from it.
    if (p.frameShape) frame->setFrameShape(QFrame::Shape(*p.frameShape));
    if (p.frameShadow) frame->setFrameShadow(QFrame::Shadow(*p.frameShadow));
  }
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (p.alignment) label->setAlignment(alignment());
    if (p.textFormat) label->setTextFormat(Qt::TextFormat(*p.textFormat));
    if (p.indent) label->setIndent(*p.indent);
    if (p.wordWrap) label->setWordWrap(*p.wordWrap);
    if (p.text) label->setText(text(*p.text));
  } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
    if (p.alignment) spin->setAlignment(alignment());
    if (p.keyboardTracking) spin->setKeyboardTracking(*p.keyboardTracking);
    if (auto* real = qobject_cast<QDoubleSpinBox*>(widget)) {
      // A new QDoubleSpinBox keeps 2 decimals and a range of 0 to 99.99. Set too early, a value of
      // 0.001 would be rounded to 0 and one of 250 would be clamped to 99.99.
      if (p.decimals) real->setDecimals(*p.decimals);
      if (p.minimum) real->setMinimum(*p.minimum);
      if (p.maximum) real->setMaximum(*p.maximum);
      if (p.singleStep) real->setSingleStep(*p.singleStep);
      if (p.value) real->setValue(*p.value);
    } else if (auto* whole = qobject_cast<QSpinBox*>(widget)) {
      // The limits, step and value are converted to int here, so a fraction is cut off: 2.9
      // becomes 2.
      if (p.minimum) whole->setMinimum(static_cast<int>(*p.minimum));
      if (p.maximum) whole->setMaximum(static_cast<int>(*p.maximum));
      if (p.singleStep) whole->setSingleStep(static_cast<int>(*p.singleStep));
      if (p.value) whole->setValue(static_cast<int>(*p.value));
    }
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    if (p.checkable) button->setCheckable(*p.checkable);
    if (p.text) button->setText(text(*p.text));
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    if (p.alignment) edit->setAlignment(alignment());
    if (p.text) edit->setText(text(*p.text));
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    if (p.title) group->setTitle(text(*p.title));
  } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
    if (p.title) menu->setTitle(text(*p.title));
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    // The first item added becomes the current one, so a form with items but no index shows item
    // 0.
    for (const std::string& item : p.items) combo->addItem(text(item));
    if (p.currentIndex) combo->setCurrentIndex(*p.currentIndex);
  }
  if (p.toolTip) widget->setToolTip(text(*p.toolTip));
  if (p.styleSheet) widget->setStyleSheet(text(*p.styleSheet));
  if (p.windowTitle) widget->setWindowTitle(text(*p.windowTitle));
  if (p.visible) widget->setVisible(*p.visible);
}

// Holds references to the form and to the result being filled, so both must outlive it; one
// Builder serves one form.
class Builder {
 public:
  Builder(const PanelForm& form, BuiltPanel& out) : form_(form), out_(out) {}

  QWidget* build(const Widget& w, QWidget* parent, bool top = false) {
    QWidget* widget = createWidget(w, parent);
    widget->setObjectName(text(w.name));
    // Has to come before any child is built: a menu deep in the tree looks its actions up in
    // out_.actions while it is being built.
    if (top) createActions(widget);
    // Recorded before the descendants, so a control precedes those nested in it. The entry points
    // into the form, not to a copy.
    if (w.control) out_.controls.push_back({&w, widget});
    if (w.layout) {
      // Widgets inside the layout are created with this widget as their parent, and the finished
      // layout is then installed on it.
      QLayout* layout = buildLayout(*w.layout, widget);
      widget->setLayout(layout);
    }
    // Only direct children are listed here, not those placed by the layout; the menu lookup below
    // searches this list.
    std::vector<std::pair<const Widget*, QWidget*>> children;
    for (const Widget& child : w.children) {
      QWidget* built = build(child, widget);
      children.emplace_back(&child, built);
      if (auto* window = qobject_cast<QMainWindow*>(widget)) {
        if (auto* bar = qobject_cast<QMenuBar*>(built))
          window->setMenuBar(bar);
        else
          window->setCentralWidget(built);
      }
    }
    applyProperties(w, widget);
    if (w.control && w.control->indicator == IndicatorKind::State) {
      // Must follow applyProperties, whose setFont would undo the bold. Starting from the widget's
      // current font keeps the form's family and size.
      QFont bold = widget->font();  // the state's number stands out on its colour
      bold.setBold(true);
      widget->setFont(bold);
    }
    // Menus show their submenus and actions in the form's order.
    for (const std::string& name : w.addedActions) {
      // A name is tried as a child menu first, then as one of the panel's actions. In a menu bar,
      // the name of a child QMenu adds that menu's own action, which opens it; a name found in
      // neither place is skipped.
      QAction* shown = nullptr;
      for (const auto& [form, built] : children)
        if (form->name == name)
          if (auto* menu = qobject_cast<QMenu*>(built)) shown = menu->menuAction();
      if (!shown) shown = action(name);
      if (shown) widget->addAction(shown);
    }
    return widget;
  }

  // The panel's actions belong to its top widget, as Designer makes them.
  void createActions(QWidget* window) {
    for (const MenuAction& a : form_.actions) {
      auto* act = new QAction(window);
      act->setObjectName(text(a.name));
      act->setText(text(a.text));
      out_.actions.push_back({&a, act});
    }
  }

 private:
  // Null when no action has that name.
  QAction* action(const std::string& name) const {
    for (const BuiltAction& a : out_.actions)
      if (a.form->name == name) return a.action;
    return nullptr;
  }

  // The layout is made without a parent; the caller hands it to a widget or an outer layout, which
  // then owns it. `owner` is the widget all the contents belong to, however deeply layouts are
  // nested, since a layout cannot be a widget's parent.
  QLayout* buildLayout(const Layout& l, QWidget* owner) {
    QLayout* layout = nullptr;
    switch (l.layoutClass) {
      case LayoutClass::Grid:
        layout = new QGridLayout;
        break;
      case LayoutClass::HBox:
        layout = new QHBoxLayout;
        break;
      case LayoutClass::VBox:
        layout = new QVBoxLayout;
        break;
    }
    layout->setObjectName(text(l.name));
    if (l.spacing) layout->setSpacing(*l.spacing);
    // Qt's order: left, top, right, bottom.
    if (l.margins) layout->setContentsMargins((*l.margins)[0], (*l.margins)[1], (*l.margins)[2], (*l.margins)[3]);
    // Each of the three classes makes exactly one of these non-null, which is why the else
    // branches below use `box` untested.
    auto* grid = qobject_cast<QGridLayout*>(layout);
    auto* box = qobject_cast<QBoxLayout*>(layout);
    // A box places its items in the form's order and ignores their rows, columns and spans; only a
    // grid uses them.
    for (const LayoutItem& item : l.items) {
      const Qt::Alignment alignment(item.alignment);
      if (auto* w = std::get_if<Widget>(&item.content)) {
        QWidget* child = build(*w, owner);
        if (grid)
          grid->addWidget(child, item.row, item.column, item.rowSpan, item.columnSpan, alignment);
        else
          box->addWidget(child, 0, alignment);
      } else if (auto* inner = std::get_if<std::unique_ptr<Layout>>(&item.content)) {
        QLayout* child = buildLayout(**inner, owner);
        if (grid)
          grid->addLayout(child, item.row, item.column, item.rowSpan, item.columnSpan, alignment);
        else
          box->addLayout(child);
      } else if (auto* s = std::get_if<Spacer>(&item.content)) {
        const bool horizontal = s->orientation == Qt::Horizontal;
        // Takes no room of its own and grows along its orientation only, pushing its neighbours
        // apart.
        auto* spacer = new QSpacerItem(0, 0, horizontal ? QSizePolicy::Expanding : QSizePolicy::Minimum,
                                       horizontal ? QSizePolicy::Minimum : QSizePolicy::Expanding);
        if (grid)
          grid->addItem(spacer, item.row, item.column, item.rowSpan, item.columnSpan, alignment);
        else
          box->addItem(spacer);
      }
    }
    return layout;
  }

  const PanelForm& form_;
  BuiltPanel& out_;
};

}  // namespace

// The form must stay alive and unchanged as long as the result is used, because the recorded
// controls and actions point into it. Their widgets and QActions belong to the window and go when
// it does.
BuiltPanel buildPanel(const PanelForm& form) {
  BuiltPanel out;
  Builder builder(form, out);
  out.window.reset(builder.build(form.top, nullptr, true));
  return out;
}

}  // namespace orvexui
