// What the panel remembers between runs, in the per-user settings file
// ($XDG_CONFIG_HOME/orvex/orvex.ini, see settings/settings_file.h): where the
// main panel was, the manual viewer's geometry, the last module
// opened, and whether the command journal is written. A damaged file is
// ignored (one line on stderr) and written afresh when something is next
// remembered; a file that is not a regular file is neither read nor written.
#ifndef ORVEX_UI_AIDS_PANEL_SETTINGS_H
#define ORVEX_UI_AIDS_PANEL_SETTINGS_H

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <memory>
#include <optional>

#include "settings/settings_file.h"

namespace orvexaids {

class PanelSettings {
 public:
  PanelSettings();
  ~PanelSettings();

  // Where the main panel's inside (its client area, below the window
  // manager's title bar) was on the screen.
  std::optional<QPoint> mainPanelPlace() const;
  void setMainPanelPlace(QPoint place);
  // QWidget::saveGeometry's bytes; empty when none is remembered.
  QByteArray viewerGeometry() const;
  void setViewerGeometry(const QByteArray& geometry);
  QString lastModule() const;  // the resource name; empty when none
  void setLastModule(const QString& resource);
  bool journalEnabled() const;  // on unless the operator turned it off

  bool damaged() const { return state_ == orvexsettings::SettingsFile::Read::Damaged; }
  QString fileName() const;

 private:
  QByteArray bytes(const char* section, const char* key) const;
  void remember(const char* section, const char* key, const std::string& value);

  std::string path_;
  orvexsettings::SettingsFile file_;
  orvexsettings::SettingsFile::Read state_;
  bool writeFailureSaid_ = false;
};

}  // namespace orvexaids

#endif
