/*
 * Turns the XML of a Qt Designer form into a PanelForm, refusing what it does not know instead of
 * skipping it. One QXmlStreamReader is read once, front to back: read() takes the top widget, and
 * readWidget, readLayout and readLayoutItem call each other down the tree, each starting on an
 * element's start tag and leaving the stream on its end tag. Checks that need a whole control or
 * the whole form wait until it has been read. A refusal is a FormError thrown by fail(), which
 * puts the place kept in scope_ before the reason; readDesignerForm turns it into false and one
 * line of text.
 */
#include "ui/panels/designer_form_reader.h"

#include <QXmlStreamReader>
#include <cmath>
#include <cstdio>
#include <map>

namespace orvexpanels {


namespace {

// Thrown by fail() and caught in readDesignerForm, so it does not leave this file. The text is
// already complete, with form, place, reason and line.
struct FormError {
  std::string text;
};

// The whole set of classes a form may use; readWidget refuses a class that is not a key here. The
// map is built on the first call and returned by reference, so an iterator from one call can be
// compared with end() from the next.
const std::map<QString, WidgetClass>& widgetClasses() {
  static const std::map<QString, WidgetClass> classes = {
      {"QWidget", WidgetClass::Widget},         {"QMainWindow", WidgetClass::MainWindow},
      {"QLabel", WidgetClass::Label},           {"QPushButton", WidgetClass::PushButton},
      {"QCheckBox", WidgetClass::CheckBox},     {"QComboBox", WidgetClass::ComboBox},
      {"QSpinBox", WidgetClass::SpinBox},       {"QDoubleSpinBox", WidgetClass::DoubleSpinBox},
      {"QGroupBox", WidgetClass::GroupBox},     {"Line", WidgetClass::Line},
      {"QListWidget", WidgetClass::ListWidget}, {"QLineEdit", WidgetClass::LineEdit},
      {"QMenuBar", WidgetClass::MenuBar},       {"QMenu", WidgetClass::Menu},
  };
  return classes;
}

// Qt's numbers for the enum and flag names the forms use.
const std::map<QString, int32_t>& enumValues() {
  // The keys are matched as whole strings, so a form has to write the prefix too: "AlignLeft"
  // without "Qt::" is unknown to flags().
  static const std::map<QString, int32_t> values = {
      {"Qt::AlignLeft", 0x1},       {"Qt::AlignLeading", 0x1},   {"Qt::AlignRight", 0x2},
      {"Qt::AlignTrailing", 0x2},   {"Qt::AlignHCenter", 0x4},   {"Qt::AlignJustify", 0x8},
      {"Qt::AlignAbsolute", 0x10},  {"Qt::AlignTop", 0x20},      {"Qt::AlignBottom", 0x40},
      {"Qt::AlignVCenter", 0x80},   {"Qt::AlignCenter", 0x84},   {"Qt::Horizontal", 1},
      {"Qt::Vertical", 2},          {"Qt::PlainText", 0},        {"Qt::RichText", 1},
      {"Qt::AutoText", 2},          {"Qt::MarkdownText", 3},     {"QFrame::NoFrame", 0},
      {"QFrame::Box", 1},           {"QFrame::Panel", 2},        {"QFrame::WinPanel", 3},
      {"QFrame::HLine", 4},         {"QFrame::VLine", 5},        {"QFrame::StyledPanel", 6},
      {"QFrame::Plain", 0x10},      {"QFrame::Raised", 0x20},    {"QFrame::Sunken", 0x30},
  };
  return values;
}

bool isOneOf(WidgetClass c, std::initializer_list<WidgetClass> classes) {
  for (WidgetClass k : classes)
    if (k == c) return true;
  return false;
}

// The value element of a <property>, read whole.
struct PropertyValue {
  // Name of the value element, which also tells which other field is filled: size for "size", font
  // for "font", text for the rest. The fields not in use keep their defaults.
  QString kind;  // string, number, double, bool, enum, set, size, font
  QString text;
  SizeValue size;
  FontValue font;
};

class FormReader {
 public:
  FormReader(const QByteArray& xml, std::string formName) : xml_(xml), form_(std::move(formName)) {}

