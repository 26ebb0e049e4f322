// The run-time's reader of compiled panels, on arbitrary bytes: a panel is
// refused with a reason, or read as a form that writes back to the very same
// bytes (nothing is read that is not kept, nothing kept that was not read).
// The directory reader gets the same bytes as a whole panel file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/panels/panel_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  orvexpanels::PanelForm form;
  std::string why;
  if (orvexpanels::decodePanel(bytes, form, why)) {
    if (orvexpanels::encodePanel(form) != bytes) std::abort();
  } else if (why.empty()) {
    std::abort();
  }
  std::vector<orvexpanels::PanelEntry> entries;
  why.clear();
  if (orvexpanels::readPanelDirectory(bytes, entries, why)) {
    for (const auto& e : entries)
      if (e.offset > size || e.length > size - e.offset) std::abort();
  } else if (why.empty()) {
    std::abort();
  }
  return 0;
}
