// The machine's side of the VISA choice: the loader's search, the folders
// vendors install into, the configuration files' places and the build tree.
#include "visa/visa_search.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "visa/library_trust.h"
#include "visa/system_visa_places.h"
#include "visa/visa.h"
#include "visa/visa_binding.h"

namespace orvexvisa {

namespace fs = std::filesystem;

namespace {

// Exported by the simulated VXI system only; no vendor VISA has it.
constexpr const char* kSimulatorMarker = "visasim_reset_system";
// Exported by the project's driver and by its binding.
constexpr const char* kDriverMarker = "tlorvex_init";
constexpr const char* kBindingMarker = "visaBindingAdopt";

template <typename List>
std::string joined(const List& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

struct Skipped {
  std::string en, ru;
};

// The library, loaded, when it serves as the system's VISA; else
// empty with the reason appended to `skipped`.
LoadedLibrary candidate(LoadedLibrary library, std::vector<Skipped>* skipped) {
  std::string ru;
  const std::string refusal = notAVisaLibrary(library.handle.get(), &ru);
  if (!refusal.empty()) {
    skipped->push_back({refusal, ru});
    return {};
  }
  if (isSimulatorLibrary(library.handle.get())) {
    skipped->push_back({library.path + " is the simulator", library.path + " — это имитатор"});
    return {};
  }
  return library;
}

}  // namespace

LoadedLibrary openLibrary(const std::string& path, std::string* why) {
  // RTLD_LOCAL keeps the library's symbols out of the global scope, so its
  // entry points never stand in for the binding's own.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    if (why != nullptr) {
      const char* text = dlerror();
      *why = text != nullptr ? text : "unknown reason";
    }
    return {};
  }
  return {path, std::shared_ptr<void>(handle, [](void* h) { dlclose(h); })};
}

std::string notAVisaLibrary(void* handle, std::string* whyRu) {
  Dl_info info{};
  std::string name = "the library";
  if (void* any = dlsym(handle, "viOpenDefaultRM"); any != nullptr && dladdr(any, &info) != 0 &&
                                                     info.dli_fname != nullptr)
    name = info.dli_fname;
  if (dlsym(handle, kDriverMarker) != nullptr) {
    *whyRu = "это драйвер ORVEX-2 (libtlorvex), а не библиотека VISA";
    return "it is the ORVEX-2 driver (libtlorvex), not a VISA library";
  }
  // The binding itself, or a copy of it: its calls would come back to it.
  if (dlsym(handle, kBindingMarker) != nullptr ||
      dlsym(handle, "viOpenDefaultRM") == reinterpret_cast<void*>(&viOpenDefaultRM)) {
    *whyRu = "это привязка VISA самой программы (" + name + "), а не библиотека VISA";
    return "it is the program's own VISA binding (" + name + "), not a VISA library";
  }
  return std::string();
}

bool isSimulatorLibrary(void* handle) {
  return handle != nullptr && dlsym(handle, kSimulatorMarker) != nullptr;
}

SystemVisaSearch standardSystemVisaSearch() {
  SystemVisaSearch search;
  search.names.assign(std::begin(kSystemVisaNames), std::end(kSystemVisaNames));
  search.folders.assign(std::begin(kSystemVisaFolders), std::end(kSystemVisaFolders));
  search.onLoaderPath = [](const std::string& name) {
    return loaderMayFind(name, "/etc/ld.so.cache", std::getenv("LD_LIBRARY_PATH"))
               ? findOnLoaderPath(name)
               : LoadedLibrary{};
  };
  search.untrustedBecause = [](const std::string& path, std::string* whyRu) {
    return untrustedBecause(path, geteuid(), whyRu);
  };
  return search;
}

LoadedLibrary findOnLoaderPath(const std::string& name) {
  LoadedLibrary library = openLibrary(name);
  if (!library) return {};
  struct link_map* map = nullptr;
  if (dlinfo(library.handle.get(), RTLD_DI_LINKMAP, &map) == 0 && map != nullptr &&
      map->l_name != nullptr && map->l_name[0] != '\0')
    library.path = map->l_name;
  return library;
}

