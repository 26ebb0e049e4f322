// The run-time's state: the Qt application, the loaded panels by handle, the
// event loop, the cursor, and the delivery of events to bound callbacks.
#ifndef ORVEX_UI_RUNTIME_H
#define ORVEX_UI_RUNTIME_H

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/runtime/panel_control.h"
#include "ui/runtime/panel_runtime.h"
#include "ui/platform/termination.h"

class QApplication;
class QAction;

namespace orvexui {

struct PanelTimer {
  int controlId = 0;
  CtrlCallbackPtr callback = nullptr;
  QTimer* timer = nullptr;  // owned by the panel window
  bool running = false;     // a tick's callback has not returned yet
};

struct PanelMenuItem {
  int itemId = 0;
  QString callbackName;
  MenuCallbackPtr callback = nullptr;
  QPointer<QAction> action;
};

struct Panel {
  int handle = 0;
  int resourceId = 0;
  int parentHandle = 0;
  int menuBarHandle = 0;
  QPointer<QWidget> window;
  PanelCallbackPtr callback = nullptr;
  std::map<int, PanelControl> controls;
  // Each control by its id, made once the panel is complete: the module sets
  // its 24 state cells ten times a second, and a walk down the map on every
  // one costs more than the rest of the tick's panel work.
  std::vector<PanelControl*> controlsById;
  std::vector<std::unique_ptr<PanelTimer>> timers;
  std::vector<PanelMenuItem> menuItems;
};

class Runtime {
 public:
  static Runtime* instance();  // null until InitCVIRTEEx succeeds
  static int start(char** argv);
  static void shutdown();

  int addPanel(std::unique_ptr<Panel> panel);
  Panel* panel(int handle);
  int discardPanel(int handle);
  PanelControl* control(int handle, int controlId, int* status);

  // Event delivery to the bound callbacks; never called for programmatic
  // changes. Gives the callback's result.
  int sendControlEvent(int handle, int controlId, int event, int data1, int data2);
  void sendPanelClose(int handle);
  void sendTimerTick(int handle, PanelTimer* timer);
  void sendMenuItem(int handle, const PanelMenuItem& item);

  int run();
  int quit(int code);
  int setCursor(int style);
  int cursorStyle() const { return cursorStyle_; }

  QWidget* dialogParent();  // the active panel window, for placing pop-ups

  // The forced end of the run: a signal, or the display gone (signal 0).
  // The application's forced close runs once; pop-ups then return at once
  // and the event loop ends.
  void setForcedClose(void (*callback)(void)) { forcedClose_ = callback; }
  void forceClose(int signal, bool exiting);
  bool terminating() const { return terminating_; }
  // From here on an exit() during the run gets the forced close.
  void watchExit();

  // The HTML help viewer window, kept for the run.
  QPointer<QWidget> htmlViewer;

 private:
  Runtime() = default;
  ~Runtime();
  void wireControl(Panel& panel, PanelControl& control);
  void wirePanel(Panel& panel);

  QApplication* app_ = nullptr;
  bool ownsApp_ = false;
  std::map<int, std::unique_ptr<Panel>> panels_;
  // The panel looked up last: polling writes 24 cells of one panel a tick.
  int lastHandle_ = 0;
  Panel* lastPanel_ = nullptr;
  int nextHandle_ = 1;
  int nextMenuBar_ = 1;
  QEventLoop* loop_ = nullptr;
  int cursorStyle_ = CURSOR_NORMAL;
  std::unique_ptr<TerminationWatcher> termination_;
  void (*forcedClose_)(void) = nullptr;
  bool terminating_ = false;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::string programName_;
};

// The signal that ended the last run, 0 when none did; kept after shutdown.
int terminationSignal();

// Logs one line on stderr, prefixed with the run-time's name.
void reportError(const std::string& message);

}  // namespace orvexui

#endif
