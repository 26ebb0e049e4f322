// While Qt starts its platform (the QApplication is made): should Qt give up,
// as it does when a display server listens but will not let the program in,
// it ends the process with a fatal message and an abort. Within the guard the
// program says instead, in one line, that it has no display. What Qt says on the way is
// held and passed on once the platform has started. (It ends at once, with
// status 1: the start cannot return from inside Qt.)
#ifndef ORVEX_UI_PLATFORM_PLATFORM_START_GUARD_H
#define ORVEX_UI_PLATFORM_PLATFORM_START_GUARD_H

#include <QtGlobal>

namespace orvexui {

class PlatformStartGuard {
 public:
  PlatformStartGuard();
  ~PlatformStartGuard();
  PlatformStartGuard(const PlatformStartGuard&) = delete;
  PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;

 private:
  QtMessageHandler previous_;
};

}  // namespace orvexui

#endif
