#include "ui/platform/display_probe.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStringList>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace orvexui {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Accepts "wayland" and variants such as "wayland-egl", but not a name that merely begins with the
// same letters, such as "waylandx".
bool isWaylandPlatform(const std::string& name) {
  return name == "wayland" || name.rfind("wayland-", 0) == 0;
}

// The folders Qt searches for platform plugins.
QStringList platformPluginFolders() {
  QStringList folders;
  // This variable names the folder of platform plugins itself, so it is used as it is. The entries
  // of QT_PLUGIN_PATH and Qt's own plugin path are roots that hold a "platforms" subfolder, hence
  // the suffix below.
  const QString own = QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH"));
  if (!own.isEmpty()) folders << own;
  const QString paths = QString::fromLocal8Bit(qgetenv("QT_PLUGIN_PATH"));
  for (const QString& path : paths.split(QLatin1Char(':'), Qt::SkipEmptyParts))
    folders << path + QStringLiteral("/platforms");
  folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
  const QFileInfo exe(QStringLiteral("/proc/self/exe"));
  // The link gives the program's folder even before there is an application object, which
  // QCoreApplication::applicationDirPath() would need.
  if (exe.exists()) folders << QFileInfo(exe.symLinkTarget()).absolutePath() + QStringLiteral("/platforms");
  return folders;
}

// A plugin's keys come from its metadata; the library itself is not loaded.
// Qt compares platform keys without regard to case.
bool platformPluginInstalled(const std::string& name) {
  const QString wanted = QString::fromStdString(name);
  const QStringList folders = platformPluginFolders();
  // Qt's own plugins are named after their key (libqxcb.so serves "xcb"):
  // that file, when its metadata says so, spares reading every plugin's.
  const QString usual = QStringLiteral("libq%1.so").arg(wanted.toLower());
  for (const QString& folder : folders) {
    const QString file = QDir(folder).filePath(usual);
    if (!QFileInfo::exists(file)) continue;
    const QJsonArray keys = QPluginLoader(file).metaData().value(QStringLiteral("MetaData")).toObject().value(
        QStringLiteral("Keys")).toArray();
    for (const auto& key : keys)
      if (key.toString().compare(wanted, Qt::CaseInsensitive) == 0) return true;
  }
  // Slow pass, reached only when no file with the usual name listed the key: a plugin may serve a
  // key that its file name does not show, so the metadata of each library is read.
  for (const QString& folder : folders) {
    const QDir dir(folder);
    for (const QString& file : dir.entryList({QStringLiteral("*.so")}, QDir::Files)) {
      QPluginLoader plugin(dir.filePath(file));
      const QJsonArray keys = plugin.metaData().value(QStringLiteral("MetaData")).toObject().value(
          QStringLiteral("Keys")).toArray();
      for (const auto& key : keys)
        if (key.toString().compare(wanted, Qt::CaseInsensitive) == 0) return true;
    }
  }
  return false;
}

bool unixSocketAccepts(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for the closing NUL in sun_path. The structure was zeroed above, so
  // the bytes after the copied path already supply it.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Connecting, rather than looking for the file, tells a live server from a socket file left
  // behind by one that has ended.
  const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return accepted;
}

}  // namespace

std::vector<std::string> qtPlatformCandidates() {
  std::string list = environment("QT_QPA_PLATFORM");
  if (list.empty()) {
    // As Qt chooses: its default, unless the session says Wayland (but not
    // on GNOME, where Qt stays with X11).
    list = "xcb";
    // Both variables are joined and lowered, so "ubuntu:GNOME" in either one is enough to keep
    // xcb.
    std::string desktops = environment("XDG_CURRENT_DESKTOP") + environment("XDG_SESSION_DESKTOP");
    for (char& c : desktops) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (environment("XDG_SESSION_TYPE") == "wayland" && desktops.find("gnome") == std::string::npos)
      list = "wayland";
  }
  std::vector<std::string> names;
  size_t start = 0;
  // "wayland;xcb:opt" gives "wayland" and "xcb". The <= lets a list ending in ';' run one more
  // round with start equal to the size; substr accepts that, and the empty entry is dropped.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(start, end - start);
    entry = entry.substr(0, entry.find(':'));  // options follow the name
    if (!entry.empty()) names.push_back(entry);
    start = end + 1;
  }
  return names;
}

