/*
 * Keeps the registered tables in one list and scans them in registration order, so the first entry
 * wins when a name occurs twice.
 */
#include "ui/runtime/callback_registry.h"

#include <vector>

namespace orvexui {
namespace {

struct Table {
  const CallbackEntry* entries;
  size_t count;
};

std::vector<Table>& tables() {
  // Created on first use, so static initialisers in other files may register in whatever order
  // they run.
  static std::vector<Table> registered;
  return registered;
}

}  // namespace

bool registerCallbacks(const CallbackEntry* entries, size_t count) {
  tables().push_back({entries, count});
  return true;
}

const CallbackEntry* findCallback(std::string_view name) {
  for (const Table& table : tables())
    for (size_t i = 0; i < table.count; i++)
      if (name == table.entries[i].name) return &table.entries[i];
  return nullptr;
}

}  // namespace orvexui
