// The panel file (orvex.uir): the compiled panels of the program, each under
// its resource ID. All numbers are little-endian.
//
//   header     "ORVEXUIR", u32 format version, u32 panel count, u32 file size
//   directory  per panel: u32 resource ID, u32 offset, u32 length
//   panels     one encoded PanelForm each, inside the file
//
// The reader trusts nothing: every count, length, class and enum is checked
// against the bytes that are there and the values the run-time knows, and a
// damaged panel is refused with the reason.
#ifndef ORVEX_UI_PANELS_PANEL_FILE_H
#define ORVEX_UI_PANELS_PANEL_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/panels/panel_form.h"

namespace orvexpanels {

constexpr char kPanelFileMagic[8] = {'O', 'R', 'V', 'E', 'X', 'U', 'I', 'R'};
constexpr uint32_t kPanelFileVersion = 1;
constexpr size_t kPanelFileHeaderSize = 20;
// Far above what three panels need; a larger file is not one of ours.
constexpr uint64_t kMaxPanelFileSize = 4u << 20;
constexpr uint32_t kMaxPanels = 256;

struct PanelEntry {
  uint32_t resourceId = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
};

// The whole file for the given panels.
std::string encodePanelFile(const std::vector<std::pair<uint32_t, PanelForm>>& panels);

// The header alone (its first kPanelFileHeaderSize bytes) against the file's
// size on disk: checked before the file is read.
bool checkPanelFileHeader(std::string_view header, uint64_t fileSize, std::string& why);

// The header and directory of a whole file; every entry lies inside it.
bool readPanelDirectory(std::string_view file, std::vector<PanelEntry>& entries,
                        std::string& why);

// One panel's bytes to its form.
bool decodePanel(std::string_view bytes, PanelForm& form, std::string& why);
std::string encodePanel(const PanelForm& form);

}  // namespace orvexpanels

#endif
