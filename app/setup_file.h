// A setup: the panel's settings a bench runs with every day (which channels
// are ticked, the 24 row times, the common time, the manual switch's
// position), kept as a small JSON file. Times are decimal strings with '.',
// so they read back to the very value written. A file that is damaged, of
// another kind or of a later version is refused with the line and the reason.
// Used by the panel and by orvexctl; no Qt.
#ifndef ORVEX_APP_SETUP_FILE_H
#define ORVEX_APP_SETUP_FILE_H

#include <array>
#include <string>

namespace orvexsetup {

constexpr int kChannels = 24;
constexpr int kVersion = 1;
constexpr long kLargestFile = 64 * 1024;  // a setup is about 2 KiB

struct PanelSetup {
  std::array<bool, kChannels> ticked{};
  std::array<double, kChannels> times{};  // seconds, 3 decimals at most
  double commonTime = 1;
  bool manualOn = false;  // the manual switch on "ВКЛ"
};

struct Refusal {
  int line = 0;        // 1-based; 0 when the file as a whole is at fault
  std::string reason;  // Russian, UTF-8
};

// The file's text for `setup`.
std::string setupText(const PanelSetup& setup);
// False with *refusal when `text` is no setup this program can use.
bool parseSetup(const std::string& text, PanelSetup* setup, Refusal* refusal);

// Reads `path`: a regular file no larger than kLargestFile, opened so that a
// FIFO or a device cannot hold the caller. False with *refusal otherwise.
bool readSetupFile(const std::string& path, PanelSetup* setup, Refusal* refusal);
// Writes `path` whole (a temporary file renamed over it). False with *reason.
bool writeSetupFile(const std::string& path, const PanelSetup& setup, std::string* reason);

// "/home/op/.local/share/orvex" from $XDG_DATA_HOME or $HOME; "" when neither is set.
std::string defaultSetupFolder();

// "1.500": a time as the file writes it.
std::string setupTimeText(double seconds);

}  // namespace orvexsetup

#endif
