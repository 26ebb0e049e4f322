// A scratch folder (scratch_dir.h) that a test cannot do without: when it
// cannot be made, the test fails at once instead of writing elsewhere.
#ifndef ORVEX_TESTS_SUPPORT_SCRATCH_FOLDER_H
#define ORVEX_TESTS_SUPPORT_SCRATCH_FOLDER_H

#include <stdexcept>
#include <string>

#include "tests/support/scratch_dir.h"

class ScratchFolder : public testsupport::ScratchDir {
 public:
  explicit ScratchFolder(const std::string& prefix) : ScratchDir(prefix) {
    if (!made()) throw std::runtime_error("cannot make a scratch folder for " + prefix);
  }
};

#endif
