// Where the program's data files ("orvex.uir", "ORVEX.hlp", "ORVEX.chm") are
// found: a bare name is looked up beside the executable, then in the installed
// data folder, never in the working directory.
#ifndef ORVEX_UI_DATA_FILE_PATH_H
#define ORVEX_UI_DATA_FILE_PATH_H

#include <string>

namespace orvexui {

// The path to open for `name`: an absolute name as it is; otherwise the first
// existing candidate, or the one beside the executable when none exists (so
// that error messages name a sensible place).
std::string resolveDataFile(const std::string& name);

// The folder that holds the running executable.
std::string executableDirectory();

}  // namespace orvexui

#endif
