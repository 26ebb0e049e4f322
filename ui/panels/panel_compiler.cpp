// The panel compiler, a build-time tool: compiles Designer forms into the
// panel file the run-time loads.
//   orvex_panelc [--callbacks LIST] OUTPUT ID=FORM.ui ...
// LIST names the callbacks the program exports, one a line, the name first
// ('#' starts a comment);
// with it, a form naming any other callback fails the build. On any error the
// tool prints one line and writes nothing.
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ui/panels/designer_form_reader.h"
#include "ui/panels/panel_file.h"

namespace {

using orvexpanels::PanelForm;
using orvexpanels::Widget;

// Returns 1 so that main can report and exit in one statement. The text goes through oneLineText
// because it can carry paths and arguments from the command line, which may hold line breaks.
int failure(const std::string& line) {
  std::fprintf(stderr, "orvex_panelc: %s\n", orvexpanels::oneLineText(line).c_str());
  return 1;
}

// False means that the list could not be opened; an empty list is a success and leaves the set
// empty, so that any callback a form names is then refused. A name listed twice is kept once.
bool readNames(const std::string& path, std::set<std::string>& names) {
  std::ifstream in(path);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    // The comment is cut off before the name is sought, so a line holding only a comment becomes
    // blank and is skipped below.
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    // The first word is the name; the rest (its kind) is the run-time's.
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    // For "  save command" the word starts at 2 and ends at 6, so substr(2, 4) gives "save". When
    // the name ends the line, the search returns npos, and the huge length left after the
    // subtraction makes substr take the rest.
    names.insert(line.substr(first, line.find_first_of(" \t\r", first) - first));
  }
  return true;
}

// Declared ahead because widgets and layouts hold each other, so the two overloads call each
// other.
void collectCallbacks(const orvexpanels::Layout& l,
                      std::vector<std::pair<std::string, std::string>>& out);

// The callbacks a widget and what it holds name, in the form's order.
void collectCallbacks(const Widget& w, std::vector<std::pair<std::string, std::string>>& out) {
  // The widget itself comes before its contents, so the first unknown callback reported is the
  // outermost one on its branch.
  if (w.control && !w.control->callback.empty()) out.emplace_back(w.name, w.control->callback);
  if (w.layout) collectCallbacks(*w.layout, out);
  for (const Widget& child : w.children) collectCallbacks(child, out);
}

void collectCallbacks(const orvexpanels::Layout& l,
                      std::vector<std::pair<std::string, std::string>>& out) {
  // An item is a widget, a nested layout or a spacer; a spacer matches neither test and adds
  // nothing.
  for (const auto& item : l.items) {
    if (auto* child = std::get_if<Widget>(&item.content)) collectCallbacks(*child, out);
    if (auto* inner = std::get_if<std::unique_ptr<orvexpanels::Layout>>(&item.content))
      collectCallbacks(**inner, out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  std::set<std::string> exported;
  bool checkCallbacks = false;
  // The option counts only as the first argument and only with something after it; anywhere else
  // the word is taken as OUTPUT or as a form.
  if (arg + 1 < argc && std::string(argv[arg]) == "--callbacks") {
    if (!readNames(argv[arg + 1], exported)) return failure(std::string(argv[arg + 1]) + ": cannot be read");
    checkCallbacks = true;
    arg += 2;
  }
  // OUTPUT and at least one form must remain. Wrong usage exits with 2, while a failed build exits
  // with 1.
  if (argc - arg < 2) {
    std::fprintf(stderr, "usage: orvex_panelc [--callbacks LIST] OUTPUT ID=FORM.ui ...\n");
    return 2;
  }
  const std::string output = argv[arg++];
  std::vector<std::pair<uint32_t, PanelForm>> panels;
  for (; arg < argc; arg++) {
    const std::string spec = argv[arg];
    const size_t eq = spec.find('=');
    // Without '=' the ID text is empty, which the test below refuses together with "=a.ui".
    const std::string idText = spec.substr(0, eq == std::string::npos ? 0 : eq);
    char* end = nullptr;
    // Parsing must stop exactly at the end of the text: "12" gives 12, but "12x" stops at the x
    // and "0x10" stops after the 0, as the base is 10, so both are refused.
    const unsigned long id = std::strtoul(idText.c_str(), &end, 10);
    if (eq == std::string::npos || idText.empty() || *end != '\0' || id == 0 || id > 0xFFFFFFFFul)
      return failure(spec + ": expected RESOURCE_ID=FORM.ui");
    for (const auto& [known, form] : panels)
      if (known == id) return failure(spec + ": resource ID " + idText + " given twice");
    // Only the first '=' separates, so the path may contain more of them.
    const std::string path = spec.substr(eq + 1);
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return failure(path + ": cannot be read");
    const std::string formName = QFileInfo(file).fileName().toStdString();
    PanelForm form;
    std::string error;
    if (!orvexpanels::readDesignerForm(file.readAll(), formName, form, error)) return failure(error);
    if (checkCallbacks) {
      std::vector<std::pair<std::string, std::string>> named;
      // The panel's callback and those of the menu actions are kept in the form beside the widget
      // tree, so collectCallbacks does not reach them and they are added here.
      if (!form.panelCallback.empty()) named.emplace_back(form.top.name, form.panelCallback);
      collectCallbacks(form.top, named);
      for (const auto& a : form.actions)
        if (!a.callback.empty()) named.emplace_back("action " + a.name, a.callback);
      for (const auto& [who, name] : named)
        if (!exported.count(name))
          return failure(formName + ": " + who + ": property callback: " + name +
                         " is not one of the program's exported callbacks");
    }
    // The form is moved away, so this has to follow the callback check, which still reads it.
    panels.emplace_back(static_cast<uint32_t>(id), std::move(form));
  }
  const std::string bytes = orvexpanels::encodePanelFile(panels);
  // checkPanelFileHeader refuses files above the same limit, so an oversized result fails the
  // build instead of the load.
  if (bytes.size() > orvexpanels::kMaxPanelFileSize) return failure(output + ": the panels are too large");
  // The bytes go to a neighbouring file first, so a failed write leaves an existing output as it
  // was. The inner block closes the stream before the rename.
  const std::string temporary = output + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in error, so this one test after flushing covers
    // opening, writing and flushing.
    if (!out.flush()) {
      std::remove(temporary.c_str());
      return failure(output + ": cannot be written");
    }
  }
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::remove(temporary.c_str());
    return failure(output + ": cannot be written");
  }
  return 0;
}
