// Lets a program add to its panels once each has loaded (keys, tooltips, a
// status line), without the loader knowing of it. Runs on the user-interface
// thread, after the panel has its handle and before LoadPanel returns.
#ifndef ORVEX_UI_PANEL_LOADED_HOOK_H
#define ORVEX_UI_PANEL_LOADED_HOOK_H

#include <functional>

namespace orvexui {

struct Panel;

using PanelLoadedHook = std::function<void(Panel& panel)>;

// One hook per process; an empty function removes it.
void setPanelLoadedHook(PanelLoadedHook hook);
void notifyPanelLoaded(Panel& panel);

}  // namespace orvexui

#endif
