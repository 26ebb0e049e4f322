// What a screen reader says for a lamp: its caption with the value in words
// ("Состояние канала 3: включён", "Ошибка: нет"), and whether the value shown
// is current. The caption is given once by whoever names the panel's
// controls; the words follow every value the lamp is given.
#ifndef ORVEX_UI_RUNTIME_SPOKEN_VALUE_H
#define ORVEX_UI_RUNTIME_SPOKEN_VALUE_H

#include <QString>
#include <QWidget>

#include "ui/panels/panel_form.h"

namespace orvexui {

void setSpokenCaption(QWidget* lamp, const QString& caption);
// A lamp whose value is not being refreshed says so after its value.
void setSpokenCurrent(QWidget* lamp, bool current);
// Called with every value a lamp shows; lamps without a caption keep Qt's own name.
void speakIndicatorValue(QWidget* lamp, orvexpanels::IndicatorKind kind, int value);

}  // namespace orvexui

#endif
