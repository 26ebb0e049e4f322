/*
 * Swaps Qt's message handler for holdOrEnd while a PlatformStartGuard lives. Ordinary messages
 * collect in one process-wide list, which the destructor replays through the former handler. A
 * fatal one ends the process, and what was held is lost.
 */
#include "ui/platform/platform_start_guard.h"

#include <unistd.h>

#include <QList>
#include <QString>
#include <cstdio>
#include <string>

namespace orvexui {

namespace {

struct Held {
  QtMsgType type;
  QString category;
  QString text;
};

QList<Held>& held() {
  static QList<Held> messages;
  return messages;
}

void holdOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    held().append({type, QString::fromLatin1(context.category ? context.category : ""), text});
    return;
  }
  std::fprintf(stderr,
               "orvexui: no display to show the panels on (the display server did not let the "
               "program connect; set DISPLAY or run under xvfb-run)\n");
  std::fflush(stderr);
  // Returning would let Qt abort; _exit also skips static destructors and exit handlers.
  _exit(1);
}

}  // namespace

PlatformStartGuard::PlatformStartGuard() : previous_(qInstallMessageHandler(holdOrEnd)) {}

PlatformStartGuard::~PlatformStartGuard() {
  // Put back first, so a message raised during the replay does not land in held() again.
  qInstallMessageHandler(previous_);
  const QList<Held> messages = std::move(held());
  held().clear();
  for (const Held& m : messages) {
    const std::string category = m.category.toStdString();
    // The context keeps a bare pointer into category, which must outlive the call below.
    const QMessageLogContext context(nullptr, 0, nullptr, category.empty() ? nullptr : category.c_str());
    if (previous_)
      previous_(m.type, context, m.text);
    else
      std::fprintf(stderr, "%s\n", m.text.toLocal8Bit().constData());
  }
}

}  // namespace orvexui
