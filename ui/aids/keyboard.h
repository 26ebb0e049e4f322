// The keyboard on a loaded panel: F10 and a lone Alt open the menus, F1 shows
// the focused control's topic, Shift+F1 arms help mode and Ctrl+Q asks to
// exit (through the menu items that do so), Enter presses the focused button,
// and Escape cancels help mode or else closes a panel that has a close button.
#ifndef ORVEX_UI_AIDS_KEYBOARD_H
#define ORVEX_UI_AIDS_KEYBOARD_H

#include <functional>

namespace orvexui {
struct Panel;
}

namespace orvexaids {

struct KeyboardActions {
  std::function<void(int panel, int control)> showHelp;  // a help request on the control
  std::function<bool()> helpModeArmed;
  std::function<void()> cancelHelpMode;
};

void installKeyboard(orvexui::Panel& panel, const KeyboardActions& actions);

}  // namespace orvexaids

#endif
