// The time of a journal entry as milliseconds since the epoch. The journal's
// own form ("2027-01-05T06:02:05.746+03:00", as every writer of it writes it)
// is read by hand: it is read for every entry the timeline takes, and Qt's
// ISO reader costs many times as much and brings in code an idle panel
// otherwise never touches. Any other ISO form is left to Qt.
#ifndef ORVEX_UI_AIDS_JOURNAL_TIME_H
#define ORVEX_UI_AIDS_JOURNAL_TIME_H

#include <QStringView>
#include <optional>

namespace orvexaids {

// Empty for a text that is no valid date and time (a 30th of February, an
// hour 24, a zone beyond ±14:00, a stray character).
std::optional<qint64> journalTimeMs(QStringView text);

}  // namespace orvexaids

#endif
