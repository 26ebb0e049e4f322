// Names a screen reader speaks for the controls of a panel. A field, list or
// lamp takes the caption the form puts beside it (the label to its left in
// its row); the channel rows take the channel's number from the program's
// channel tables; lamps say their value in words. Labels that report a
// change the operator must hear (the state-read note, the status line's error)
// are alerts.
#ifndef ORVEX_UI_AIDS_ACCESSIBLE_NAMES_H
#define ORVEX_UI_AIDS_ACCESSIBLE_NAMES_H

#include <QString>
#include <functional>
#include <QLabel>
#include <QWidget>

#include "ui/runtime/runtime.h"

namespace orvexaids {

// The caption the form shows beside `widget`: the nearest label before it in
// its layout row; "" when it has none.
QString captionBeside(QWidget* widget);
QLabel* captionLabelBeside(QWidget* widget);

// Every control of the panel that has no text of its own gets its caption
// as its name (a list, or a control without one: the title of its help
// topic); lamps also speak their value.
void nameControlsByCaption(orvexui::Panel& panel,
                           const std::function<QString(int control)>& topicTitle);

// One kind of control in each channel row, by the program's channel table:
// `pattern` holds %1 for the channel's number ("Время канала %1, с").
struct ChannelColumn {
  const int* controls;  // control ID of channel 1, 2, ...
  QString pattern;
};
void nameChannelRows(orvexui::Panel& panel, const ChannelColumn* columns, int columnCount,
                     int channels);

// A label whose changes a screen reader announces as they come.
void markAsAlert(QWidget* label);

}  // namespace orvexaids

#endif
