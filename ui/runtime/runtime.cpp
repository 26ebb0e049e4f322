#include "ui/runtime/runtime.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QSpinBox>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "ui/runtime/decimal_entry.h"
#include "ui/platform/display_probe.h"
#include "ui/platform/platform_start_guard.h"
#include "ui/platform/window_icon.h"
#include "ui/runtime/panel_loader.h"

namespace orvexui {
namespace {

Runtime* gRuntime = nullptr;
int gTerminationSignal = 0;

// Qt ends the process with exit() when its X connection breaks; a run that
// is still up (the run-time not closed) then gets its forced close.
void closeWhenExitingDuringTheRun() {
  if (Runtime* rt = Runtime::instance()) rt->forceClose(0, true);
}

// The operator's mouse presses (delivered before the control acts on them)
// and the list's Enter key.
class ControlInputFilter : public QObject {
 public:
  ControlInputFilter(QObject* owner, int handle, int controlId, QWidget* controlWidget,
                     QWidget* window)
      : QObject(owner), handle_(handle), id_(controlId), control_(controlWidget), window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    Runtime* rt = Runtime::instance();
    if (!rt || !control_ || !control_->isEnabled()) return false;
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      QPoint at = mouse->globalPosition().toPoint();
      if (window_) at = window_->mapFromGlobal(at);
      // The control sees the press only after the callback has returned. A
      // callback that answers non-zero swallows the click: neither the press
      // nor its release reaches the control, so it does none of its work.
      if (rt->sendControlEvent(handle_, id_, EVENT_LEFT_CLICK, at.y(), at.x()) != 0) {
        swallowing_ = true;
        return true;
      }
    } else if (swallowing_ && (event->type() == QEvent::MouseButtonRelease ||
                               event->type() == QEvent::MouseButtonDblClick)) {
      if (event->type() == QEvent::MouseButtonRelease) swallowing_ = false;
      return true;
    } else if (event->type() == QEvent::KeyPress && watched == control_ &&
               qobject_cast<QListWidget*>(control_.data())) {
      int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter)
        rt->sendControlEvent(handle_, id_, EVENT_COMMIT, 0, 0);
    }
    return false;
  }

 private:
  int handle_;
  int id_;
  QPointer<QWidget> control_;
  QPointer<QWidget> window_;
  bool swallowing_ = false;  // a swallowed press waits for its release
};

// The window's close button asks the panel callback; the window stays.
class PanelCloseFilter : public QObject {
 public:
  PanelCloseFilter(QObject* owner, int handle) : QObject(owner), handle_(handle) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Close) return false;
    event->ignore();
    if (Runtime* rt = Runtime::instance()) rt->sendPanelClose(handle_);
    return true;
  }

 private:
  int handle_;
};

}  // namespace

int terminationSignal() {
  return gTerminationSignal;
}

void reportError(const std::string& message) {
  std::fprintf(stderr, "orvexui: %s\n", message.c_str());
  std::fflush(stderr);
}

Runtime* Runtime::instance() {
  return gRuntime;
}

int Runtime::start(char** argv) {
  if (gRuntime) return 1;
  std::string noDisplay;
  if (!displayAvailable(&noDisplay)) {
    reportError(noDisplay);
    return 0;
  }
  // A display server (or a help reader, or whatever reads the program's
  // output) that closes its end makes a write fail, which is reported where
  // it is made; it must not end the program in silence by SIGPIPE, as it did
  // when a server let the program connect and closed the connection at once.
  signal(SIGPIPE, SIG_IGN);
  auto* rt = new Runtime;
  rt->programName_ = (argv && argv[0]) ? argv[0] : "orvex";
  rt->argv_[0] = rt->programName_.data();
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    rt->app_ = existing;
  } else if (QCoreApplication::instance()) {
    reportError("another, non-graphical Qt application is running");
    delete rt;
    return 0;
  } else {
    const PlatformStartGuard guard;
    rt->app_ = new QApplication(rt->argc_, rt->argv_);
    rt->ownsApp_ = true;
  }
  rt->app_->setQuitOnLastWindowClosed(false);
  QGuiApplication::setDesktopFileName(QStringLiteral("orvex"));
  orvexui::setProgramWindowIconAfterFirstPaint();
  gTerminationSignal = 0;
  rt->termination_ =
      std::make_unique<TerminationWatcher>([rt](int signal) { rt->forceClose(signal, false); });
  // From here on: a signal is acted on in whatever event loop runs first,
  // a start-up pop-up's included.
  rt->termination_->listen(true);
  gRuntime = rt;
  return 1;
}

