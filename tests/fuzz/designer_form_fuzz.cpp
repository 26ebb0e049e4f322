// The panel compiler's reader of Designer forms, on arbitrary bytes: a form
// is refused with one line that holds no control character, or compiled into a panel that the run-time's
// reader takes back unchanged.
#include <cstdint>
#include <cstdlib>

#include "ui/panels/designer_form_reader.h"
#include "ui/panels/panel_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  orvexpanels::PanelForm form;
  std::string error;
  if (!orvexpanels::readDesignerForm(xml, "fuzz.ui", form, error)) {
    if (error.empty()) std::abort();
    for (const char c : error)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    return 0;
  }
  const std::string bytes = orvexpanels::encodePanel(form);
  orvexpanels::PanelForm back;
  if (!orvexpanels::decodePanel(bytes, back, error) || !(back == form)) std::abort();
  return 0;
}
