#include "ui/aids/panel_settings.h"

#include <QFile>
#include <QSettings>
#include <cstdio>

namespace orvexaids {
namespace {

constexpr char kPosition[] = "mainPanel/position";
constexpr char kViewerGeometry[] = "manualViewer/geometry";
constexpr char kLastModule[] = "module/last";
constexpr char kJournal[] = "journal/enabled";

}  // namespace

PanelSettings::PanelSettings()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("orvex"), QStringLiteral("orvex"))) {
  settings_->childGroups();  // the file is read at the first question, and only then judged
  if (settings_->status() != QSettings::NoError) {
    damaged_ = true;
    std::fprintf(stderr, "orvex: settings file %s is damaged and is ignored\n",
                 settings_->fileName().toLocal8Bit().constData());
    std::fflush(stderr);
  }
}

PanelSettings::~PanelSettings() = default;

QString PanelSettings::fileName() const {
  return settings_->fileName();
}

QVariant PanelSettings::value(const char* key) const {
  if (damaged_) return {};
  return settings_->value(QLatin1String(key));
}

void PanelSettings::setValue(const char* key, const QVariant& value) {
  if (damaged_) {
    // What the damaged file held is gone; start it again with this value.
    settings_.reset();
    QFile::remove(QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("orvex"),
                            QStringLiteral("orvex"))
                      .fileName());
    settings_ = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("orvex"), QStringLiteral("orvex"));
    damaged_ = false;
  }
  settings_->setValue(QLatin1String(key), value);
  settings_->sync();
}

std::optional<QPoint> PanelSettings::mainPanelPosition() const {
  const QVariant v = value(kPosition);
  if (!v.canConvert<QPoint>() || !v.isValid()) return std::nullopt;
  return v.toPoint();
}

void PanelSettings::setMainPanelPosition(QPoint position) {
  setValue(kPosition, position);
}

QByteArray PanelSettings::viewerGeometry() const {
  return value(kViewerGeometry).toByteArray();
}

void PanelSettings::setViewerGeometry(const QByteArray& geometry) {
  setValue(kViewerGeometry, geometry);
}

QString PanelSettings::lastModule() const {
  return value(kLastModule).toString();
}

void PanelSettings::setLastModule(const QString& resource) {
  setValue(kLastModule, resource);
}

bool PanelSettings::journalEnabled() const {
  const QVariant v = value(kJournal);
  return !v.isValid() || v.toBool();
}

}  // namespace orvexaids
