/*
 * Draws through an SVG writer in a library loaded at run time, so a missing library fails the
 * drawing with a reason, not the program's start. The first drawToSvg call makes svgLibrary load
 * it and look up the entry point; later calls reuse that result, success or failure.
 */
#include "ui/platform/svg_drawing.h"

#include <dlfcn.h>

#include <QByteArray>
#include <QPainter>
#include <string>

#include "ui/platform/data_file_path.h"
#include "ui/platform/svg_entry_points.h"

namespace orvexui {

namespace {

// Either write is set or problem says why it is not.
struct SvgLibrary {
  OrvexSvgWrite write = nullptr;
  QString problem;
};

// The library among the program's private parts; looked for once.
const SvgLibrary& svgLibrary() {
  static const SvgLibrary library = [] {
    SvgLibrary l;
    const std::string path = privatePartPath("liborvex-svg.so");
    if (path.empty()) {
      l.problem = QStringLiteral("не найден путь программы");
      return l;
    }
    // The handle is never closed on success, since write must stay valid until the process ends.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      // The loader's text names the file and what is wrong with it.
      l.problem = QStringLiteral("библиотека рисунков SVG не загружается: %1")
                      .arg(why ? QString::fromLocal8Bit(why) : QString::fromStdString(path));
      return l;
    }
    l.write = reinterpret_cast<OrvexSvgWrite>(dlsym(handle, "orvex_svg_write"));
    if (l.write == nullptr)
      l.problem = QStringLiteral("%1 не та библиотека").arg(QString::fromStdString(path));
    return l;
  }();
  return library;
}

}  // namespace

bool drawToSvg(const QSize& size, const QString& title, const std::function<void(QPainter&)>& paint,
               QByteArray* bytes, QString* error) {
  const SvgLibrary& l = svgLibrary();
  if (l.write == nullptr) {
    if (error) *error = l.problem;
    return false;
  }
  // Captures nothing, so it converts to a plain function pointer; the std::function arrives
  // through context.
  const auto call = [](QPainter* painter, void* context) {
    (*static_cast<const std::function<void(QPainter&)>*>(context))(*painter);
  };
  // const_cast only fits paint to an untyped pointer; call casts it back to const before use.
  if (l.write(&size, &title, call, const_cast<std::function<void(QPainter&)>*>(&paint), bytes))
    return true;
  if (error) *error = QStringLiteral("рисунок SVG не составлен");
  return false;
}

}  // namespace orvexui
