/*
 * Turns a journal time into UTC milliseconds by integer arithmetic: the fixed form is checked by
 * position, then by range, and its date counted in days. A text that fails either check goes to
 * Qt's ISO reader, which has the last word.
 */
#include "ui/aids/journal_time.h"

#include <QDateTime>

namespace orvexaids {

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(int year, int month, int day) {
  // Years are counted from March, so a leap day falls at the end: 1 March is day 0, 29 February
  // day 365.
  year -= month <= 2;
  // Rounds down for negative years too: January of year 0 becomes year -1, era -1, year 399 of it.
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yearOfEra = year - era * 400;
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 1970-01-01 gives era 4 and day 135080 of it: 584388 + 135080 - 719468 = 0.
  return static_cast<qint64>(era) * 146097 + dayOfEra - 719468;
}

bool leapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leapYear(year) ? 29 : days[month - 1];
}

// The digits at [at, at + n) as a number, or -1.
int digits(QStringView text, qsizetype at, int n) {
  int value = 0;
  for (int i = 0; i < n; ++i) {
    const char16_t c = text[at + i].unicode();
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// "YYYY-MM-DDTHH:MM:SS.mmm+HH:MM" and nothing else.
std::optional<qint64> journalForm(QStringView t) {
  // The length is tested first, which keeps every index here and below within the text.
  if (t.size() != 29 || t[4] != u'-' || t[7] != u'-' || t[10] != u'T' || t[13] != u':' ||
      t[16] != u':' || t[19] != u'.' || (t[23] != u'+' && t[23] != u'-') || t[26] != u':')
    return std::nullopt;
  const int year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
  const int hour = digits(t, 11, 2), minute = digits(t, 14, 2), second = digits(t, 17, 2);
  const int ms = digits(t, 20, 3), zoneHours = digits(t, 24, 2), zoneMinutes = digits(t, 27, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || ms < 0 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59 || zoneHours < 0 ||
      zoneMinutes < 0 || zoneMinutes > 59 || zoneHours * 60 + zoneMinutes > 14 * 60)
    return std::nullopt;
  // Tested only once the month is known to be 1 to 12, as it indexes the table of days.
  if (day > daysInMonth(year, month)) return std::nullopt;
  // The sign covers hours and minutes alike; subtracting the offset gives UTC, so 06:02 at +03:00
  // is 03:02.
  const qint64 zone = (t[23] == u'-' ? -1 : 1) * (zoneHours * 3600LL + zoneMinutes * 60LL);
  const qint64 seconds =
      daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - zone;
  return seconds * 1000 + ms;
}

}  // namespace

std::optional<qint64> journalTimeMs(QStringView text) {
  if (const auto ms = journalForm(text)) return ms;
  const QDateTime when = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
  if (!when.isValid()) return std::nullopt;
  return when.toMSecsSinceEpoch();
}

}  // namespace orvexaids
