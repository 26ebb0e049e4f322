// One ordered journal shared by every fake (VISA, driver, run-time), so a test
// can check the order of calls across layers: the demo message before the
// first LoadPanel, DefaultPanel before tlorvex_reset, and so on.
//
// Each fake appends one entry per call: the operation's name as declared in
// its header ("MessagePopup", "tlorvex_reset", "viOpen") and a short detail of
// its arguments. journalReset() empties it; every fake's reset() calls it too.
#ifndef ORVEX_TESTS_FAKES_FAKE_JOURNAL_H
#define ORVEX_TESTS_FAKES_FAKE_JOURNAL_H

#include <string>
#include <vector>

namespace fake_journal {

struct Entry {
  std::string op;      // operation name, e.g. "LoadPanel"
  std::string detail;  // arguments as text, e.g. "0,orvex.uir,2"
};

void append(const std::string& op, const std::string& detail = {});
void reset();
const std::vector<Entry>& entries();

// The operation names in call order.
std::vector<std::string> ops();
// Position of the nth (0-based) entry with this operation, -1 when there is none.
int indexOf(const std::string& op, int nth = 0);
// Number of entries with this operation.
int count(const std::string& op);

}  // namespace fake_journal

#endif
