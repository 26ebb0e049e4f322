// The callbacks a panel may bind: the program registers its own (the table
// made from app/bound_callbacks.txt), and a callback name in a panel resolves
// only among them, by name and kind. Nothing else in the process, however it
// is named, can be bound by a panel file.
#ifndef ORVEX_UI_CALLBACK_REGISTRY_H
#define ORVEX_UI_CALLBACK_REGISTRY_H

#include <cstddef>
#include <string_view>

#include "ui/runtime/panel_runtime.h"

namespace orvexui {

// One callback of the program: its name and the one pointer of its kind.
struct CallbackEntry {
  const char* name;
  CtrlCallbackPtr control;
  PanelCallbackPtr panel;
  MenuCallbackPtr menu;
};

// The entry of a function, of the kind its type says.
constexpr CallbackEntry callbackEntry(const char* name, CtrlCallbackPtr f) {
  return {name, f, nullptr, nullptr};
}
constexpr CallbackEntry callbackEntry(const char* name, PanelCallbackPtr f) {
  return {name, nullptr, f, nullptr};
}
constexpr CallbackEntry callbackEntry(const char* name, MenuCallbackPtr f) {
  return {name, nullptr, nullptr, f};
}

// Adds a table (static storage; kept, not copied). Returns true, so that a
// table can register itself from a static initialiser.
bool registerCallbacks(const CallbackEntry* entries, size_t count);

// The registered callback of that name, or null.
const CallbackEntry* findCallback(std::string_view name);

}  // namespace orvexui

#endif