bool loaderMayFind(const std::string& name, const std::string& cacheFile,
                   const char* libraryPath) {
  if (libraryPath != nullptr) {
    std::string paths = libraryPath;
    std::string::size_type at = 0;
    while (at <= paths.size()) {
      std::string::size_type end = paths.find_first_of(":;", at);
      if (end == std::string::npos) end = paths.size();
      // An empty entry is the working directory to the loader.
      const std::string folder = end > at ? paths.substr(at, end - at) : ".";
      if (access((folder + "/" + name).c_str(), F_OK) == 0) return true;
      at = end + 1;
    }
  }
  // The cache's string table holds each name it knows between NUL bytes; the
  // file paths in it hold a '/' before the name, so they never match.
  // Read once for all the names of a search.
  static std::mutex lock;
  static std::string readFile, table;
  static bool readable = false;
  std::lock_guard<std::mutex> guard(lock);
  if (readFile != cacheFile) {
    std::ifstream cache(cacheFile, std::ios::binary);
    readable = static_cast<bool>(cache);
    table.assign(std::istreambuf_iterator<char>(cache), std::istreambuf_iterator<char>());
    readFile = cacheFile;
  }
  if (!readable) return true;  // no cache to ask: the loader's own search decides
  const std::string key = std::string(1, '\0') + name + std::string(1, '\0');
  return table.find(key) != std::string::npos;
}

LoadedLibrary findSystemVisa(const SystemVisaSearch& search, SearchReport* report) {
  std::vector<Skipped> skipped;
  if (search.onLoaderPath) {
    for (const std::string& name : search.names) {
      LoadedLibrary found = search.onLoaderPath(name);
      if (!found) continue;
      std::string ru;
      // Found through the loader, it is loaded already: what its folders allow
      // still decides whether it is used.
      if (const std::string why = search.untrustedBecause ? search.untrustedBecause(found.path, &ru)
                                                          : std::string();
          !why.empty()) {
        skipped.push_back({found.path + " is refused: " + why, found.path + " отклонена: " + ru});
        continue;
      }
      if (LoadedLibrary library = candidate(found, &skipped)) return library;
    }
  }
  for (const std::string& folder : search.folders) {
    std::error_code missing;
    if (!fs::is_directory(folder, missing)) continue;
    for (const std::string& name : search.names) {
      const std::string path = (fs::path(folder) / name).string();
      std::error_code ec;
      if (!fs::is_regular_file(path, ec)) continue;
      std::string ru;
      // Checked before it is loaded: loading runs its code.
      if (const std::string why =
              search.untrustedBecause ? search.untrustedBecause(path, &ru) : std::string();
          !why.empty()) {
        skipped.push_back({path + " is refused: " + why, path + " отклонена: " + ru});
        continue;
      }
      std::string dlError;
      LoadedLibrary loaded = openLibrary(path, &dlError);
      if (!loaded) {
        skipped.push_back({path + " does not load (" + dlError + ")",
                           path + " не загружается (" + dlError + ")"});
        continue;
      }
      if (LoadedLibrary library = candidate(loaded, &skipped)) return library;
    }
  }
  if (report != nullptr) {
    report->en = "looked for " + joined(search.names) + " through the loader's search path and in " +
                 joined(search.folders);
    report->ru = "искали " + joined(search.names) + " в путях загрузчика и в " +
                 joined(search.folders);
    for (const Skipped& s : skipped) {
      report->en += "; " + s.en;
      report->ru += "; " + s.ru;
    }
  }
  return {};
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
  const fs::path simulator = visaBindingDefaultLibrary();  // beside the binding, resolved
  return fs::exists(simulator.parent_path().parent_path().parent_path() / "CMakeCache.txt", ec);
}

}  // namespace orvexvisa
