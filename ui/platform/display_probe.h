// Whether Qt will find somewhere to draw. Qt aborts the process when no
// platform plugin it tries can start, so the run-time asks first and fails
// its initialisation with one line instead.
#ifndef ORVEX_UI_DISPLAY_PROBE_H
#define ORVEX_UI_DISPLAY_PROBE_H

#include <string>
#include <vector>

namespace orvexui {

// The platform names Qt will try, in order, from QT_QPA_PLATFORM (a ';'
// list of "name[:options]") or, without it, from the session type.
std::vector<std::string> qtPlatformCandidates();

// True when the Wayland compositor named by WAYLAND_SOCKET, or by
// WAYLAND_DISPLAY (default "wayland-0"; relative to XDG_RUNTIME_DIR unless
// absolute), accepts a connection.
bool waylandDisplayReachable();

// True when the X server named by DISPLAY accepts a connection.
bool x11DisplayReachable();

// True when one of the candidates has its plugin installed and, for xcb and
// Wayland, its display server answers; otherwise false with *reason (one line).
bool displayAvailable(std::string* reason);

}  // namespace orvexui

#endif