  // Reads the whole document into `form`. The root's children may come in any order, but a second
  // <widget> falls through to the refusal because haveTop is already set.
  void read(PanelForm& form) {
    form_out_ = &form;
    nextStart("ui");
    bool haveTop = false;
    while (nextChild()) {
      const QStringView name = xml_.name();
      if (name == u"class") {
        // The text is dropped, but reading it moves the stream to </class>, where the next
        // nextChild() call has to start.
        xml_.readElementText();
      } else if (name == u"widget" && !haveTop) {
        scope_ = "top widget";
        readWidget(form.top, 0, true);
        haveTop = true;
      } else if (name == u"resources" || name == u"connections") {
        // An empty <resources/> or <connections/> passes: nextChild() returns false and has then
        // consumed the end tag. A first entry inside is refused.
        if (nextChild()) fail("<" + xml_.name().toString().toStdString() + "> entries are not supported");
      } else {
        fail("element <" + name.toString().toStdString() + "> is not supported");
      }
    }
    if (!haveTop) fail("the form has no widget");
    // Reads on past </ui> so that broken XML after the root is also found; stopping at the end tag
    // would accept it.
    while (!xml_.atEnd()) {
      xml_.readNext();
      if (xml_.isStartElement()) fail("content after the form's end");
    }
    // Has to wait until here, since an <action> may stand after the menu that shows it.
    checkMenus(form.top, form);
    if (xml_.hasError()) fail("not a well-formed form: " + xml_.errorString().toStdString());
  }

 private:
  // Builds "form: place: reason (line n)". An XML error replaces the given reason, because broken
  // XML often shows up first as something else, such as a missing value. The prefix test stops a
  // reason that already names the XML error from getting it twice. Being [[noreturn]], it may end
  // a function that returns a value, as in toBool.
  [[noreturn]] void fail(const std::string& why) {
    std::string where = form_;
    if (!scope_.empty()) where += ": " + scope_;
    if (xml_.hasError() && why.rfind("not a well-formed", 0) != 0)
      throw FormError{where + ": not a well-formed form: " + xml_.errorString().toStdString() +
                      " (line " + std::to_string(xml_.lineNumber()) + ")"};
    throw FormError{where + ": " + why + " (line " + std::to_string(xml_.lineNumber()) + ")"};
  }

  // Skips the XML declaration, comments and white space; the first start tag met must be the
  // expected one.
  void nextStart(const char* expected) {
    while (!xml_.atEnd()) {
      xml_.readNext();
      if (xml_.isStartElement()) {
        if (xml_.name() != QLatin1String(expected))
          fail(std::string("expected <") + expected + ">");
        return;
      }
    }
    fail(std::string("expected <") + expected + ">");
  }

  // The next child element of the current one; false at its end.
  bool nextChild() {
    // The stream must stand on the parent's start tag or on the end tag of a child already read
    // whole. If a child were left half read, its end tag would be taken for the parent's and the
    // rest of the parent misread.
    while (!xml_.atEnd()) {
      xml_.readNext();
      if (xml_.isStartElement()) return true;
      if (xml_.isEndElement()) return false;
      // Indentation between elements is white space and passes, as do comments; other text between
      // elements is refused.
      if (xml_.isCharacters() && !xml_.isWhitespace()) fail("unexpected text");
    }
    // atEnd() is also true after an XML error, so the error is looked at here; otherwise a broken
    // form would look like one whose element simply ended.
    if (xml_.hasError()) fail("not a well-formed form: " + xml_.errorString().toStdString());
    return false;
  }

  // Works only while the stream is on the start tag, so callers fetch attributes before they read
  // any content. A missing optional attribute comes back as an empty string.
  QString attribute(const char* name, bool required = true) {
    const QStringView v = xml_.attributes().value(QLatin1String(name));
    if (v.isNull() && required)
      fail("<" + xml_.name().toString().toStdString() + "> without " + name);
    return v.toString();
  }

  // White space around the number is allowed. Empty text, a fraction such as "1.5" and a number
  // too large for int all fail through `ok`.
  int32_t toInt(const QString& text, const std::string& what) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok) fail(what + ": not a whole number: " + text.toStdString());
    return v;
  }

  // Combines names joined by "|": "Qt::AlignRight|Qt::AlignVCenter" gives 0x2 | 0x80 = 0x82. Empty
  // text is refused, because split() then returns one empty part, which is not in the table.
  int32_t flags(const QString& text, const std::string& what) {
    int32_t v = 0;
    for (const QString& part : text.split('|')) {
      auto it = enumValues().find(part.trimmed());
      if (it == enumValues().end()) fail(what + ": unknown value " + part.toStdString());
      v |= it->second;
    }
    return v;
  }

