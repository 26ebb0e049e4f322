/*
 * Finds a data file by trying fixed folders in order, starting from the running executable's own
 * location, which Linux exposes as the link /proc/self/exe.
 */
#include "ui/data_file_path.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace orvexui {

std::string executableDirectory() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::string();
  return exe.parent_path().string();
}

std::string resolveDataFile(const std::string& name) {
  // An empty name joined to a folder would give the folder itself, so it goes back unchanged.
  if (name.empty()) return name;
  std::filesystem::path path(name);
  if (path.is_absolute()) return name;
  std::filesystem::path besideExecutable = std::filesystem::path(executableDirectory()) / path;
  std::filesystem::path installed = std::filesystem::path(ORVEX_INSTALL_DATADIR) / path;
  std::error_code ec;
  // The error_code overload reports a missing or unreadable candidate as false instead of
  // throwing.
  if (std::filesystem::is_regular_file(besideExecutable, ec)) return besideExecutable.string();
  if (std::filesystem::is_regular_file(installed, ec)) return installed.string();
  return besideExecutable.string();
}

}  // namespace orvexui
