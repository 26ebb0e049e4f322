// Builds a panel from the panel resource file: registers the file with Qt's
// resource system, creates the form of one resource ID from Qt's built-in
// widget classes, and collects its controls, timers, menu items and panel
// callback, resolving every callback name in the executable.
#ifndef ORVEX_UI_PANEL_LOADER_H
#define ORVEX_UI_PANEL_LOADER_H

#include <memory>
#include <string>

#include "ui/runtime.h"

namespace orvexui {

// Returns the panel, or null with a UIE_* status in `status` and a one-line
// reason in `error`.
std::unique_ptr<Panel> loadPanelFromResource(const std::string& fileName, int resourceId,
                                             QWidget* parentWindow, int& status,
                                             std::string& error);

// Drops the resource files registered so far (run-time shutdown).
void unregisterPanelResources();

}  // namespace orvexui

#endif