  // Starts on the start tag of a <property> and ends on its end tag. The property's own attributes
  // are out of reach afterwards, so callers read name and stdset first.
  PropertyValue readValue(const std::string& what) {
    PropertyValue v;
    if (!nextChild()) fail(what + ": no value");
    v.kind = xml_.name().toString();
    if (v.kind == u"size") {
      // Width and height may come in either order; one that is absent keeps the default of
      // SizeValue.
      while (nextChild()) {
        const QString part = xml_.name().toString();
        const int32_t n = toInt(xml_.readElementText(), what);
        if (part == u"width") v.size.width = n;
        else if (part == u"height") v.size.height = n;
        else fail(what + ": <" + part.toStdString() + "> is not supported");
      }
    } else if (v.kind == u"font") {
      while (nextChild()) {
        const QString part = xml_.name().toString();
        const QString text = xml_.readElementText();
        if (part == u"family") v.font.family = text.toStdString();
        else if (part == u"pointsize") v.font.pointSize = toInt(text, what);
        else if (part == u"bold") v.font.bold = text == u"true" ? 1 : 0;
        else fail(what + ": font <" + part.toStdString() + "> is not supported");
      }
    } else if (v.kind == u"string" || v.kind == u"number" || v.kind == u"double" ||
               v.kind == u"bool" || v.kind == u"enum" || v.kind == u"set") {
      // These three attributes are notes for translators and do not change the value, so they are
      // accepted and dropped. Another attribute could alter the meaning and is refused.
      for (const auto& a : xml_.attributes())
        if (a.name() != u"notr" && a.name() != u"comment" && a.name() != u"extracomment")
          fail(what + ": attribute " + a.name().toString().toStdString() + " is not supported");
      v.text = xml_.readElementText();
      // On an error, such as an element inside the text, readElementText() returns what it had so
      // far; without this check a cut-off value could be used.
      if (xml_.hasError()) fail(what + ": " + xml_.errorString().toStdString());
    } else {
      fail(what + ": a <" + v.kind.toStdString() + "> value is not supported");
    }
    // Besides refusing a second value, this call moves the stream onto </property>, as the
    // caller's next nextChild() needs.
    if (nextChild()) fail(what + ": more than one value");
    return v;
  }

  // Keeps a value from being converted out of the wrong element: <string>5</string> is refused
  // where a <number> is wanted, although its text would parse.
  void expectKind(const PropertyValue& v, std::initializer_list<const char*> kinds,
                  const std::string& what) {
    for (const char* k : kinds)
      if (v.kind == QLatin1String(k)) return;
    fail(what + ": a <" + v.kind.toStdString() + "> value is not supported here");
  }