void Runtime::shutdown() {
  delete gRuntime;
  gRuntime = nullptr;
}

Runtime::~Runtime() {
  termination_.reset();
  // Children before parents; Qt deletes child windows with their parents.
  while (!panels_.empty()) discardPanel(panels_.rbegin()->first);
  delete htmlViewer.data();
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (ownsApp_) delete app_;
}

Panel* Runtime::panel(int handle) {
  if (handle == lastHandle_ && lastPanel_) return lastPanel_;
  auto it = panels_.find(handle);
  if (it == panels_.end()) return nullptr;
  lastHandle_ = handle;
  lastPanel_ = it->second.get();
  return lastPanel_;
}

PanelControl* Runtime::control(int handle, int controlId, int* status) {
  Panel* p = panel(handle);
  if (!p) {
    *status = UIE_BAD_PANEL;
    return nullptr;
  }
  PanelControl* c = nullptr;
  if (!p->controlsById.empty()) {
    if (controlId >= 0 && static_cast<size_t>(controlId) < p->controlsById.size())
      c = p->controlsById[static_cast<size_t>(controlId)];
  } else if (auto it = p->controls.find(controlId); it != p->controls.end()) {
    c = &it->second;
  }
  if (c == nullptr || !c->widget) {
    *status = UIE_BAD_CONTROL;
    return nullptr;
  }
  *status = UIE_NO_ERROR;
  return c;
}

int Runtime::addPanel(std::unique_ptr<Panel> p) {
  const int handle = nextHandle_++;
  p->handle = handle;
  if (!p->menuItems.empty()) p->menuBarHandle = nextMenuBar_++;
  Panel& ref = *p;
  // Controls are all there once a panel is added; ids of a form are small.
  constexpr int kLargestIndexedId = 4096;
  if (!ref.controls.empty() && ref.controls.begin()->first >= 0 &&
      ref.controls.rbegin()->first <= kLargestIndexedId) {
    ref.controlsById.assign(static_cast<size_t>(ref.controls.rbegin()->first) + 1, nullptr);
    for (auto& [id, control] : ref.controls) ref.controlsById[static_cast<size_t>(id)] = &control;
  }
  panels_.emplace(handle, std::move(p));
  wirePanel(ref);
  return handle;
}

void Runtime::wirePanel(Panel& p) {
  const int handle = p.handle;
  p.window->installEventFilter(new PanelCloseFilter(p.window, handle));
  for (auto& [id, control] : p.controls) wireControl(p, control);
  for (auto& timer : p.timers) {
    PanelTimer* t = timer.get();
    QObject::connect(t->timer, &QTimer::timeout, t->timer,
                     [this, handle, t] { sendTimerTick(handle, t); });
    t->timer->start();
  }
  for (const PanelMenuItem& item : p.menuItems) {
    PanelMenuItem copy = item;
    QObject::connect(item.action, &QAction::triggered, item.action,
                     [this, handle, copy] { sendMenuItem(handle, copy); });
  }
}

void Runtime::wireControl(Panel& p, PanelControl& c) {
  QWidget* w = c.widget;
  const int handle = p.handle;
  const int id = c.id;
  auto commit = [this, handle, id] { sendControlEvent(handle, id, EVENT_COMMIT, 0, 0); };
  auto* filter = new ControlInputFilter(w, handle, id, w, p.window);
  w->installEventFilter(filter);
  for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(filter);

  // Only the operator's actions reach these signals: programmatic writes
  // block the widget's signals.
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    QObject::connect(button, &QAbstractButton::clicked, w, commit);
  } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(w)) {
    // Either separator whatever the locale; refusals on the field.
    prepareDecimalEntry(dspin, c.type == ValueType::Float);
    dspin->setKeyboardTracking(false);  // a value counts once it is committed
    QObject::connect(dspin, &QDoubleSpinBox::valueChanged, w, commit);
  } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
    spin->setKeyboardTracking(false);
    QObject::connect(spin, &QSpinBox::valueChanged, w, commit);
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    QObject::connect(combo, &QComboBox::activated, w, commit);
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    QObject::connect(edit, &QLineEdit::returnPressed, w, commit);
  } else if (auto* list = qobject_cast<QListWidget*>(w)) {
    QObject::connect(list, &QListWidget::itemClicked, w, commit);
  }
}

