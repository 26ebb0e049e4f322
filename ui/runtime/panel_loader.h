// Loads a panel from the panel file: checks the file's size and header
// before reading it, finds the panel of one resource ID, checks and builds
// it, and binds its controls, timers, menu items and panel callback to the
// program's registered callbacks.
#ifndef ORVEX_UI_PANEL_LOADER_H
#define ORVEX_UI_PANEL_LOADER_H

#include <memory>
#include <string>

#include "ui/runtime/runtime.h"

namespace orvexui {

// Returns the panel, or null with a UIE_* status in `status` and a one-line
// reason in `error`.
std::unique_ptr<Panel> loadPanelFromResource(const std::string& fileName, int resourceId,
                                             QWidget* parentWindow, int& status,
                                             std::string& error);

}  // namespace orvexui

#endif
