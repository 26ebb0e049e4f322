// The parts of the VISA choice that read the machine, each given as a value so
// that the choice can be made, and checked, against scratch folders.
#ifndef ORVEX_VISA_SEARCH_H
#define ORVEX_VISA_SEARCH_H

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvexvisa {

// A library loaded once for the choice and then handed to the binding, so
// that its constructors run once. The last copy to go unloads it.
struct LoadedLibrary {
  std::string path;
  std::shared_ptr<void> handle;
  explicit operator bool() const { return handle != nullptr; }
};

// dlopen of `path`; on failure an empty LoadedLibrary and *why the loader's reason.
LoadedLibrary openLibrary(const std::string& path, std::string* why = nullptr);

// Why a loaded library cannot serve as the VISA library: it is the project's
// own driver or binding (the binding would forward every call to itself);
// "" when it is none of these. *whyRu is the same in Russian.
std::string notAVisaLibrary(void* handle, std::string* whyRu);

// True when the loaded library is the simulated VXI system (it exports the
// simulator's control functions).
bool isSimulatorLibrary(void* handle);

// Where a vendor's VISA library is looked for: each name through the dynamic
// loader's own search path first, then each name in each folder.
struct SystemVisaSearch {
  std::vector<std::string> names;
  std::vector<std::string> folders;
  // The file the loader would load for `name`, found without loading it (so
  // that it can be checked first); "" when the loader finds none.
  std::function<std::string(const std::string& name)> onLoaderPath;
  // "" when a library file may be loaded on a configuration file's word or as
  // the system's VISA, else why not (library_trust.h), with *whyRu.
  std::function<std::string(const std::string& path, std::string* whyRu)> untrustedBecause;
};

// The names and folders of system_visa_places.h, the loader's own lookup and
// the check of owners and modes up to the root folder for the running user.
SystemVisaSearch standardSystemVisaSearch();

// The loader's own lookup of a bare library name, loaded.
LoadedLibrary findOnLoaderPath(const std::string& name);

// The file the loader takes for `name`: the first folder of `libraryPath`
// (LD_LIBRARY_PATH's form) that holds it, else the entry of the loader's
// cache file. Read, not asked of the loader: that would load the library
// before it could be checked, and a name it cannot find costs it some thirty
// probes of its folders. *cacheRead is false when the cache file could not be
// read as one (the loader's own lookup is then the only way to know).
std::string loaderPathOf(const std::string& name, const std::string& cacheFile,
                         const char* libraryPath, bool* cacheRead);

// What the search looked at when it found nothing, one line each language.
struct SearchReport {
  std::string en, ru;
};

// The first library of the search that loads, may be trusted and is a VISA
// library other than the simulator; else an empty one and *report saying what
// was looked for and what was passed over.
LoadedLibrary findSystemVisa(const SystemVisaSearch& search, SearchReport* report);

// The configuration files in the order they are read: $XDG_CONFIG_HOME (or
// ~/.config) /orvex/orvex.conf, then <systemConfigFolder>/orvex/orvex.conf.
std::vector<std::string> configurationFiles(const std::string& systemConfigFolder);

// Whether the VISA binding in use sits in a build tree (two folders up from
// it lies CMakeCache.txt) rather than in an installed tree. The programs and
// every other client of the driver share the binding, so they agree.
bool runsFromBuildTree();

}  // namespace orvexvisa

#endif
