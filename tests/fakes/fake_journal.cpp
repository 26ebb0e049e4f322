/*
 * Holds the journal's entries in one function-local list, created on first use; append adds at the
 * end, so positions are call order until reset empties it.
 */
#include "tests/fakes/fake_journal.h"

namespace fake_journal {

static std::vector<Entry>& journal() {
  static std::vector<Entry> list;
  return list;
}

void append(const std::string& op, const std::string& detail) {
  journal().push_back({op, detail});
}

void reset() {
  journal().clear();
}

const std::vector<Entry>& entries() {
  return journal();
}

std::vector<std::string> ops() {
  std::vector<std::string> names;
  for (const Entry& e : journal()) names.push_back(e.op);
  return names;
}

// nth drops only on a match: for A, B, A, indexOf("A", 1) passes position 0 and returns 2.
int indexOf(const std::string& op, int nth) {
  const std::vector<Entry>& list = journal();
  for (size_t i = 0; i < list.size(); i++) {
    if (list[i].op == op && nth-- == 0) return static_cast<int>(i);
  }
  return -1;
}

int count(const std::string& op) {
  int n = 0;
  for (const Entry& e : journal()) n += e.op == op;
  return n;
}

}  // namespace fake_journal
