// Reads a Qt Designer form (.ui) into a PanelForm for the panel compiler.
// Only what the run-time builds is accepted: Qt's own widget classes of the
// list in panel_form.h, the standard properties it applies and the control
// attributes it knows. Anything else is refused with a line naming the form,
// the widget and the property, so that a form the run-time would show
// differently from Designer fails the build instead.
#ifndef ORVEX_UI_PANELS_DESIGNER_FORM_READER_H
#define ORVEX_UI_PANELS_DESIGNER_FORM_READER_H

#include <QByteArray>
#include <string>
#include <string_view>

#include "ui/panels/one_line_text.h"
#include "ui/panels/panel_form.h"

namespace orvexpanels {

// `formName` names the form in the error line. False with `error` set when
// the form cannot be compiled; the error is always one line.
bool readDesignerForm(const QByteArray& xml, const std::string& formName, PanelForm& form,
                      std::string& error);

}  // namespace orvexpanels

#endif
