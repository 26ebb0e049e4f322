// orvex-chm-reader FILE: reads a CHM manual for the viewer, in a process of
// its own with a memory and a CPU-time limit, so that a damaged file that
// defeats the CHM library takes down only this process. It talks over its
// standard input and output, a socket the viewer made (chm_reader_protocol.h).
#include <sys/resource.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <string>

#include "ui/help/chm_library_file.h"
#include "ui/help/chm_reader_protocol.h"

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEX_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORVEX_UNDER_ASAN 1
#endif

void limitResources() {
#ifndef ORVEX_UNDER_ASAN  // the sanitizer's shadow memory needs far more address space
  const rlimit memory{512ul * 1024 * 1024, 512ul * 1024 * 1024};
  setrlimit(RLIMIT_AS, &memory);
#endif
  const rlimit cpu{20, 20};
  setrlimit(RLIMIT_CPU, &cpu);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
}

}  // namespace

int main(int argc, char** argv) {
  limitResources();
  constexpr int in = 0;
  constexpr int out = 1;
  if (argc != 2) {
    orvexui::sendChmMessage(out, 'E', "usage: orvex-chm-reader FILE");
    return 2;
  }
  orvexui::ChmLibraryFile file;
  std::string problem;
  if (!file.open(QString::fromLocal8Bit(argv[1]), &problem)) {
    orvexui::sendChmMessage(out, 'E', problem);
    return 1;
  }
  const QByteArray topic = file.defaultTopic().toUtf8();
  if (!orvexui::sendChmMessage(out, 'R', std::string_view(topic.constData(), topic.size())))
    return 1;
  QByteArray list = file.paths().join(QLatin1Char('\n')).toUtf8();
  if (static_cast<std::size_t>(list.size()) > orvexui::kMaxChmListLength) list.clear();
  if (!orvexui::sendChmMessage(out, 'P', std::string_view(list.constData(), list.size())))
    return 1;
  char tag = 0;
  std::string request;
  while (orvexui::receiveChmMessage(in, &tag, &request, -1, 4096)) {
    if (tag != 'G') return 1;
    QByteArray data;
    const bool found = file.read(QString::fromUtf8(request.data(), static_cast<qsizetype>(request.size())), data);
    const bool sent = found ? orvexui::sendChmMessage(out, 'D', std::string_view(data.constData(), data.size()))
                            : orvexui::sendChmMessage(out, 'N', {});
    if (!sent) return 1;
  }
  return 0;
}
