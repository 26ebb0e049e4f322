// Loading a panel file made of arbitrary bytes: each of the three resource
// IDs the program loads is asked for. Any outcome but a crash, a hang or a
// leak is fine; a refusal says why, and a panel that does load is a whole one.
#include <unistd.h>

#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_scratch_file.h"
#include "ui/runtime/panel_loader.h"

namespace {
std::string resourcePath;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new QApplication(*argc, *argv);
  (void)app;
  resourcePath = fuzzScratchFile("orvex.uir");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(resourcePath.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  for (int id = 1; id <= 3; id++) {
    int status = 0;
    std::string error;
    auto panel = orvexui::loadPanelFromResource(resourcePath, id, nullptr, status, error);
    if (panel) {
      if (status != 0 || !panel->window) std::abort();
      delete panel->window.data();
    } else if (status >= 0 || error.empty() || error.find('\n') != std::string::npos) {
      std::abort();  // a refusal always says why, in one line
    }
  }
  std::remove(resourcePath.c_str());
  return 0;
}
