// The per-user settings file, orvex.ini in $XDG_CONFIG_HOME/orvex
// (~/.config/orvex when it is unset): sections of key=value lines, as the
// panel remembers them and orvexctl reads them. Plain C++, so that both
// programs read it the same way.
//
// Read: only a regular file (a FIFO or a device is refused at once, never
// waited on), at most 1 MiB. Written: only to a regular file of the user's
// own, whole, through a temporary file in the same folder renamed over it.
// A symbolic link to such a file (a dotfiles folder) is kept: the file it
// names is replaced; a link to anything else is refused.
#ifndef ORVEX_SETTINGS_SETTINGS_FILE_H
#define ORVEX_SETTINGS_SETTINGS_FILE_H

#include <stddef.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvexsettings {

// $XDG_CONFIG_HOME/orvex/orvex.ini, or ~/.config/orvex/orvex.ini when
// XDG_CONFIG_HOME is unset or not absolute; empty with no home folder.
std::string settingsFilePath();

class SettingsFile {
 public:
  static constexpr size_t kMaxSize = size_t{1} << 20;

  enum class Read {
    Missing,  // no file: nothing is remembered yet
    Read,
    Refused,  // not a regular file: neither read nor ever written
    Damaged,  // too large or not in the format: ignored, written afresh
  };
  // Reads `path`; `problem` says why for Refused and Damaged.
  Read read(const std::string& path, std::string* problem);

  std::optional<std::string> value(const std::string& section, const std::string& key) const;
  // A line break in `value` is kept out of the file (replaced by a space).
  void set(const std::string& section, const std::string& key, const std::string& value);
  void clear() { sections_.clear(); }

  // The file's text: the sections in the order they were met or set.
  std::string text() const;
  // Writes text() to `path` as the header says; false with a reason.
  bool write(const std::string& path, std::string* error) const;

 private:
  using Section = std::pair<std::string, std::vector<std::pair<std::string, std::string>>>;
  std::vector<Section> sections_;
};

// "true", "1", "yes", "on" and their opposites, in any case; nullopt otherwise.
std::optional<bool> booleanOf(const std::string& text);

// Whether [journal] enabled leaves the command journal on (it is on unless
// set to false).
bool journalEnabled(const SettingsFile& settings);

}  // namespace orvexsettings

#endif
