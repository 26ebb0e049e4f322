// The machine's side of the VISA choice: the loader's search, the folders
// vendors install into, the configuration files' places and the build tree.
#include "visa/visa_search.h"

#include "visa/system_visa_places.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace orvexvisa {

namespace fs = std::filesystem;

namespace {

// Exported by the simulated VXI system only; no vendor VISA has it.
constexpr const char* kSimulatorMarker = "visasim_reset_system";

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

// Loads `path` for a moment: "" when it loads and is no simulator, else why not.
std::string refusalOf(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return path + " does not load (" + (why != nullptr ? why : "unknown reason") + ")";
  }
  const bool simulator = dlsym(handle, kSimulatorMarker) != nullptr;
  dlclose(handle);
  return simulator ? path + " is the simulator" : std::string();
}

}  // namespace

SystemVisaSearch standardSystemVisaSearch() {
  SystemVisaSearch search;
  search.names.assign(std::begin(kSystemVisaNames), std::end(kSystemVisaNames));
  search.folders.assign(std::begin(kSystemVisaFolders), std::end(kSystemVisaFolders));
  search.onLoaderPath = findOnLoaderPath;
  return search;
}

std::string findOnLoaderPath(const std::string& name) {
  void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) return std::string();
  std::string path;
  struct link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
    path = map->l_name;
  dlclose(handle);
  return path;
}

bool isSimulatorLibrary(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) return false;
  const bool simulator = dlsym(handle, kSimulatorMarker) != nullptr;
  dlclose(handle);
  return simulator;
}

std::string findSystemVisa(const SystemVisaSearch& search, std::string* whyNot) {
  std::vector<std::string> skipped;
  if (search.onLoaderPath) {
    for (const std::string& name : search.names) {
      const std::string path = search.onLoaderPath(name);
      if (path.empty()) continue;
      const std::string refusal = refusalOf(path);
      if (refusal.empty()) return path;
      skipped.push_back(refusal);
    }
  }
  for (const std::string& folder : search.folders) {
    for (const std::string& name : search.names) {
      const fs::path candidate = fs::path(folder) / name;
      std::error_code ec;
      if (!fs::is_regular_file(candidate, ec)) continue;
      const std::string refusal = refusalOf(candidate.string());
      if (refusal.empty()) return candidate.string();
      skipped.push_back(refusal);
    }
  }
  if (whyNot != nullptr) {
    *whyNot = "looked for " + joined(search.names) + " through the loader's search path and in " +
              joined(search.folders);
    if (!skipped.empty()) *whyNot += "; " + joined(skipped);
  }
  return std::string();
}

std::vector<std::string> configurationFiles(const std::string& systemConfigFolder) {
  std::vector<std::string> files;
  // A relative XDG_CONFIG_HOME is to be ignored, as an unset one.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (xdg != nullptr && xdg[0] == '/')
    files.push_back((fs::path(xdg) / "orvex" / "orvex.conf").string());
  else if (home != nullptr && home[0] == '/')
    files.push_back((fs::path(home) / ".config" / "orvex" / "orvex.conf").string());
  files.push_back((fs::path(systemConfigFolder) / "orvex" / "orvex.conf").string());
  return files;
}

bool runsFromBuildTree() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return false;
  return fs::exists(exe.parent_path().parent_path() / "CMakeCache.txt", ec);
}

}  // namespace orvexvisa
