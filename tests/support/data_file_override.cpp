/*
 * Supplies the folder list for data-file names: a list set by a test wins, even an empty one, and
 * otherwise the list is worked out from the executable's directory on each call.
 */
#include "tests/support/data_file_override.h"

#include <optional>

#include "ui/platform/data_file_path.h"

namespace {

std::optional<std::vector<std::string>>& overridden() {
  static std::optional<std::vector<std::string>> folders;
  return folders;
}

}  // namespace

namespace testsupport {

void overrideDataFileFolders(const std::vector<std::string>& folders) {
  overridden() = folders;
}

void restoreDataFileFolders() {
  overridden().reset();
}

}  // namespace testsupport

namespace orvexui {

std::vector<std::string> dataFileFolders() {
  if (overridden()) return *overridden();
  return dataFileFoldersOf(executableDirectory());
}

}  // namespace orvexui
