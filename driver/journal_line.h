// A journal record as the file keeps it: one JSON object on one line, with the
// fields in a fixed order (see tlorvex_journal.h).
#ifndef ORVEX_DRIVER_JOURNAL_LINE_H
#define ORVEX_DRIVER_JOURNAL_LINE_H

#include <string>
#include <string_view>

#include "driver/tlorvex_journal.h"

namespace orvex {

// The line for `record`, without its newline. Its "time" is the record's
// realtime, in local time: "2026-12-18T18:40:01.123+03:00".
std::string journalLine(const TlorvexJournalRecord& record);

// `text` with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string validUtf8(std::string_view text);

}  // namespace orvex

#endif
