// The panel compiler: the program's forms compile whole and come back from
// the panel file unchanged; what the run-time does not build is refused with
// a line naming the form, the widget and the property; damaged panel bytes
// are refused; the tool fails the build on a callback the program lacks.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QFile>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ui/panels/designer_form_reader.h"
#include "ui/panels/panel_file.h"

namespace {

using namespace orvexpanels;

// A form that cannot be opened gives an empty array and no failure of its own; the reader's
// verdict in compiled() is where it would show.
QByteArray formFile(const char* name) {
  QFile file(QString(FORMS_DIR) + "/" + name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Uses EXPECT because an ASSERT cannot be used in a function that returns a value. A refused form
// is recorded as a failure and the form is still returned, as far as it was filled.
PanelForm compiled(const char* name) {
  PanelForm form;
  std::string error;
  EXPECT_TRUE(readDesignerForm(formFile(name), name, form, error)) << error;
  return form;
}

// Every widget of a form, depth first, layouts included.
void forEachWidget(const Widget& w, const std::function<void(const Widget&)>& each) {
  each(w);
  for (const Widget& child : w.children) forEachWidget(child, each);
  // Child widgets are walked by recursion, nested layouts by this stack. Items that are neither a
  // widget nor a layout are passed over. The pointers are borrowed from the form, which must not
  // change during the walk.
  std::vector<const Layout*> layouts;
  if (w.layout) layouts.push_back(w.layout.get());
  while (!layouts.empty()) {
    const Layout* l = layouts.back();
    layouts.pop_back();
    for (const LayoutItem& item : l->items) {
      if (auto* child = std::get_if<Widget>(&item.content)) forEachWidget(*child, each);
      if (auto* inner = std::get_if<std::unique_ptr<Layout>>(&item.content)) layouts.push_back(inner->get());
    }
  }
}

// Returns a pointer into the form, so the form must outlive it; a temporary must not be passed.
// The walk does not stop at a match, so if a name occurs twice the last one visited is returned.
// Null means no widget has the name.
const Widget* findWidget(const PanelForm& form, const std::string& name) {
  const Widget* found = nullptr;
  forEachWidget(form.top, [&](const Widget& w) {
    if (w.name == name) found = &w;
  });
  return found;
}

// The IDs 1, 2 and 3 are in the order about, main, select, which the round-trip test relies on
// when it pairs each directory entry with a form name.
std::string threePanelFile() {
  std::vector<std::pair<uint32_t, PanelForm>> panels;
  panels.emplace_back(1, compiled("about.ui"));
  panels.emplace_back(2, compiled("main.ui"));
  panels.emplace_back(3, compiled("select.ui"));
  return encodePanelFile(panels);
}

}  // namespace

// Packs three forms, finds each through the directory, decodes its slice and compares it with a
// fresh compile of the same form. The second half pins values of the main panel, which a round
// trip alone would not notice if the compiler dropped them.
TEST(PanelCompiler, ProgramFormsComeBackFromThePanelFileUnchanged) {
  const std::string file = threePanelFile();
  std::vector<PanelEntry> entries;
  std::string why;
  ASSERT_TRUE(readPanelDirectory(file, entries, why)) << why;
  // Must stop the test on a mismatch, since the loop indexes three entries.
  ASSERT_EQ(entries.size(), 3u);
  const char* names[] = {"about.ui", "main.ui", "select.ui"};
  for (size_t i = 0; i < 3; i++) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(entries[i].resourceId, i + 1);
    PanelForm back;
    ASSERT_TRUE(decodePanel(std::string_view(file).substr(entries[i].offset, entries[i].length), back, why))
        << why;
    EXPECT_TRUE(back == compiled(names[i]));
  }

  // What the run-time needs of the main panel is all there.
  const PanelForm main = compiled("main.ui");
  EXPECT_EQ(main.top.widgetClass, WidgetClass::MainWindow);
  EXPECT_EQ(main.panelCallback, "CloseCallback");
  int controls = 0, states = 0;
  // A bool adds 0 or 1 to a count. In the second line the control is tested first, because a
  // widget without one has no indicator to read.
  forEachWidget(main.top, [&](const Widget& w) {
    controls += w.control.has_value();
    states += w.control && w.control->indicator == IndicatorKind::State;
  });
  EXPECT_EQ(controls, 130);  // 129 controls and the timer
  EXPECT_EQ(states, 24);
  const Widget* time1 = findWidget(main, "time1");
  // Stops here if the widget is gone; the lines below dereference the pointer.
  ASSERT_NE(time1, nullptr);
  EXPECT_EQ(time1->widgetClass, WidgetClass::DoubleSpinBox);
  EXPECT_EQ(time1->properties.decimals, 3);
  EXPECT_EQ(time1->properties.minimum, 0.001);
  EXPECT_EQ(time1->properties.maximum, 16777.215);
  EXPECT_EQ(time1->properties.keyboardTracking, false);
  // The bits are Qt's AlignRight (0x2) and AlignVCenter (0x80), stored together as 0x82.
  EXPECT_EQ(time1->properties.alignment, 0x2 | 0x80);
  EXPECT_EQ(time1->control->id, 40);
  // The 1.0 is converted to the field's own type first, so both sides are compared as that type.
  EXPECT_EQ(time1->control->defaultValue, (decltype(time1->control->defaultValue)(1.0)));
  const Widget* led = findWidget(main, "errorLed");
  ASSERT_NE(led, nullptr);
  EXPECT_EQ(led->control->indicator, IndicatorKind::Led);
  EXPECT_EQ(led->control->ledColour, 0xe02020u);
  const Widget* timer = findWidget(main, "pollTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->control->timerInterval, 100);
  EXPECT_EQ(timer->control->callback, "teimer");
  // Guards front() and back() and allows further actions in between; the first and the last are
  // fixed by the checks that follow.
  ASSERT_GE(main.actions.size(), 5u);
  EXPECT_EQ(main.actions.front().callback, "MnuProgExit");
  EXPECT_EQ(main.actions.back().callback, "W_HELP2");
  EXPECT_EQ(main.actions.back().itemId, 5);
  const Widget* combo = findWidget(main, "manualSwitch");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->properties.items.size(), 2u);
  // The index counts from zero, so this is the second of the two items.
  EXPECT_EQ(combo->properties.currentIndex, 1);
}

// Each case builds a small form with one thing wrong and checks that the refusal names it. The
// helpers supply a correct surrounding, so that the part under test is what gets refused.
TEST(PanelCompiler, UnsupportedFormsAreRefusedNamingFormWidgetAndProperty) {
  // Places the widget inside a layout item, because a child outside a layout is itself a reason
  // for refusal, as one case below shows.
  auto inLayout = [](const std::string& widget) {
    return "<ui version=\"4.0\"><widget class=\"QWidget\" name=\"Panel\">"
           "<layout class=\"QVBoxLayout\" name=\"column\"><item>" +
           widget + "</item></layout></widget></ui>";
  };
  auto control = [](const char* cls, const std::string& properties) {
    return std::string("<widget class=\"") + cls + "\" name=\"probe\">" + properties + "</widget>";
  };
  // In the Designer format stdset="0" marks a dynamic property, one the widget class does not
  // declare; the control attributes are given this way.
  auto dyn = [](const char* name, const char* value) {
    return std::string("<property name=\"") + name + "\" stdset=\"0\">" + value + "</property>";
  };
  auto std_ = [](const char* name, const char* value) {
    return std::string("<property name=\"") + name + "\">" + value + "</property>";
  };
  // The two attributes that most control cases need. Leaving one out is how the "no ctrlId" and
  // "no valueType" cases are made.
  const std::string id = dyn("ctrlId", "<number>2</number>");
  const std::string intType = dyn("valueType", "<string>int</string>");
  // Two cases break the XML itself. Cutting the label at 40 characters keeps its 36-character
  // opening tag and four characters of the property tag, so the closing tags no longer match; the
  // other adds a second root element after the first.
  struct Case {
    std::string xml;
    std::string expected;  // besides the form's name
  } cases[] = {
      {inLayout(control("QLabel", std_("geometry", "<rect><x>0</x></rect>"))),
       "widget probe (QLabel): property geometry"},
      {inLayout(control("QComboBox", std_("text", "<string>a</string>"))),
       "widget probe (QComboBox): property text is not supported"},
      {inLayout(control("OutsideWidget", id + intType)),
       "widget probe (OutsideWidget): the widget class is not one the run-time builds"},
      {inLayout(control("QLabel", id + intType + dyn("colour", "<string>red</string>"))),
       "widget probe (QLabel): property colour is not supported"},
      {inLayout(control("QCheckBox", id + dyn("valueType", "<string>integer</string>"))),
       "widget probe (QCheckBox): property valueType: unknown value type integer"},
      {inLayout(control("QCheckBox", intType + dyn("callback", "<string>W1</string>"))),
       "widget probe (QCheckBox): control attributes: no ctrlId"},
      {inLayout(control("QDoubleSpinBox", id)), "widget probe (QDoubleSpinBox): control attributes: no valueType"},
      {inLayout(control("QCheckBox", id + intType + dyn("defaultValue", "<string>on</string>"))),
       "widget probe (QCheckBox): property defaultValue"},
      {inLayout(control("QLineEdit", id + dyn("valueType", "<string>float</string>"))),
       "widget probe (QLineEdit): property valueType: this widget cannot hold its value type"},
      {inLayout(control("QLabel", id + intType + dyn("indicator", "<string>led</string>") +
                                      dyn("ledColour", "<string>green</string>"))),
       "widget probe (QLabel): property ledColour"},
      {inLayout(control("QPushButton", id + intType + dyn("indicator", "<string>state</string>"))),
       "widget probe (QPushButton): property indicator"},
      {inLayout(control("QWidget", id + dyn("timerInterval", "<number>100</number>"))),
       "widget probe (QWidget): property callback: a timer needs a callback"},
      {inLayout(control("QLabel", std_("text", "<string>a</string>")).substr(0, 40)),
       "not a well-formed form"},
      {"<ui version=\"4.0\"><widget class=\"QWidget\" name=\"Panel\">" +
           control("QCheckBox", id + intType) + "</widget></ui>",
       "widget Panel (QWidget): child probe is placed outside a layout"},
      {"<ui version=\"4.0\"><customwidgets/><widget class=\"QWidget\" name=\"Panel\"/></ui>",
       "element <customwidgets> is not supported"},
      {inLayout(control("QLabel", "")) + "<ui/>", "not a well-formed form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    PanelForm form;
    std::string error;
    EXPECT_FALSE(readDesignerForm(QByteArray::fromStdString(c.xml), "probe.ui", form, error));
    // rfind with position 0 can match only at the start, so this requires the message to begin
    // with the form's name.
    EXPECT_EQ(error.rfind("probe.ui: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// A refusal quotes the form's own text; whatever that holds (a carriage
// return in a number, a line break, a C1 control or a line separator from the
// XML encoding, a widget name with an escape sequence in it), the refusal
// stays one line with those characters escaped, and printable text stays.
TEST(PanelCompiler, RefusalsStayOneLineWhateverTheFormQuotes) {
  // Name and property go into the XML unescaped, so character references in them reach the parser.
  // This matters because XML turns a literal carriage return into a line feed, and a literal tab
  // in an attribute into a space, while a reference such as &#13; arrives as the character itself.
  auto spin = [](const std::string& name, const std::string& property) {
    return "<ui version=\"4.0\"><widget class=\"QWidget\" name=\"Panel\">"
           "<layout class=\"QVBoxLayout\" name=\"column\"><item>"
           "<widget class=\"QSpinBox\" name=\"" + name + "\">" + property +
           "</widget></item></layout></widget></ui>";
  };
  // The escapes are per UTF-8 byte: U+0085 is C2 85 and U+2028 is E2 80 A8, hence two and three
  // escapes. The Cyrillic name is printable and must appear as written.
  const struct {
    std::string xml;
    std::string expected;
  } cases[] = {
      {spin("probe", "<property name=\"value\"><double>1&#13;x</double></property>"),
       "not a number: 1\\x0Dx"},
      {spin("probe", "<property name=\"value\"><double>1\n2</double></property>"),
       "not a number: 1\\x0A2"},
      {spin("probe", "<property name=\"value\"><double>1&#x85;2</double></property>"),
       "not a number: 1\\xC2\\x852"},
      {spin("probe", "<property name=\"value\"><double>1&#x2028;2</double></property>"),
       "not a number: 1\\xE2\\x80\\xA82"},
      {spin("pro&#x9;be", "<property name=\"value\"><double>x</double></property>"),
       "widget pro\\x09be (QSpinBox)"},
      {spin("проба", "<property name=\"value\"><bool>да\r\n</bool></property>"),
       "widget проба (QSpinBox): property value: a <bool> value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    PanelForm form;
    std::string error;
    EXPECT_FALSE(readDesignerForm(QByteArray::fromStdString(c.xml), "probe.ui", form, error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // The cast is needed where char is signed: the bytes of the Cyrillic name would be negative
    // and count as below 0x20. C1 controls and line separators consist of bytes above 0x7F, so
    // they are covered by the expected texts, not by this loop.
    for (const char ch : error) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << error;
  }
}

// A panel cut anywhere is refused; a damaged byte is refused or read as a
// form that writes back to the very same bytes (nothing is read that is not
// kept, and nothing is kept that was not read).
TEST(PanelFile, DamagedPanelBytesAreRefusedOrReadExactly) {
  for (const char* name : {"about.ui", "select.ui"}) {
    SCOPED_TRACE(name);
    const std::string bytes = encodePanel(compiled(name));
    PanelForm form;
    std::string why;
    // Tries each proper prefix, from no bytes at all to all but the last one.
    for (size_t n = 0; n < bytes.size(); n++)
      ASSERT_FALSE(decodePanel(std::string_view(bytes).substr(0, n), form, why)) << "cut at " << n;
    // One extra byte must be refused too, so the panel has to end exactly where its bytes do.
    ASSERT_FALSE(decodePanel(bytes + '\0', form, why));
    for (size_t at = 0; at < bytes.size(); at++) {
      // Flips the lowest bit, the highest bit and then all eight: a byte 0x02 becomes 0x03, 0x82
      // and 0xFD.
      for (unsigned char flip : {0x01, 0x80, 0xFF}) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ flip);
        // Acceptance is allowed because a flip can give another valid value, such as a different
        // letter in a text. Encoding the result must then reproduce the damaged bytes, which shows
        // the change was neither ignored nor corrected.
        if (decodePanel(damaged, form, why))
          ASSERT_EQ(encodePanel(form), damaged) << "byte " << at << " ^ " << int{flip};
        else
          ASSERT_FALSE(why.empty());
      }
    }
  }
}

// Changes one field of a valid panel file at a time and expects the directory reader to refuse
// each result with a reason.
TEST(PanelFile, HeaderAndDirectoryAreChecked) {
  const std::string good = threePanelFile();
  auto withU32 = [&](size_t at, uint32_t v) {
    std::string s = good;
    // Writes the number with its low byte first: 100000 is 0x000186A0 and is stored as A0 86 01
    // 00.
    for (int i = 0; i < 4; i++) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  // The offsets 8, 12 and 16 are the header's version, panel count and total size. The first
  // directory entry follows the header, with its panel's offset at +4 and length at +8. An offset
  // equal to the file size is already outside. The length 0xFFFFFFF0 would wrap if added to the
  // offset in 32 bits: 0x100 plus it gives 0xF0, which looks as if it fits.
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"empty", std::string()},
      {"foreign magic", "qres" + good.substr(4)},
      {"other version", withU32(8, 2)},
      {"too many panels", withU32(12, 100000)},
      {"stated size differs", withU32(16, static_cast<uint32_t>(good.size() + 1))},
      {"cut short", good.substr(0, good.size() - 1)},
      {"panel outside the file", withU32(kPanelFileHeaderSize + 4, static_cast<uint32_t>(good.size()))},
      {"panel longer than the file", withU32(kPanelFileHeaderSize + 8, 0xFFFFFFF0u)},
  };
  std::vector<PanelEntry> entries;
  std::string why;
  // The unchanged file must be accepted first, otherwise the refusals below would prove nothing
  // about the changed fields.
  ASSERT_TRUE(readPanelDirectory(good, entries, why)) << why;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that the reason checked below comes from this case and not from the one before.
    why.clear();
    EXPECT_FALSE(readPanelDirectory(c.file, entries, why));
    EXPECT_FALSE(why.empty());
  }
}

namespace {

// Runs the compiler as the build does; its exit status and what it printed.
int runCompiler(const std::vector<std::string>& args, std::string& printed) {
  std::string command = PANEL_COMPILER;
  // The quotes keep paths with spaces whole in the shell; an argument must not contain a single
  // quote itself.
  for (const std::string& a : args) command += " '" + a + "'";
  // popen hands over standard output only, so the error messages are joined to it.
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  printed.clear();
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) printed.append(buffer, n);
  // Waits for the compiler to end, so the output is read to its end first. A run that did not exit
  // normally gives -1, which no exit status from 0 to 255 can equal.
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Runs the real tool in a scratch folder: one good build first, then command lines that must each
// fail with one line of output and leave no panel file.
TEST(PanelCompilerTool, BuildsThePanelFileOrFailsWritingNothing) {
  std::string scratch = (std::filesystem::temp_directory_path() / "orvex-panelc-XXXXXX").string();
  ASSERT_NE(mkdtemp(scratch.data()), nullptr);
  // Taken after mkdtemp, which replaces the six X characters in the string itself.
  const std::filesystem::path dir = scratch;
  const std::string out = (dir / "orvex.uir").string();
  const std::string mainForm = std::string(FORMS_DIR) + "/main.ui";
  const std::string aboutForm = std::string(FORMS_DIR) + "/about.ui";
  {
    // The program's list without W1.
    std::ifstream in(CALLBACK_LIST);
    // The enclosing block closes this stream, so the shortened list is completely on disk before
    // the compiler reads it.
    std::ofstream list(dir / "short.list");
    for (std::string line; std::getline(in, line);)
      if (line != "W1") list << line << '\n';
  }
  std::string printed;
  EXPECT_EQ(runCompiler({"--callbacks", CALLBACK_LIST, out, "2=" + mainForm, "1=" + aboutForm}, printed), 0)
      << printed;
  EXPECT_TRUE(std::filesystem::exists(out));
  // The good build's file has to go, or the later checks that nothing was written would find it.
  std::filesystem::remove(out);

  struct Case {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"--callbacks", (dir / "short.list").string(), out, "2=" + mainForm},
       "main.ui: panelTitle: property callback: W1 is not one of the program's exported callbacks"},
      {{out, "2=" + mainForm, "2=" + aboutForm}, "resource ID 2 given twice"},
      {{out, "2=" + (dir / "missing.ui").string()}, "missing.ui: cannot be read"},
      {{out, "main=" + mainForm}, "expected RESOURCE_ID=FORM.ui"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(runCompiler(c.args, printed), 1);
    EXPECT_NE(printed.find(c.expected), std::string::npos) << printed;
    // Exactly one line break means the whole output is a single message, with no second error
    // after it.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  std::filesystem::remove_all(dir);
}