int Runtime::discardPanel(int handle) {
  auto it = panels_.find(handle);
  if (it == panels_.end()) return UIE_BAD_PANEL;
  std::vector<int> children;
  for (const auto& [h, p] : panels_)
    if (p->parentHandle == handle) children.push_back(h);
  for (int child : children) discardPanel(child);
  it = panels_.find(handle);
  std::unique_ptr<Panel> p = std::move(it->second);
  panels_.erase(it);
  if (lastPanel_ == p.get()) lastPanel_ = nullptr;
  if (p->window) {
    for (auto& timer : p->timers) timer->timer->stop();
    p->window->hide();
    // Later: the panel may be discarded from inside one of its own events.
    p->window->deleteLater();
  }
  return UIE_NO_ERROR;
}

int Runtime::sendControlEvent(int handle, int controlId, int event, int data1, int data2) {
  Panel* p = panel(handle);
  if (!p) return 0;
  auto it = p->controls.find(controlId);
  if (it == p->controls.end() || !it->second.callback) return 0;
  return it->second.callback(handle, controlId, event, nullptr, data1, data2);
}

void Runtime::sendPanelClose(int handle) {
  Panel* p = panel(handle);
  if (!p) return;
  if (p->callback) {
    p->callback(handle, EVENT_CLOSE, nullptr, 0, 0);
  } else if (p->window) {
    p->window->hide();  // a panel without a panel callback just goes away, values kept
  }
}

void Runtime::sendTimerTick(int handle, PanelTimer* timer) {
  // A tick whose previous callback still waits (in a pop-up, say) is dropped,
  // so pop-ups of a failing timer cannot pile up.
  if (timer->running || !timer->callback) return;
  timer->running = true;
  timer->callback(handle, timer->controlId, EVENT_TIMER_TICK, nullptr, 0, 0);
  // The callback may have discarded the panel, and the timer with it.
  if (Panel* p = panel(handle)) {
    for (auto& owned : p->timers)
      if (owned.get() == timer) timer->running = false;
  }
}

void Runtime::sendMenuItem(int handle, const PanelMenuItem& item) {
  Panel* p = panel(handle);
  if (!p || !item.callback) return;
  item.callback(p->menuBarHandle, item.itemId, nullptr, handle);
}

void Runtime::watchExit() {
  static bool watched = false;
  if (watched) return;
  // Registered once the first panel is shown, after discovery has started
  // the VISA library, so it runs before that library's own clean-up at exit.
  watched = true;
  std::atexit(closeWhenExitingDuringTheRun);
}

int Runtime::run() {
  watchExit();
  if (terminating_) return 0;
  QEventLoop loop;
  QEventLoop* outer = loop_;
  loop_ = &loop;
  termination_->listen(true);
  int code = loop.exec();
  loop_ = outer;
  if (!loop_) termination_->listen(false);
  return code;
}

void Runtime::forceClose(int signal, bool exiting) {
  if (terminating_) return;
  if (exiting && !forcedClose_) return;  // nothing of the application's to close
  terminating_ = true;
  gTerminationSignal = signal;
  if (signal != 0)
    reportError(std::string("signal ") + std::to_string(signal) + ": closing");
  else
    reportError("the program is ending during its run (the display lost?): closing");
  if (forcedClose_) forcedClose_();
  quit(0);
  if (exiting) return;
  // Pop-ups open now end, so their nested loops return.
  while (QWidget* modal = QApplication::activeModalWidget()) {
    modal->close();
    if (QApplication::activeModalWidget() == modal) break;
  }
  while (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    if (QApplication::activePopupWidget() == popup) break;
  }
}

int Runtime::quit(int code) {
  if (loop_) loop_->exit(code);
  return UIE_NO_ERROR;
}

int Runtime::setCursor(int style) {
  Qt::CursorShape shape;
  switch (style) {
    case CURSOR_NORMAL:
      while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
      cursorStyle_ = CURSOR_NORMAL;
      return UIE_NO_ERROR;
    case CURSOR_HELP:
      shape = Qt::WhatsThisCursor;
      break;
    case CURSOR_WAIT:
      shape = Qt::WaitCursor;
      break;
    default:
      return UIE_BAD_VALUE;
  }
  if (QApplication::overrideCursor())
    QApplication::changeOverrideCursor(QCursor(shape));
  else
    QApplication::setOverrideCursor(QCursor(shape));
  cursorStyle_ = style;
  return UIE_NO_ERROR;
}

QWidget* Runtime::dialogParent() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (const auto& [h, p] : panels_)
    if (p->window && p->window->isVisible()) return p->window;
  return nullptr;
}

}  // namespace orvexui
