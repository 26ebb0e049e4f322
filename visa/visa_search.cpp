// The machine's side of the VISA choice: the loader's search, the folders
// vendors install into, the configuration files' places and the build tree.
#include "visa/visa_search.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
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

// A candidate's owners and modes are checked before it is loaded (loading
// runs its code), then what it is.
LoadedLibrary checkedAndLoaded(const std::string& path, const SystemVisaSearch& search,
                               std::vector<Skipped>* skipped) {
  std::string ru;
  if (const std::string why =
          search.untrustedBecause ? search.untrustedBecause(path, &ru) : std::string();
      !why.empty()) {
    skipped->push_back({path + " is refused: " + why, path + " отклонена: " + ru});
    return {};
  }
  std::string dlError;
  LoadedLibrary loaded = openLibrary(path, &dlError);
  if (!loaded) {
    skipped->push_back(
        {path + " does not load (" + dlError + ")", path + " не загружается (" + dlError + ")"});
    return {};
  }
  return candidate(loaded, skipped);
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
    bool cacheRead = false;
    std::string path =
        loaderPathOf(name, "/etc/ld.so.cache", std::getenv("LD_LIBRARY_PATH"), &cacheRead);
    if (path.empty() && !cacheRead) path = findOnLoaderPath(name).path;
    return path;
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

namespace {

// The loader's cache (glibc's "new" format): a header, then entries of
// flags, key offset, value offset, OS version and hardware capabilities,
// offsets counted from the file's start.
constexpr char kCacheMagic[] = "glibc-ld.so.cache1.1";
constexpr size_t kCacheHeader = 48;
constexpr size_t kCacheEntry = 24;
#if defined(__x86_64__)
constexpr int32_t kCacheFlagsOfThisSystem = 0x0303;  // ELF, libc6, x86-64
#else
constexpr int32_t kCacheFlagsOfThisSystem = -1;  // any: the load tells
#endif

template <typename T>
bool readAt(const std::string& bytes, size_t at, T* value) {
  if (at > bytes.size() || bytes.size() - at < sizeof(T)) return false;
  std::memcpy(value, bytes.data() + at, sizeof(T));
  return true;
}

std::string stringAt(const std::string& bytes, uint32_t at) {
  if (at >= bytes.size()) return std::string();
  const size_t end = bytes.find('\0', at);
  return end == std::string::npos ? std::string() : bytes.substr(at, end - at);
}

// The path the cache gives `name`; false when `bytes` is no cache of this form.
bool cachePathOf(const std::string& bytes, const std::string& name, std::string* path) {
  if (bytes.compare(0, sizeof kCacheMagic - 1, kCacheMagic) != 0) return false;
  uint32_t count = 0;
  if (!readAt(bytes, sizeof kCacheMagic - 1, &count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = kCacheHeader + static_cast<size_t>(i) * kCacheEntry;
    int32_t flags = 0;
    uint32_t key = 0, value = 0;
    if (!readAt(bytes, at, &flags) || !readAt(bytes, at + 4, &key) ||
        !readAt(bytes, at + 8, &value))
      return false;
    if (kCacheFlagsOfThisSystem != -1 && flags != kCacheFlagsOfThisSystem) continue;
    if (stringAt(bytes, key) != name) continue;
    *path = stringAt(bytes, value);
    return true;
  }
  return true;
}

}  // namespace

std::string loaderPathOf(const std::string& name, const std::string& cacheFile,
                         const char* libraryPath, bool* cacheRead) {
  *cacheRead = false;
  if (libraryPath != nullptr) {
    const std::string paths = libraryPath;
    std::string::size_type at = 0;
    while (at <= paths.size()) {
      std::string::size_type end = paths.find_first_of(":;", at);
      if (end == std::string::npos) end = paths.size();
      // An empty entry is the working directory to the loader.
      const std::string folder = end > at ? paths.substr(at, end - at) : ".";
      const fs::path candidate = fs::path(folder) / name;
      if (access(candidate.c_str(), F_OK) == 0) {
        std::error_code ec;
        const fs::path whole = fs::absolute(candidate, ec);
        return (ec ? candidate : whole).lexically_normal().string();
      }
      at = end + 1;
    }
  }
  // Read once for all the names of a search.
  static std::mutex lock;
  static std::string readFile, bytes;
  static bool readable = false;
  std::lock_guard<std::mutex> guard(lock);
  if (readFile != cacheFile) {
    std::ifstream cache(cacheFile, std::ios::binary);
    readable = static_cast<bool>(cache);
    bytes.assign(std::istreambuf_iterator<char>(cache), std::istreambuf_iterator<char>());
    readFile = cacheFile;
  }
  std::string path;
  *cacheRead = readable && cachePathOf(bytes, name, &path);
  return *cacheRead ? path : std::string();
}

LoadedLibrary findSystemVisa(const SystemVisaSearch& search, SearchReport* report) {
  std::vector<Skipped> skipped;
  if (search.onLoaderPath) {
    for (const std::string& name : search.names) {
      const std::string path = search.onLoaderPath(name);
      if (path.empty()) continue;
      if (LoadedLibrary library = checkedAndLoaded(path, search, &skipped)) return library;
    }
  }
  for (const std::string& folder : search.folders) {
    std::error_code missing;
    if (!fs::is_directory(folder, missing)) continue;
    for (const std::string& name : search.names) {
      const std::string path = (fs::path(folder) / name).string();
      std::error_code ec;
      if (!fs::is_regular_file(path, ec)) continue;
      if (LoadedLibrary library = checkedAndLoaded(path, search, &skipped)) return library;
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
