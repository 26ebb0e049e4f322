// The parts of the VISA choice that read the machine, each given as a value so
// that the choice can be made, and checked, against scratch folders.
#ifndef ORVEX_VISA_SEARCH_H
#define ORVEX_VISA_SEARCH_H

#include <functional>
#include <string>
#include <vector>

#include "visa/visa_choice.h"

namespace orvexvisa {

// Where a vendor's VISA library is looked for: each name through the dynamic
// loader's own search path first, then each name in each folder.
struct SystemVisaSearch {
  std::vector<std::string> names;
  std::vector<std::string> folders;
  // The full path under which the loader finds `name`, or "" when it does not.
  std::function<std::string(const std::string& name)> onLoaderPath;
};

// The names and folders of system_visa_places.h, with the loader's own lookup.
SystemVisaSearch standardSystemVisaSearch();

// The loader's own lookup of a bare library name.
std::string findOnLoaderPath(const std::string& name);

// The first library of the search that loads and is not the simulated VXI
// system, or "" with *whyNot saying what was looked for.
std::string findSystemVisa(const SystemVisaSearch& search, std::string* whyNot);

// True when the library at `path` is the simulated VXI system (it exports the
// simulator's control functions).
bool isSimulatorLibrary(const std::string& path);

// Everything the choice reads.
struct VisaChoiceInputs {
  const char* optionValue = nullptr;       // after --visa=, or nullptr
  const char* environmentValue = nullptr;  // ORVEX_VISA_LIBRARY, or nullptr
  std::vector<std::string> configFiles;    // the user's first, then the system's
  std::string simulator;                   // the simulator that goes with the program
  bool installed = false;                  // the program runs from an installed tree
  SystemVisaSearch search;
};

bool chooseVisaLibraryFrom(const VisaChoiceInputs& inputs, VisaChoice* choice, std::string* error);

// The configuration files in the order they are read: $XDG_CONFIG_HOME (or
// ~/.config) /orvex/orvex.conf, then <systemConfigFolder>/orvex/orvex.conf.
std::vector<std::string> configurationFiles(const std::string& systemConfigFolder);

// Whether the running executable sits in a build tree (its folder's parent
// holds CMakeCache.txt) rather than in an installed tree.
bool runsFromBuildTree();

}  // namespace orvexvisa

#endif
