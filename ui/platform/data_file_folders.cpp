// The program's own data folders; alone in this file so that a test links its
// own dataFileFolders() in place of this one.
#include "ui/platform/data_file_path.h"

namespace orvexui {

std::vector<std::string> dataFileFolders() {
  return dataFileFoldersOf(executableDirectory());
}

}  // namespace orvexui
