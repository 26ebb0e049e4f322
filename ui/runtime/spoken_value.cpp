/*
 * Builds a lamp's accessible name from a caption, value words and a stale flag, kept as dynamic
 * properties on the widget itself. Each setter stores one piece and has speak rebuild the whole
 * name, so the pieces may arrive in any order. Without a caption the name is left alone, but the
 * other pieces wait there for it.
 */
#include "ui/runtime/spoken_value.h"

#include <QVariant>

namespace orvexui {
namespace {

const char* const kCaption = "orvexSpokenCaption";
const char* const kStale = "orvexSpokenStale";
const char* const kWords = "orvexSpokenWords";

// For kinds other than Led and Number, a value outside 0 to 2 is read out as its number: 7 gives
// "код 7".
QString wordsFor(orvexpanels::IndicatorKind kind, int value) {
  if (kind == orvexpanels::IndicatorKind::Led)
    return value != 0 ? QStringLiteral("да") : QStringLiteral("нет");
  if (kind == orvexpanels::IndicatorKind::Number) return QString::number(value);
  switch (value) {
    case 0:
      return QStringLiteral("выключен");
    case 1:
      return QStringLiteral("включён");
    case 2:
      return QStringLiteral("неисправен");
    default:
      return QStringLiteral("код %1").arg(value);
  }
}

// Caption "Ошибка", words "нет" and the stale flag give "Ошибка: нет, не обновляется".
void speak(QWidget* lamp) {
  const QString caption = lamp->property(kCaption).toString();
  if (caption.isEmpty()) return;
  QString name = caption;
  const QString words = lamp->property(kWords).toString();
  if (!words.isEmpty()) name += QStringLiteral(": ") + words;
  if (lamp->property(kStale).toBool()) name += QStringLiteral(", не обновляется");
  // setAccessibleName tells a listening screen reader of the change itself.
  if (lamp->accessibleName() != name) lamp->setAccessibleName(name);
}

}  // namespace

void setSpokenCaption(QWidget* lamp, const QString& caption) {
  if (!lamp) return;
  lamp->setProperty(kCaption, caption);
  speak(lamp);
}

void setSpokenCurrent(QWidget* lamp, bool current) {
  // An unset property reads as false, so a new lamp counts as current.
  if (!lamp || lamp->property(kStale).toBool() == !current) return;
  lamp->setProperty(kStale, !current);
  speak(lamp);
}

void speakIndicatorValue(QWidget* lamp, orvexpanels::IndicatorKind kind, int value) {
  if (!lamp || kind == orvexpanels::IndicatorKind::None) return;
  lamp->setProperty(kWords, wordsFor(kind, value));
  speak(lamp);
}

}  // namespace orvexui
