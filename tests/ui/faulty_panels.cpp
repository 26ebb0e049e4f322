// Writes the panel file of faulty panels the run-time tests load, by resource
// ID: 1 a callback the program does not have, 2 a control without a valid
// ID, 3 a control without a value type, 4 a widget class the run-time does
// not know, 5 a panel cut off in the middle. The compiler refuses such forms,
// so they are made here from the format itself, as a damaged file would be.
//   ui_faulty_panels OUTPUT
#include <cstdio>
#include <fstream>

#include "ui/panels/panel_file.h"

namespace {

using namespace orvexpanels;

PanelForm panelWithOneControl(ControlAttributes attributes) {
  PanelForm form;
  form.top.widgetClass = WidgetClass::Widget;
  form.top.name = "FaultyPanel";
  form.top.layout = std::make_unique<Layout>();
  Widget button;
  button.widgetClass = WidgetClass::PushButton;
  button.name = "faultyControl";
  button.properties.text = "Кнопка";
  button.control = std::move(attributes);
  LayoutItem item;
  item.content = std::move(button);
  form.top.layout->items.push_back(std::move(item));
  return form;
}

ControlAttributes control(int32_t id, std::optional<ValueKind> type, std::string callback) {
  ControlAttributes a;
  a.id = id;
  a.type = type;
  a.callback = std::move(callback);
  return a;
}

void putU32(std::string& file, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) file[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<std::pair<uint32_t, PanelForm>> panels;
  panels.emplace_back(1, panelWithOneControl(control(2, ValueKind::Int, "no_such_callback")));
  panels.emplace_back(2, panelWithOneControl(control(0, ValueKind::Int, "W1")));
  panels.emplace_back(3, panelWithOneControl(control(5, std::nullopt, "")));
  panels.emplace_back(4, panelWithOneControl(control(2, ValueKind::Int, "")));
  panels.emplace_back(5, panelWithOneControl(control(2, ValueKind::Int, "")));
  std::string file = encodePanelFile(panels);
  std::vector<PanelEntry> entries;
  std::string why;
  if (!readPanelDirectory(file, entries, why)) return 1;
  // Panel 4: its top widget's class (the panel's first byte) is unknown.
  file[entries[3].offset] = static_cast<char>(0xEE);
  // Panel 5: the directory gives it half its length.
  putU32(file, kPanelFileHeaderSize + 4 * 12 + 8, entries[4].length / 2);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  return out.flush() ? 0 : 1;
}
