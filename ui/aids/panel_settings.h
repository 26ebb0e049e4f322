// What the panel remembers between runs, in the per-user settings file
// ($XDG_CONFIG_HOME/orvex/orvex.ini): the main panel's position, the manual
// viewer's geometry, the last module opened, and whether the command journal
// is written. A damaged file is ignored (one line on stderr) and written
// afresh when something is next remembered.
#ifndef ORVEX_UI_AIDS_PANEL_SETTINGS_H
#define ORVEX_UI_AIDS_PANEL_SETTINGS_H

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace orvexaids {

class PanelSettings {
 public:
  PanelSettings();
  ~PanelSettings();

  std::optional<QPoint> mainPanelPosition() const;
  void setMainPanelPosition(QPoint position);
  QByteArray viewerGeometry() const;  // empty when none is remembered
  void setViewerGeometry(const QByteArray& geometry);
  QString lastModule() const;  // the resource name; empty when none
  void setLastModule(const QString& resource);
  bool journalEnabled() const;  // on unless the operator turned it off

  bool damaged() const { return damaged_; }
  QString fileName() const;

 private:
  QVariant value(const char* key) const;
  void setValue(const char* key, const QVariant& value);

  std::unique_ptr<QSettings> settings_;
  bool damaged_ = false;
};

}  // namespace orvexaids

#endif
