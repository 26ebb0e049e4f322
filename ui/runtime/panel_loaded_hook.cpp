/*
 * Holds the process-wide hook in a function-local static, created on first use; notifying with an
 * empty hook does nothing.
 */
#include "ui/runtime/panel_loaded_hook.h"

namespace orvexui {
namespace {

PanelLoadedHook& hook() {
  static PanelLoadedHook h;
  return h;
}

}  // namespace

void setPanelLoadedHook(PanelLoadedHook h) {
  hook() = std::move(h);
}

void notifyPanelLoaded(Panel& panel) {
  if (hook()) hook()(panel);
}

}  // namespace orvexui
