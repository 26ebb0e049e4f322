// The manual viewer's CHM path: the structure checks, in this process, then
// what passes them opened and read by the manual's reader process exactly as
// the viewer does (its default topic and pages). A crash or a hang of the CHM
// library stays in the reader; here it must only make the document damaged.
#include <stdlib.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "ui/help/chm_document.h"
#include "ui/help/chm_structure.h"

namespace {

std::string& scratchDir() {
  static std::string dir;
  return dir;
}

void removeScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratchDir(), ignored);
}

// One private folder for the run, removed at exit.
std::string scratchFile() {
  if (scratchDir().empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvex-chm-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) abort();
    scratchDir() = pattern;
    std::atexit(removeScratch);
  }
  return scratchDir() + "/input.chm";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string problem;
  if (!orvexui::checkChmStructure(bytes, &problem)) {
    if (problem.empty()) abort();  // every refusal names its reason
    return 0;
  }
  const std::string path = scratchFile();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  orvexui::ChmDocument document(FUZZ_CHM_READER, 3000);
  if (document.open(QString::fromStdString(path))) {
    QByteArray page;
    for (const QString& name : {document.defaultTopic(), QStringLiteral("/#SYSTEM"),
                                QStringLiteral("/index.html"), QStringLiteral("/page2.html")})
      if (!name.isEmpty() && !document.read(name, page) && document.damaged()) break;
  }
  if (document.damaged() && document.problem().empty()) abort();
  return 0;
}