bool waylandDisplayReachable() {
  const std::string socketFd = environment("WAYLAND_SOCKET");
  // A set WAYLAND_SOCKET decides alone, with no fallback to WAYLAND_DISPLAY. It holds the number
  // of an inherited descriptor, so the check is only that the whole text is a number that fits an
  // int and that the descriptor is open; "7x" is refused.
  if (!socketFd.empty()) {
    char* end = nullptr;
    const long fd = std::strtol(socketFd.c_str(), &end, 10);
    return end && *end == '\0' && fd >= 0 && fd <= 0x7fffffff &&
           fcntl(static_cast<int>(fd), F_GETFD) != -1;
  }
  std::string name = environment("WAYLAND_DISPLAY");
  if (name.empty()) name = "wayland-0";
  if (name[0] == '/') return unixSocketAccepts(name);
  const std::string runtimeDir = environment("XDG_RUNTIME_DIR");
  if (runtimeDir.empty()) return false;
  return unixSocketAccepts(runtimeDir + "/" + name);
}

namespace {

// The number of a display on this machine (":0", ":1.0", "unix:2"), or -1
// for a display elsewhere or a name that is not one.
int localDisplayNumber(const std::string& display) {
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return -1;
  const std::string host = display.substr(0, colon);
  if (!host.empty() && host != "unix") return -1;
  const std::string rest = display.substr(colon + 1);
  size_t digits = 0;
  while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
  if (digits == 0 || digits > 6 || (digits < rest.size() && rest[digits] != '.')) return -1;
  return std::atoi(rest.substr(0, digits).c_str());
}

// Whether a server listens on the abstract socket an X server of this
// machine opens beside its file socket.
bool abstractSocketAccepts(const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.empty() || name.size() + 1 >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
  close(fd);
  return accepted;
}

// Through the library Qt's own X11 platform uses: a whole connection, for a
// display that is not a socket of this machine.
bool x11ConnectionOpens() {
  void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!xcb) return true;  // no way to ask; let Qt try
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  auto connectTo = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
  auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
  bool reachable = true;
  if (connectTo && hasError && disconnect) {
    void* connection = connectTo(nullptr, nullptr);
    reachable = connection && hasError(connection) == 0;
    if (connection) disconnect(connection);
  }
  dlclose(xcb);
  return reachable;
}

}  // namespace

// A display of this machine is asked only whether its server listens, as Qt
// will connect to it a moment later: a whole X connection costs a start-up a
// hundredth of its time. (A server that listens but refuses the program is
// told by the run-time when Qt cannot connect.)
bool x11DisplayReachable() {
  const std::string display = environment("DISPLAY");
  if (display.empty()) return false;
  const int number = localDisplayNumber(display);
  if (number < 0) return x11ConnectionOpens();
  const std::string socketName = "/tmp/.X11-unix/X" + std::to_string(number);
  return abstractSocketAccepts(socketName) || unixSocketAccepts(socketName);
}

bool displayAvailable(std::string* reason) {
  const std::vector<std::string> candidates = qtPlatformCandidates();
  std::string missing;
  for (const std::string& name : candidates) {
    if (!platformPluginInstalled(name)) {
      // Collects only names without a plugin. A candidate whose plugin exists but whose server
      // does not answer is left out, so the message does not blame the installation for it.
      missing += (missing.empty() ? "" : ", ") + name;
      continue;
    }
    if (name == "xcb") {
      if (x11DisplayReachable()) return true;
    } else if (isWaylandPlatform(name)) {
      if (waylandDisplayReachable()) return true;
    } else {
      return true;  // draws without a display server
    }
  }
  if (reason) {
    *reason = "no display to show the panels on (set DISPLAY or run under xvfb-run)";
    if (!missing.empty()) *reason += "; no Qt platform plugin named " + missing;
  }
  return false;
}

}  // namespace orvexui
