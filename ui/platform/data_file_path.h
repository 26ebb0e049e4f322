// Where the program's data files ("orvex.uir", "ORVEX.hlp", "ORVEX.chm") are
// found: a bare name is looked up beside the executable, then in
// ../share/orvex relative to it (the installed tree), never in the working
// directory, so the tree can be moved and a file planted where the operator
// stands is never read.
#ifndef ORVEX_UI_DATA_FILE_PATH_H
#define ORVEX_UI_DATA_FILE_PATH_H

#include <string>
#include <vector>

namespace orvexui {

// The path to open for `name`: an absolute name as it is; otherwise the first
// existing candidate, or the one in the first folder when none exists (so
// that error messages name a sensible place); "" when there is no folder.
std::string resolveDataFile(const std::string& name);
std::string resolveDataFileIn(const std::string& name, const std::vector<std::string>& folders);

// The folders a bare name is looked up in for an executable in
// `executableFolder`; none when that folder is unknown ("").
std::vector<std::string> dataFileFoldersOf(const std::string& executableFolder);

// The folders for the running executable. Defined alone in its own file, so
// that tests can link a replacement (tests/support/data_file_override).
std::vector<std::string> dataFileFolders();

// The folder that holds the running executable; "" with one line on stderr
// (said once) when /proc/self/exe cannot be read.
std::string executableDirectory();

// One of the program's private parts (a helper, a library it loads), which
// live in lib/orvex/ beside bin/, in the build tree as once installed; ""
// when the executable's folder is unknown.
std::string privatePartPath(const std::string& name);

}  // namespace orvexui

#endif
