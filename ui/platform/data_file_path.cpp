/*
 * Turns a data file's name into a path anchored at the running executable's folder. An empty or
 * absolute name passes through; for others resolveDataFileIn probes the folders that
 * dataFileFoldersOf derives from that folder, in order. An unknown executable folder travels as an
 * empty string, then an empty list, and ends as an empty path.
 */
#include "ui/platform/data_file_path.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace orvexui {

namespace fs = std::filesystem;

std::string executableDirectory() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute()) {
    // exchange lets a single caller see false, so the line is printed once even when threads race
    // here.
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
      std::fprintf(stderr,
                   "orvex: /proc/self/exe cannot be read (%s), so the data files beside the "
                   "program are not found\n",
                   ec ? ec.message().c_str() : "not an absolute path");
    return std::string();
  }
  return exe.parent_path().string();
}

std::string privatePartPath(const std::string& name) {
  const std::string folder = executableDirectory();
  return folder.empty() ? std::string() : folder + "/../lib/orvex/" + name;
}

std::vector<std::string> dataFileFoldersOf(const std::string& executableFolder) {
  if (executableFolder.empty()) return {};
  const fs::path folder(executableFolder);
  // Works on the text alone: /opt/orvex/bin gives /opt/orvex/share/orvex, whether or not that
  // folder exists.
  return {folder.string(), (folder / ".." / "share" / "orvex").lexically_normal().string()};
}

std::string resolveDataFileIn(const std::string& name, const std::vector<std::string>& folders) {
  if (name.empty()) return name;
  const fs::path path(name);
  if (path.is_absolute()) return name;
  if (folders.empty()) return std::string();
  std::error_code ec;
  for (const std::string& folder : folders) {
    const fs::path candidate = fs::path(folder) / path;
    // With ec, a folder that cannot be examined counts as a miss instead of throwing.
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  return (fs::path(folders.front()) / path).string();
}

std::string resolveDataFile(const std::string& name) {
  if (name.empty() || fs::path(name).is_absolute()) return name;
  return resolveDataFileIn(name, dataFileFolders());
}

}  // namespace orvexui
