// Tooltips from the context-help file, so the tooltip and the help topic of a
// control say the same: each control's tooltip is the first sentence of its
// topic in ORVEX.hlp.
#ifndef ORVEX_UI_AIDS_TOOLTIPS_H
#define ORVEX_UI_AIDS_TOOLTIPS_H

#include <QString>
#include <QWidget>
#include <functional>
#include <map>

#include "ui/help/help_file.h"

namespace orvexui {
struct Panel;
}

namespace orvexaids {

// The first sentence of a topic's body, its lines joined; the title when the
// body is empty.
QString firstSentence(const HelpTopic& topic);

// Sets the tooltip of every control of the panel whose help context names a
// topic; controls without one keep theirs.
void applyTooltips(orvexui::Panel& panel, const std::function<unsigned(int control)>& contextOf,
                   const std::map<unsigned, HelpTopic>& topics);


}  // namespace orvexaids

#endif
