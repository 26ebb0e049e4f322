// Tests choose the folders bare data-file names resolve in, so that they read
// their own scratch files and never a copy of the program installed on the
// machine. Linking tests/support/data_file_override.cpp replaces the
// program's own dataFileFolders().
#ifndef ORVEX_TESTS_SUPPORT_DATA_FILE_OVERRIDE_H
#define ORVEX_TESTS_SUPPORT_DATA_FILE_OVERRIDE_H

#include <string>
#include <vector>

namespace testsupport {

// From now on bare names resolve in `folders` only.
void overrideDataFileFolders(const std::vector<std::string>& folders);

// Back to the program's own rule (beside the executable, then ../share/orvex).
void restoreDataFileFolders();

}  // namespace testsupport

#endif
