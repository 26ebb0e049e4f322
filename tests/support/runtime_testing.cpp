/*
 * Lets a test act on the user interface from within the same process: widgets are looked up by
 * panel and control number through the Runtime singleton and get their mouse and key events
 * through QApplication. Actions report a UIE_ status, while the readers fall back to an empty
 * text, false or the normal cursor when there is no runtime. The pop-up responder and the start
 * hook live in static objects, so one left set carries over into the next test. Events sent
 * directly are handled before the call returns; posted ones need settle() or runUntil().
 */
#include "tests/support/runtime_testing.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <vector>

#include "ui/help/chm_viewer.h"
#include "ui/runtime/modal_presenter.h"
#include "ui/runtime/runtime.h"

namespace uitest {
namespace {

using orvexui::Runtime;

// Without a runtime the status is set here; otherwise it comes from the control lookup. Callers
// that need a certain widget class use it to tell a failed lookup from a control of another type.
QWidget* findWidget(int panel, int control, int& status) {
  Runtime* rt = Runtime::instance();
  if (!rt) {
    status = UIE_NOT_INITIALIZED;
    return nullptr;
  }
  orvexui::PanelControl* c = rt->control(panel, control, &status);
  return c ? c->widget.data() : nullptr;
}

// A press and a release through QApplication, so event filters, the widget's
// own handling and its signals run as for a real mouse.
void mouseClickAt(QWidget* target, QPoint local) {
  const QPointF pos(local);
  const QPointF global(target->mapToGlobal(local));
  QMouseEvent press(QEvent::MouseButtonPress, pos, pos, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  // The last button argument is the state after the event, so the press carries the left button
  // and the release carries none.
  QMouseEvent release(QEvent::MouseButtonRelease, pos, pos, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// The deepest widget under a point of `w`, as the window system would pick it.
QWidget* targetAt(QWidget* w, QPoint local, QPoint& targetLocal) {
  // childAt gives null where no child covers the point, and `w` takes the event itself. Otherwise
  // the point is moved into the child's coordinates: (60, 15) in `w` becomes (50, 10) in a child
  // placed at (10, 5).
  QWidget* child = w->childAt(local);
  QWidget* target = child ? child : w;
  targetLocal = target->mapFrom(w, local);
  return target;
}

void pressKey(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

orvexui::ChmBrowser* viewerBrowser() {
  Runtime* rt = Runtime::instance();
  if (!rt || !rt->htmlViewer) return nullptr;
  // The cast is unchecked, so htmlViewer must hold a ChmViewer whenever it is set.
  return static_cast<orvexui::ChmViewer*>(rt->htmlViewer.data())->browser();
}

// Hands each pop-up to the test's responder instead of a window.
class ResponderPresenter : public orvexui::ModalPresenter {
 public:
  PopupResponder responder;
  int present(const orvexui::ModalRequest& request) override {
    PopupKind kind = PopupKind::Message;
    switch (request.kind) {
      case orvexui::ModalKind::Message:
        kind = PopupKind::Message;
        break;
      case orvexui::ModalKind::Confirm:
        kind = PopupKind::Confirm;
        break;
      case orvexui::ModalKind::HelpTopic:
        kind = PopupKind::HelpTopic;
        break;
      case orvexui::ModalKind::HtmlHelp:
        kind = PopupKind::HtmlHelp;
        break;
    }
    // The responder's return value is handed back as the answer to the pop-up. It has to be
    // callable here, which is why setPopupResponder installs this presenter only together with a
    // non-empty one.
    return responder({kind, request.title.toStdString(), request.text.toStdString()});
  }
};

ResponderPresenter& responderPresenter() {
  static ResponderPresenter presenter;
  return presenter;
}

std::function<void()>& pendingStartHook() {
  static std::function<void()> hook;
  return hook;
}

// RunUserInterface's loop is the first event loop that runs with no modal
// window open; until then the hook waits and looks again.
void runStartHookOnceLoopRuns() {
  if (!pendingStartHook()) return;
  // Loop level 0 means that events are being processed by a bare processEvents() call with no
  // event loop running. The check is repeated every 5 ms until both conditions allow the hook.
  if (QThread::currentThread()->loopLevel() == 0 || QApplication::activeModalWidget()) {
    QTimer::singleShot(5, &runStartHookOnceLoopRuns);
    return;
  }
  // Taken out and cleared before the call, so the hook runs once and may itself set a new one
  // without losing it.
  std::function<void()> hook = std::move(pendingStartHook());
  pendingStartHook() = nullptr;
  hook();
}

// Called as each QApplication is made (and at once when one exists).
void armStartHook() {
  if (pendingStartHook()) QTimer::singleShot(0, &runStartHookOnceLoopRuns);
}

// Swallows the timer events of panel timers while they are held. A panel's
// timers are the QTimers its window owns directly.
class TimerHold : public QObject {
 public:
  // Installed on the application, so it sees the events of other objects too. Only a QTimer whose
  // direct parent is a window is held back; timers inside child widgets keep running.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Timer) return false;
    auto* timer = qobject_cast<QTimer*>(watched);
    auto* owner = timer ? qobject_cast<QWidget*>(timer->parent()) : nullptr;
    return owner != nullptr && owner->isWindow();
  }
};

TimerHold& timerHold() {
  static TimerHold hold;
  return hold;
}

}  // namespace

void holdTimers(bool hold) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  // Removing a filter that is not installed does nothing, so holding or releasing twice in a row
  // does no harm.
  app->removeEventFilter(&timerHold());
  if (hold) app->installEventFilter(&timerHold());
}

// Calls sendTimerTick once for each timer the panel has at the start, without waiting for the
// intervals. The result is that starting count, even when the loop ends early because a callback
// discarded the panel.
int tickTimers(int panel) {
  Runtime* rt = Runtime::instance();
  if (!rt) return UIE_NOT_INITIALIZED;
  orvexui::Panel* p = rt->panel(panel);
  if (!p) return UIE_BAD_PANEL;
  std::vector<orvexui::PanelTimer*> timers;
  // The loop walks a copy of the list, since a callback that adds a timer would otherwise upset
  // the iteration.
  for (auto& timer : p->timers) timers.push_back(timer.get());
  for (orvexui::PanelTimer* timer : timers) {
    // A callback may discard the panel, and its timers with it.
    if (rt->panel(panel) != p) break;
    rt->sendTimerTick(panel, timer);
  }
  QCoreApplication::processEvents();
  return static_cast<int>(timers.size());
}

QWidget* controlWidget(int panel, int control) {
  int status = UIE_NO_ERROR;
  return findWidget(panel, control, status);
}

void setPopupResponder(PopupResponder responder) {
  // Read before the move, after which the argument no longer tells whether a responder was given.
  // An empty one passes nullptr instead of the test's presenter.
  const bool replace = static_cast<bool>(responder);
  responderPresenter().responder = std::move(responder);
  orvexui::setModalPresenter(replace ? &responderPresenter() : nullptr);
}

// The start routine is registered once per process and then looks at whichever hook is pending, so
// later calls only swap the hook and arm it if an application exists. An empty hook cancels one
// that has not run yet.
void setStartHook(std::function<void()> hook) {
  static bool registered = false;
  pendingStartHook() = std::move(hook);
  if (!registered) {
    registered = true;
    qAddPreRoutine(&armStartHook);  // also runs it now when an application exists
  } else if (QCoreApplication::instance()) {
    armStartHook();
  }
}

int click(int panel, int control) {
  int status = UIE_NO_ERROR;
  QWidget* w = findWidget(panel, control, status);
  if (!w) return status;
  if (!w->isEnabled()) return UIE_BAD_VALUE;
  QPoint local;
  // The event goes to the widget at the centre, which for a compound control may be a child of
  // `w`.
  QWidget* target = targetAt(w, w->rect().center(), local);
  mouseClickAt(target, local);
  return UIE_NO_ERROR;
}

int clickWithAPause(int panel, int control) {
  int status = UIE_NO_ERROR;
  QWidget* w = findWidget(panel, control, status);
  if (!w) return status;
  if (!w->isEnabled()) return UIE_BAD_VALUE;
  QPoint local;
  QWidget* target = targetAt(w, w->rect().center(), local);
  const QPointF pos(local);
  const QPointF global(target->mapToGlobal(local));
  QMouseEvent press(QEvent::MouseButtonPress, pos, pos, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  // Lets timers and posted events run while the button is still down, which click() gives no
  // chance to happen.
  QCoreApplication::processEvents();
  QMouseEvent release(QEvent::MouseButtonRelease, pos, pos, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(target, &release);
  return UIE_NO_ERROR;
}

int typeValue(int panel, int control, const std::string& text) {
  int status = UIE_NO_ERROR;
  QWidget* w = findWidget(panel, control, status);
  if (!w) return status;
  if (!w->isEnabled()) return UIE_BAD_VALUE;
  QLineEdit* edit = nullptr;
  // A spin box is not a line edit but holds one as a child, so the text goes there while Enter
  // goes to the spin box.
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
    edit = spin->findChild<QLineEdit*>();
  else
    edit = qobject_cast<QLineEdit*>(w);
  if (!edit) return UIE_BAD_TYPE;
  edit->selectAll();
  // insert() replaces the selection, so the new text takes the place of the whole old one.
  edit->insert(QString::fromStdString(text));
  pressKey(w, Qt::Key_Return);  // the spin box commits on Enter
  return UIE_NO_ERROR;
}

int chooseListItem(int panel, int control, int index) {
  int status = UIE_NO_ERROR;
  auto* list = qobject_cast<QListWidget*>(findWidget(panel, control, status));
  // A null list with no error status means that the control was found but is not a list.
  if (!list) return status != UIE_NO_ERROR ? status : UIE_BAD_TYPE;
  if (index < 0 || index >= list->count()) return UIE_BAD_VALUE;
  QListWidgetItem* item = list->item(index);
  // Scrolled into view first, because the row's rectangle is relative to the viewport and would
  // lie outside it for a hidden row. The viewport is also the widget that receives a list's mouse
  // events.
  list->scrollToItem(item);
  const QRect row = list->visualItemRect(item);
  mouseClickAt(list->viewport(), row.center());
  return UIE_NO_ERROR;
}

int chooseSwitchPosition(int panel, int control, int index) {
  int status = UIE_NO_ERROR;
  auto* combo = qobject_cast<QComboBox*>(findWidget(panel, control, status));
  if (!combo) return status != UIE_NO_ERROR ? status : UIE_BAD_TYPE;
  if (index < 0 || index >= combo->count()) return UIE_BAD_VALUE;
  // Keyboard selection on a focused combo box emits activated() as a pick would.
  const int steps = index - combo->currentIndex();
  for (int i = 0; i < std::abs(steps); ++i) pressKey(combo, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
  return UIE_NO_ERROR;
}

int triggerMenuItem(int panel, const std::string& callbackName) {
  Runtime* rt = Runtime::instance();
  if (!rt) return UIE_NOT_INITIALIZED;
  orvexui::Panel* p = rt->panel(panel);
  if (!p) return UIE_BAD_PANEL;
  for (const auto& item : p->menuItems) {
    // The first item with this callback name and a live action is triggered; further items sharing
    // the name are not reached.
    if (item.callbackName.toStdString() == callbackName && item.action) {
      item.action->trigger();
      return UIE_NO_ERROR;
    }
  }
  return UIE_BAD_CONTROL;
}

int closeWindow(int panel) {
  Runtime* rt = Runtime::instance();
  if (!rt) return UIE_NOT_INITIALIZED;
  orvexui::Panel* p = rt->panel(panel);
  if (!p || !p->window) return UIE_BAD_PANEL;
  p->window->close();  // the same close request the title bar's button sends
  // Tells that the request was sent, not that the window closed, since a close event can be
  // refused.
  return UIE_NO_ERROR;
}

void settle() {
  if (!Runtime::instance()) return;
  // Handling one event may post another, hence several rounds; the fixed number keeps a repeating
  // timer from holding the test here forever. Deferred deletions are sent by name because
  // processEvents() does not carry them out when no event loop is running.
  for (int round = 0; round < 8; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

bool runUntil(const std::function<bool()>& done, int boundMs) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the clock, so one that already holds succeeds even with a bound
  // of 0.
  while (!done()) {
    if (clock.elapsed() > boundMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

std::string displayedText(int panel, int control) {
  int status = UIE_NO_ERROR;
  QWidget* w = findWidget(panel, control, status);
  if (!w) return std::string();
  QString text;
  if (auto* label = qobject_cast<QLabel*>(w))
    text = label->text();
  else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
    text = spin->text();
  else if (auto* combo = qobject_cast<QComboBox*>(w))
    text = combo->currentText();
  else if (auto* edit = qobject_cast<QLineEdit*>(w))
    text = edit->text();
  else if (auto* button = qobject_cast<QAbstractButton*>(w))
    text = button->text();
  else if (auto* list = qobject_cast<QListWidget*>(w))
    text = list->currentItem() ? list->currentItem()->text() : QString();
  return text.toStdString();
}

std::string displayedColour(int panel, int control) {
  int status = UIE_NO_ERROR;
  QWidget* w = findWidget(panel, control, status);
  if (!w) return std::string();
  // Applies the style before the picture is taken, also for a widget that has not been shown yet.
  w->ensurePolished();
  const QImage image = w->grab().toImage();
  if (image.width() < 8 || image.height() < 8) return std::string();
  // Inside the border, away from the centred value.
  const double ratio = image.devicePixelRatio();
  // The picture is measured in device pixels: at a ratio of 2 the column is 8, while height()
  // already counts device pixels and needs no scaling. The result has the form "#rrggbb".
  return image.pixelColor(static_cast<int>(4 * ratio), image.height() / 2).name().toStdString();
}

bool panelVisible(int panel) {
  Runtime* rt = Runtime::instance();
  orvexui::Panel* p = rt ? rt->panel(panel) : nullptr;
  return p && p->window && p->window->isVisible();
}

bool controlOperable(int panel, int control) {
  int status = UIE_NO_ERROR;
  QWidget* w = findWidget(panel, control, status);
  // Operable means enabled and reachable with the Tab key; a control that only takes focus by
  // mouse counts as not operable.
  return w && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

int cursorStyle() {
  Runtime* rt = Runtime::instance();
  return rt ? rt->cursorStyle() : CURSOR_NORMAL;
}

std::string htmlViewerText() {
  orvexui::ChmBrowser* browser = viewerBrowser();
  return browser ? browser->toPlainText().toStdString() : std::string();
}

bool htmlViewerVisible() {
  Runtime* rt = Runtime::instance();
  return rt && rt->htmlViewer && rt->htmlViewer->isVisible();
}

int htmlViewerFollowNextLink() {
  orvexui::ChmBrowser* browser = viewerBrowser();
  if (!browser) return UIE_BAD_PANEL;
  pressKey(browser, Qt::Key_Tab);  // moves the highlight to the next link
  // The browser selects the text of the link it highlights, so an empty selection after Tab means
  // that there is nothing for Return to follow.
  if (!browser->textCursor().hasSelection()) return UIE_BAD_VALUE;  // no link on the page
  pressKey(browser, Qt::Key_Return);
  return UIE_NO_ERROR;
}

}  // namespace uitest
