// The journal's times as the timeline reads them: the journal's own form read
// by hand gives the instant Qt's ISO reader gives, other ISO forms still read,
// and a time no calendar has is refused, not moved to a neighbouring day.
#include "ui/aids/journal_time.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>

namespace {

qint64 qtReading(const char* text) {
  const QDateTime when = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
  return when.isValid() ? when.toMSecsSinceEpoch() : -1;
}

TEST(JournalTime, ReadsTheInstantQtReads) {
  const char* const times[] = {
      "2027-01-05T06:02:05.746+03:00", "2026-12-31T23:59:59.999-12:00",
      "2024-02-29T12:00:00.001+05:30", "2000-02-29T00:00:00.000+00:00",
      "2027-03-01T00:00:00.500+14:00", "2027-07-15T09:30:45.123-03:30",
      "1999-12-31T23:59:59.000+01:00", "2100-03-01T01:02:03.004+00:00",
      // not the journal's own form, or beyond what its writers write: read by Qt
      "2027-01-05T06:02:05Z", "2027-01-05T06:02:05.746Z", "2027-01-05T24:00:00.000+03:00",
      "2027-01-05T10:00:00.000+15:00",
  };
  for (const char* t : times) {
    const auto ms = orvexaids::journalTimeMs(QString::fromLatin1(t));
    ASSERT_TRUE(ms.has_value()) << t;
    EXPECT_EQ(*ms, qtReading(t)) << t;
  }
  // And an instant worked out by hand: the epoch, and a second and a bit after it in Moscow.
  EXPECT_EQ(orvexaids::journalTimeMs(u"1970-01-01T00:00:00.000+00:00"), 0);
  EXPECT_EQ(orvexaids::journalTimeMs(u"1970-01-01T03:00:01.250+03:00"), 1250);
}

TEST(JournalTime, RefusesATimeNoCalendarHas) {
  const char* const times[] = {
      "2027-02-29T10:00:00.000+03:00", "1900-02-29T10:00:00.000+03:00",
      "2024-04-31T10:00:00.000+03:00", "2027-13-01T10:00:00.000+03:00",
      "2027-00-10T10:00:00.000+03:00", "2027-01-00T10:00:00.000+03:00",
      "2027-01-05T10:60:00.000+03:00", "2027-01-05T10:00:60.000+03:00",
      "2027-01-05T10:00:00.000+03:60", "2027-01-05T10:00:00.0x0+03:00",
      "2027-01-05T10:00:00.000+03:00 ", "2027-01-05T1O:00:00.000+03:00", "",
  };
  for (const char* t : times) {
    EXPECT_FALSE(orvexaids::journalTimeMs(QString::fromLatin1(t)).has_value()) << t;
    EXPECT_EQ(qtReading(t), -1) << t << ": Qt reads it, so the journal's readers disagree";
  }
}

}  // namespace