  double toReal(const PropertyValue& v, const std::string& what) {
    expectKind(v, {"double", "number"}, what);
    bool ok = false;
    const double d = v.text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) fail(what + ": not a number: " + v.text.toStdString());
    return d;
  }

  // The text must match exactly, with no trimming and no other spelling such as "True" or "1".
  bool toBool(const PropertyValue& v, const std::string& what) {
    expectKind(v, {"bool"}, what);
    if (v.text == u"true") return true;
    if (v.text == u"false") return false;
    fail(what + ": not true or false: " + v.text.toStdString());
  }

  // Stores a built-in Qt property. Most branches test the name together with the widget classes
  // that have it, so a known name on the wrong widget, such as text on a QGroupBox, reaches the
  // last else and is refused.
  void standardProperty(Widget& w, const QString& name, const PropertyValue& v,
                        const std::string& what) {
    WidgetProperties& p = w.properties;
    const WidgetClass c = w.widgetClass;
    using W = WidgetClass;
    // This helper and the two below check the element kind only when a branch calls them, so a
    // property that does not belong to the widget is reported as unsupported and not as having a
    // wrong value kind.
    auto text = [&] {
      expectKind(v, {"string"}, what);
      return v.text.toStdString();
    };
    auto number = [&] {
      expectKind(v, {"number"}, what);
      return toInt(v.text, what);
    };
    auto enumOf = [&] {
      expectKind(v, {"enum", "set"}, what);
      return flags(v.text, what);
    };
    if (name == u"text" && isOneOf(c, {W::Label, W::PushButton, W::CheckBox, W::LineEdit}))
      p.text = text();
    else if (name == u"title" && isOneOf(c, {W::GroupBox, W::Menu}))
      p.title = text();
    else if (name == u"windowTitle")
      p.windowTitle = text();
    else if (name == u"toolTip")
      p.toolTip = text();
    else if (name == u"styleSheet")
      p.styleSheet = text();
    else if (name == u"wordWrap" && c == W::Label)
      p.wordWrap = toBool(v, what);
    else if (name == u"font") {
      expectKind(v, {"font"}, what);
      p.font = v.font;
    } else if (name == u"minimumSize" || name == u"maximumSize") {
      expectKind(v, {"size"}, what);
      (name == u"minimumSize" ? p.minimumSize : p.maximumSize) = v.size;
    } else if (name == u"alignment" &&
               isOneOf(c, {W::Label, W::SpinBox, W::DoubleSpinBox, W::LineEdit}))
      p.alignment = enumOf();
    else if ((name == u"frameShape" || name == u"frameShadow") && isOneOf(c, {W::Label, W::Line}))
      (name == u"frameShape" ? p.frameShape : p.frameShadow) = enumOf();
    else if (name == u"orientation" && c == W::Line)
      p.orientation = enumOf();
    else if (name == u"textFormat" && c == W::Label)
      p.textFormat = enumOf();
    else if (name == u"indent" && c == W::Label)
      p.indent = number();
    else if (name == u"decimals" && c == W::DoubleSpinBox)
      p.decimals = number();
    else if (name == u"currentIndex" && c == W::ComboBox)
      p.currentIndex = number();
    else if ((name == u"minimum" || name == u"maximum" || name == u"singleStep" ||
              name == u"value") &&
             isOneOf(c, {W::SpinBox, W::DoubleSpinBox})) {
      // Both spin box classes share this branch, and toReal() takes either element kind, so a
      // QSpinBox limit written as <number> is read as a double too.
      const double d = toReal(v, what);
      if (name == u"minimum") p.minimum = d;
      else if (name == u"maximum") p.maximum = d;
      else if (name == u"singleStep") p.singleStep = d;
      else p.value = d;
    } else if (name == u"checkable" && c == W::PushButton)
      p.checkable = toBool(v, what);
    else if (name == u"visible")
      p.visible = toBool(v, what);
    else if (name == u"keyboardTracking" && isOneOf(c, {W::SpinBox, W::DoubleSpinBox}))
      p.keyboardTracking = toBool(v, what);
    else
      fail(what + " is not supported");
  }

  // Leaves `kind` untouched when it returns false. A new value type also needs a case in
  // checkControl and a place in the list that the error message in attributeProperty prints.
  static bool parseValueKind(const QString& text, ValueKind& kind) {
    static const std::map<QString, ValueKind> kinds = {{"int", ValueKind::Int},
                                                       {"float", ValueKind::Float},
                                                       {"double", ValueKind::Double},
                                                       {"text", ValueKind::Text},
                                                       {"list", ValueKind::List}};
    auto it = kinds.find(text);
    if (it == kinds.end()) return false;
    kind = it->second;
    return true;
  }

  // Stores a property marked stdset="0", the form's own additions to a Qt widget. Properties come
  // in file order, so a check that involves two of them is left to checkControl.
  void attributeProperty(Widget& w, bool top, const QString& name, const PropertyValue& v,
                         const std::string& what) {
    // Belongs to the form and not to a control. Returning before w.control is created matters: a
    // top widget with only this property would otherwise count as a control and be refused for
    // having no ctrlId.
    if (name == u"panelCallback") {
      if (!top) fail(what + ": only the panel's top widget has a panel callback");
      expectKind(v, {"string"}, what);
      form_out_->panelCallback = v.text.toStdString();
      return;
    }
    // The first such property makes the widget a control, and later ones fill the same attributes.
    // From then on checkControl demands an ID.
    ControlAttributes& c = w.control ? *w.control : w.control.emplace();
    if (name == u"ctrlId") {
      expectKind(v, {"number"}, what);
      c.id = toInt(v.text, what);
      // With 0 and negative numbers refused here, checkControl can take an ID that is not above 0
      // to mean that none was given.
      if (c.id <= 0) fail(what + ": a control ID is a number above 0");
    } else if (name == u"valueType") {
      expectKind(v, {"string"}, what);
      ValueKind kind{};
      if (!parseValueKind(v.text, kind))
        fail(what + ": unknown value type " + v.text.toStdString() +
             " (int, float, double, text, list)");
      c.type = kind;
    } else if (name == u"callback") {
      expectKind(v, {"string"}, what);
      c.callback = v.text.toStdString();
    } else if (name == u"defaultValue") {
      // The element kind picks the alternative stored: <number> an int32_t, <double> a double,
      // <string> a std::string. Whether it fits is decided in checkControl, as valueType may come
      // later.
      expectKind(v, {"number", "double", "string"}, what);
      if (v.kind == u"number") c.defaultValue = toInt(v.text, what);
      else if (v.kind == u"double") c.defaultValue = toReal(v, what);
      else c.defaultValue = v.text.toStdString();
    } else if (name == u"minValue") {
      c.minValue = toReal(v, what);
    } else if (name == u"maxValue") {
      c.maxValue = toReal(v, what);
    } else if (name == u"indicator") {
      expectKind(v, {"string"}, what);
      if (v.text == u"state") c.indicator = IndicatorKind::State;
      else if (v.text == u"led") c.indicator = IndicatorKind::Led;
      else if (v.text == u"number") c.indicator = IndicatorKind::Number;
      else fail(what + ": unknown indicator " + v.text.toStdString() + " (state, led, number)");
      // Can be tested at once, unlike the value type, because readWidget sets the class before it
      // reads any property.
      if (w.widgetClass != WidgetClass::Label) fail(what + ": only a label is an indicator");
    } else if (name == u"ledColour") {
      expectKind(v, {"string"}, what);
      // "#FF8000" has 7 characters, and its part after "#" parses as hexadecimal 0xFF8000.
      // toUInt() writes `ok` again, so a wrong digit is caught as well as a wrong length.
      bool ok = v.text.size() == 7 && v.text.startsWith('#');
      const uint32_t rgb = ok ? v.text.mid(1).toUInt(&ok, 16) : 0;
      if (!ok) fail(what + ": not a colour #RRGGBB: " + v.text.toStdString());
      c.ledColour = rgb;
    } else if (name == u"timerInterval") {
      expectKind(v, {"number"}, what);
      c.timerInterval = toInt(v.text, what);
      if (c.timerInterval <= 0) fail(what + ": a timer interval is a number of ms above 0");
    } else {
      fail(what + " is not supported");
    }
  }

  // Checks a control once all its properties are known.
  void checkControl(const Widget& w) {
    // A widget without stdset="0" properties of its own, such as a plain caption, is no control
    // and needs no ID.
    if (!w.control) return;
    const ControlAttributes& c = *w.control;
    const std::string what = "control attributes";
    if (c.id <= 0) fail(what + ": no ctrlId");
    // An interval above 0 is what marks a timer. It holds no value, so the function returns before
    // the checks on type, default and limits.
    if (c.timerInterval > 0) {
      if (c.callback.empty()) fail("property callback: a timer needs a callback");
      if (w.widgetClass != WidgetClass::Widget) fail("property timerInterval: a timer is a plain QWidget");
      return;
    }
    if (!c.type) fail(what + ": no valueType");
    using W = WidgetClass;
    const WidgetClass k = w.widgetClass;
    bool fits = false;
    // Lists which widgets can hold each value type. Push buttons, check boxes and labels take an
    // int or a text, a combo box only an int, and a line edit only a text.
    switch (*c.type) {
      case ValueKind::Int:
        fits = isOneOf(k, {W::PushButton, W::CheckBox, W::Label, W::SpinBox, W::ComboBox});
        break;
      case ValueKind::Float:
      case ValueKind::Double:
        fits = k == W::DoubleSpinBox;
        break;
      case ValueKind::Text:
        fits = isOneOf(k, {W::Label, W::LineEdit, W::PushButton, W::CheckBox});
        break;
      case ValueKind::List:
        fits = k == W::ListWidget;
        break;
    }
    if (!fits) fail("property valueType: this widget cannot hold its value type");
    const bool textual = *c.type == ValueKind::Text;
    const bool real = *c.type == ValueKind::Float || *c.type == ValueKind::Double;
    // A text default goes only with a text control and a double only with float or double. A whole
    // number is also accepted for a real type: <number>5</number> on a double control passes and
    // stays an int32_t in defaultValue.
    if ((std::holds_alternative<std::string>(c.defaultValue) && !textual) ||
        (std::holds_alternative<double>(c.defaultValue) && !real) ||
        (std::holds_alternative<int32_t>(c.defaultValue) && textual))
      fail("property defaultValue: does not fit the value type");
    if (c.minValue.has_value() != c.maxValue.has_value())
      fail("property minValue: limits come in pairs (minValue and maxValue)");
    if (c.indicator != IndicatorKind::None && *c.type != ValueKind::Int)
      fail("property indicator: an indicator holds an int");
  }

  void readProperties(Widget& w, bool top, const QString& name) {
    // Has to be read before readValue() moves the stream off the <property> start tag.
    const bool dynamic = xml_.attributes().value(QLatin1String("stdset")) == u"0";
    const std::string what = "property " + name.toStdString();
    const PropertyValue v = readValue(what);
    if (dynamic)
      attributeProperty(w, top, name, v, what);
    else
      standardProperty(w, name, v, what);
  }

  // Depth counts widgets and layouts together: the top widget is 0, its layout 1, a widget in that
  // layout 2. Level 24 is still read and 25 refused, which bounds the recursion and so the stack a
  // form can use.
  void readWidget(Widget& w, int depth, bool top) {
    if (depth > 24) fail("widgets nested too deep");
    const QString className = attribute("class");
    w.name = attribute("name").toStdString();
    scope_ = "widget " + w.name + " (" + className.toStdString() + ")";
    auto known = widgetClasses().find(className);
    if (known == widgetClasses().end())
      fail("the widget class is not one the run-time builds");
    w.widgetClass = known->second;
    if (top && w.widgetClass != WidgetClass::Widget && w.widgetClass != WidgetClass::MainWindow)
      fail("a panel is a QWidget or a QMainWindow");
    // Reading a child changes scope_. The copy is put back at each round and after the loop, so
    // that a refusal about this widget does not name its last child.
    const std::string myScope = scope_;
    while (nextChild()) {
      scope_ = myScope;
      const QStringView element = xml_.name();
      if (element == u"property") {
        readProperties(w, top, attribute("name"));
      } else if (element == u"layout") {
        if (w.layout) fail("a second layout");
        w.layout = std::make_unique<Layout>();
        readLayout(*w.layout, depth + 1);
      } else if (element == u"widget") {
        const WidgetClass parent = w.widgetClass;
        Widget child;
        readWidget(child, depth + 1, false);
        scope_ = myScope;
        // A direct child is accepted only where no layout is involved: a menu bar or the central
        // widget in a main window, a menu in a menu bar or menu. Other widgets must come through a
        // layout item. The test follows the read because the child's class is known only then.
        const bool placed =
            (parent == WidgetClass::MainWindow &&
             (child.widgetClass == WidgetClass::MenuBar || child.widgetClass == WidgetClass::Widget)) ||
            ((parent == WidgetClass::MenuBar || parent == WidgetClass::Menu) &&
             child.widgetClass == WidgetClass::Menu);
        if (!placed) fail("child " + child.name + " is placed outside a layout");
        w.children.push_back(std::move(child));
      } else if (element == u"addaction") {
        if (w.widgetClass != WidgetClass::MenuBar && w.widgetClass != WidgetClass::Menu)
          fail("only menus hold actions");
        // Only the name is recorded; checkMenus looks it up after the whole form is read.
        w.addedActions.push_back(attribute("name").toStdString());
        if (nextChild()) fail("<addaction> has no content");
      } else if (element == u"action") {
        if (!top) fail("actions belong to the panel's top widget");
        readAction();
      } else if (element == u"item" && w.widgetClass == WidgetClass::ComboBox) {
        readComboItem(w);
      } else {
        fail("element <" + element.toString().toStdString() + "> is not supported");
      }
    }
    scope_ = myScope;
    // Runs after the loop, since the order of properties in the file is free and the checks
    // compare several of them.
    checkControl(w);
    if (w.widgetClass == WidgetClass::MainWindow) {
      // Each comparison adds 0 or 1, so menu bars do not count. A main window with no central
      // widget is refused, and so is one with two.
      int central = 0;
      for (const Widget& child : w.children) central += child.widgetClass == WidgetClass::Widget;
      if (central != 1) fail("a main window has one central widget");
      if (w.layout) fail("a main window's layout belongs to its central widget");
    }
  }

  void readComboItem(Widget& w) {
    std::string text;
    while (nextChild()) {
      if (xml_.name() != u"property" || attribute("name") != u"text")
        fail("a combo box item has only a text");
      const PropertyValue v = readValue("item text");
      expectKind(v, {"string"}, "item text");
      text = v.text.toStdString();
    }
    // An item without a text property is added as an empty string, so the positions in the list
    // stay those of the file.
    w.properties.items.push_back(text);
  }

  // Leaves scope_ on the action; the loop in readWidget that called it sets the scope back. The
  // text must be a standard property, callback and itemId must be marked stdset="0", and any of
  // the three may be absent.
  void readAction() {
    MenuAction a;
    a.name = attribute("name").toStdString();
    scope_ = "action " + a.name;
    while (nextChild()) {
      if (xml_.name() != u"property") fail("element <" + xml_.name().toString().toStdString() + "> is not supported");
      const QString name = attribute("name");
      const bool dynamic = xml_.attributes().value(QLatin1String("stdset")) == u"0";
      const std::string what = "property " + name.toStdString();
      const PropertyValue v = readValue(what);
      if (!dynamic && name == u"text") {
        expectKind(v, {"string"}, what);
        a.text = v.text.toStdString();
      } else if (dynamic && name == u"callback") {
        expectKind(v, {"string"}, what);
        a.callback = v.text.toStdString();
      } else if (dynamic && name == u"itemId") {
        expectKind(v, {"number"}, what);
        a.itemId = toInt(v.text, what);
      } else {
        fail(what + " is not supported");
      }
    }
    form_out_->actions.push_back(std::move(a));
  }

  void readLayout(Layout& l, int depth) {
    if (depth > 24) fail("layouts nested too deep");
    const QString className = attribute("class");
    l.name = attribute("name").toStdString();
    // A layout adds its name to the scope of its parent, where a widget replaces the scope: a
    // message may begin "widget box (QGroupBox): layout grid (QGridLayout)" after the form's name.
    const std::string outer = scope_;
    scope_ = outer + ": layout " + l.name + " (" + className.toStdString() + ")";
    if (className == u"QGridLayout") l.layoutClass = LayoutClass::Grid;
    else if (className == u"QHBoxLayout") l.layoutClass = LayoutClass::HBox;
    else if (className == u"QVBoxLayout") l.layoutClass = LayoutClass::VBox;
    else fail("the layout class is not one the run-time builds");
    const std::string myScope = scope_;
    // Optionals tell a margin of 0 from one not given, which the all-or-none rule below depends
    // on.
    std::array<std::optional<int32_t>, 4> margins;
    while (nextChild()) {
      scope_ = myScope;
      if (xml_.name() == u"property") {
        const QString name = attribute("name");
        const std::string what = "property " + name.toStdString();
        const PropertyValue v = readValue(what);
        expectKind(v, {"number"}, what);
        const int32_t n = toInt(v.text, what);
        // The index of a name here is its index in l.margins, so the order left, top, right,
        // bottom must not change.
        static const char* const sides[] = {"leftMargin", "topMargin", "rightMargin", "bottomMargin"};
        bool side = false;
        // The comma joins both assignments under the if: a matching name stores the number and
        // marks the property as known.
        for (int i = 0; i < 4; i++)
          if (name == QLatin1String(sides[i])) margins[i] = n, side = true;
        if (name == u"spacing") l.spacing = n;
        else if (!side) fail(what + " is not supported");
      } else if (xml_.name() == u"item") {
        readLayoutItem(l, depth);
      } else {
        fail("element <" + xml_.name().toString().toStdString() + "> is not supported");
      }
    }
    scope_ = myScope;
    int given = 0;
    for (const auto& m : margins) given += m.has_value();
    if (given != 0 && given != 4) fail("property leftMargin: give all four margins or none");
    if (given == 4) l.margins = std::array<int32_t, 4>{*margins[0], *margins[1], *margins[2], *margins[3]};
    scope_ = outer;
  }

  // Reads one <item> with exactly one widget, layout or spacer in it. The cell and the alignment
  // are attributes of the item, so they are taken before nextChild() moves on to the content.
  void readLayoutItem(Layout& l, int depth) {
    LayoutItem item;
    const bool grid = l.layoutClass == LayoutClass::Grid;
    if (grid) {
      item.row = toInt(attribute("row"), "item row");
      item.column = toInt(attribute("column"), "item column");
      const QString rowSpan = attribute("rowspan", false), colSpan = attribute("colspan", false);
      // A span left out means one cell, as in Qt.
      item.rowSpan = rowSpan.isEmpty() ? 1 : toInt(rowSpan, "item rowspan");
      item.columnSpan = colSpan.isEmpty() ? 1 : toInt(colSpan, "item colspan");
      // Rows and columns run from 0 to 1000, spans from 1 to 1000. The span of -1 that QGridLayout
      // takes as "up to the edge" is therefore refused.
      if (item.row < 0 || item.column < 0 || item.rowSpan < 1 || item.columnSpan < 1 ||
          item.row > 1000 || item.column > 1000 || item.rowSpan > 1000 || item.columnSpan > 1000)
        fail("a layout cell out of range");
    } else if (!attribute("row", false).isEmpty() || !attribute("column", false).isEmpty()) {
      fail("cells belong to grid layouts");
    }
    const QString alignment = attribute("alignment", false);
    if (!alignment.isEmpty()) item.alignment = flags(alignment, "item alignment");
    if (!nextChild()) fail("an empty layout item");
    const std::string myScope = scope_;
    if (xml_.name() == u"widget") {
      Widget w;
      readWidget(w, depth + 1, false);
      item.content = std::move(w);
    } else if (xml_.name() == u"layout") {
      // A nested layout is held by pointer, since a Layout holds items that may themselves hold a
      // Layout.
      auto child = std::make_unique<Layout>();
      readLayout(*child, depth + 1);
      item.content = std::move(child);
    } else if (xml_.name() == u"spacer") {
      item.content = readSpacer();
    } else {
      fail("element <" + xml_.name().toString().toStdString() + "> is not supported");
    }
    scope_ = myScope;
    // Refuses a second content element and otherwise consumes </item>, so that readLayout goes on
    // with the next one.
    if (nextChild()) fail("a layout item holds one thing");
    l.items.push_back(std::move(item));
  }

  // Orientation is the one property accepted, and it is required; a size hint or size type is
  // refused like any other.
  Spacer readSpacer() {
    Spacer s;
    s.name = attribute("name").toStdString();
    scope_ = "spacer " + s.name;
    bool oriented = false;
    while (nextChild()) {
      if (xml_.name() != u"property") fail("element <" + xml_.name().toString().toStdString() + "> is not supported");
      const QString name = attribute("name");
      const std::string what = "property " + name.toStdString();
      const PropertyValue v = readValue(what);
      if (name != u"orientation") fail(what + " is not supported");
      expectKind(v, {"enum"}, what);
      s.orientation = flags(v.text, what);
      // flags() would also accept other names and combinations: "Qt::Horizontal|Qt::Vertical"
      // gives 1 | 2 = 3, which is refused here.
      if (s.orientation != 1 && s.orientation != 2) fail(what + ": Qt::Horizontal or Qt::Vertical");
      oriented = true;
    }
    if (!oriented) fail("a spacer needs its orientation");
    return s;
  }

  // Every name a menu shows is a declared action or one of its menus.
  void checkMenus(const Widget& w, const PanelForm& form) {
    // A name may match any action of the form, but only a direct child menu of this widget; a menu
    // deeper down does not count.
    for (const std::string& name : w.addedActions) {
      bool found = false;
      for (const MenuAction& a : form.actions) found = found || a.name == name;
      for (const Widget& child : w.children) found = found || child.name == name;
      // Set by hand because parsing is over and scope_ no longer follows the widgets. The line
      // number in the message is then the end of the form, so the widget's name is what locates
      // the entry.
      scope_ = "widget " + w.name;
      if (!found) fail("the menu shows " + name + ", which is neither an action nor one of its menus");
    }
    for (const Widget& child : w.children) checkMenus(child, form);
  }

  QXmlStreamReader xml_;
  std::string form_;
  // Place in the form that fail() reports. Code that goes down into a child must set it back
  // before reporting on the parent.
  std::string scope_;
  // Set by read() and not owned. It lets attributeProperty and readAction, deep in the recursion,
  // store what belongs to the whole form.
  PanelForm* form_out_ = nullptr;
};

}  // namespace

// Clears `form` first, so nothing from an earlier read remains. After a false return it may be
// partly filled and should not be used; `error` is written only then. Exceptions other than
// FormError pass through to the caller.
bool readDesignerForm(const QByteArray& xml, const std::string& formName, PanelForm& form,
                      std::string& error) {
  form = PanelForm();
  try {
    FormReader reader(xml, formName);
    reader.read(form);
  } catch (const FormError& e) {
    // The texts quoted from the form may hold line breaks, carriage returns
    // or terminal escapes: the refusal stays one line whatever they are.
    error = oneLineText(e.text);
    return false;
  }
  return true;
}

}  // namespace orvexpanels
