// Builds the widgets of a compiled panel form with Qt's own widget classes
// (and the run-time's indicator lamps), the way Designer lays them out, and
// lists the widgets that carry control attributes and the menu actions.
#ifndef ORVEX_UI_PANEL_BUILDER_H
#define ORVEX_UI_PANEL_BUILDER_H

#include <QAction>
#include <QWidget>
#include <memory>
#include <vector>

#include "ui/panels/panel_form.h"

namespace orvexui {

struct BuiltControl {
  const orvexpanels::Widget* form;  // inside the form given to buildPanel
  QWidget* widget;
};

struct BuiltAction {
  const orvexpanels::MenuAction* form;
  QAction* action;
};

struct BuiltPanel {
  std::unique_ptr<QWidget> window;
  std::vector<BuiltControl> controls;  // in the form's order
  std::vector<BuiltAction> actions;
};

BuiltPanel buildPanel(const orvexpanels::PanelForm& form);

}  // namespace orvexui

#endif
