// Файл → Сохранить настройку… / Открыть настройку… and the setups opened
// last, in the same menu. Opening a setup fills the main panel's fields and
// nothing else: no command reaches the module until the operator gives one.
#ifndef ORVEX_APP_SETUP_AID_H
#define ORVEX_APP_SETUP_AID_H

#include <string>
#include <vector>

namespace orvexui {
struct Panel;
}

namespace orvexaids {

constexpr int kRecentSetups = 5;

// Once the main panel is loaded: its menu gets the setups opened last.
void setUpSetupMenu(orvexui::Panel& mainPanel);

// Fills the main panel from the setup at `path`; a file that is refused is
// named in one message with its line and reason, and the panel is left as it was.
bool openSetup(const std::string& path);
// Writes the main panel's settings to `path`; a failure is said in a message.
bool saveSetup(const std::string& path);

// The setups opened or saved last, newest first (paths in the file system's encoding).
std::vector<std::string> recentSetups();

}  // namespace orvexaids

extern "C" {
void W_SaveSetup(int menuBar, int menuItem, void* callbackData, int panel);
void W_OpenSetup(int menuBar, int menuItem, void* callbackData, int panel);
}

#endif
