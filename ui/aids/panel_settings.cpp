/*
 * Reads the settings file once, at construction, and answers the getters from that copy in memory.
 * The setters go through remember(), which changes the copy and writes it out at once. The result
 * of the first read stays in `state_` and decides there whether writing is allowed.
 */
#include "ui/aids/panel_settings.h"

#include <cstdio>

namespace orvexaids {
namespace {

using orvexsettings::SettingsFile;

}  // namespace

PanelSettings::PanelSettings() : path_(orvexsettings::settingsFilePath()) {
  std::string problem;
  // Without a path nothing is read, and it counts as a missing file, with no message.
  state_ = path_.empty() ? SettingsFile::Read::Missing : file_.read(path_, &problem);
  if (state_ == SettingsFile::Read::Damaged || state_ == SettingsFile::Read::Refused) {
    // Nothing of a file that is ignored may reach the getters.
    file_.clear();
    std::fprintf(stderr, "orvex: settings file %s is %s and is ignored (%s)\n", path_.c_str(),
                 state_ == SettingsFile::Read::Damaged ? "damaged" : "not usable", problem.c_str());
    std::fflush(stderr);
  }
}

PanelSettings::~PanelSettings() = default;

QString PanelSettings::fileName() const {
  return QString::fromStdString(path_);
}

// An absent value and malformed Base64 both give an empty array, never a partly decoded one.
QByteArray PanelSettings::bytes(const char* section, const char* key) const {
  const std::optional<std::string> v = file_.value(section, key);
  if (!v) return {};
  const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*v),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  return decoded ? *decoded : QByteArray();
}

void PanelSettings::remember(const char* section, const char* key, const std::string& value) {
  if (state_ == SettingsFile::Read::Refused) return;  // not ours to replace
  // The value stays in the copy even if the write fails, so the getters see it and a later write
  // includes it.
  file_.set(section, key, value);
  std::string error;
  if (file_.write(path_, &error)) {
    // A damaged file is now written afresh with what is remembered.
    state_ = SettingsFile::Read::Read;
    writeFailureSaid_ = false;
  } else if (!writeFailureSaid_) {
    // One message for a run of failures; a successful write allows the next.
    writeFailureSaid_ = true;
    std::fprintf(stderr, "orvex: settings not saved: %s\n", error.c_str());
    std::fflush(stderr);
  }
}

std::optional<QPoint> PanelSettings::mainPanelPlace() const {
  const std::optional<std::string> v = file_.value("mainPanel", "place");
  int x = 0, y = 0;
  char rest = 0;
  // The final %c catches trailing text: "10 20" converts two items and is taken, "10" gives one
  // and "10 20 x" three, and both are refused.
  if (!v || std::sscanf(v->c_str(), "%d %d %c", &x, &y, &rest) != 2) return std::nullopt;
  return QPoint(x, y);
}

void PanelSettings::setMainPanelPlace(QPoint place) {
  remember("mainPanel", "place", std::to_string(place.x()) + " " + std::to_string(place.y()));
}

QByteArray PanelSettings::viewerGeometry() const {
  return bytes("manualViewer", "geometry");
}

void PanelSettings::setViewerGeometry(const QByteArray& geometry) {
  remember("manualViewer", "geometry", geometry.toBase64().toStdString());
}

QString PanelSettings::lastModule() const {
  return QString::fromStdString(file_.value("module", "last").value_or(std::string()));
}

void PanelSettings::setLastModule(const QString& resource) {
  remember("module", "last", resource.toStdString());
}

bool PanelSettings::journalEnabled() const {
  return orvexsettings::journalEnabled(file_);
}

}  // namespace orvexaids
