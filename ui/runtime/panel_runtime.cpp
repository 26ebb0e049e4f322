// The run-time's operations as the application calls them.
#include "ui/runtime/panel_runtime.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QSignalBlocker>
#include <QWidget>
#include <cstring>

#include "ui/platform/cp1251_text.h"
#include "ui/runtime/decimal_entry.h"
#include "ui/runtime/panel_loaded_hook.h"
#include "ui/runtime/panel_loader.h"
#include "ui/aids/panel_notes.h"
#include "ui/runtime/runtime.h"

using orvexui::PanelControl;
using orvexui::Runtime;
using orvexui::ValueType;

namespace {

// Looks up a control; sets `status` to the reason when there is none.
PanelControl* findControl(int panel, int control, int& status) {
  Runtime* rt = Runtime::instance();
  if (!rt) {
    status = UIE_NOT_INITIALIZED;
    return nullptr;
  }
  return rt->control(panel, control, &status);
}

// Looks up a loaded panel that has its window; sets `status` to the reason
// when there is none.
orvexui::Panel* findPanel(int panel, int& status) {
  Runtime* rt = Runtime::instance();
  orvexui::Panel* p = rt ? rt->panel(panel) : nullptr;
  // Tested in order: no run-time, then no such panel or no window, then success. The pointer is
  // returned only for the last.
  status = !rt ? UIE_NOT_INITIALIZED : !p || !p->window ? UIE_BAD_PANEL : UIE_NO_ERROR;
  return status == UIE_NO_ERROR ? p : nullptr;
}

bool isReal(ValueType type) {
  return type == ValueType::Float || type == ValueType::Double;
}
bool isInteger(ValueType type) {
  // A list counts as an integer control because its value is the int stored with the selected
  // item.
  return type == ValueType::Int || type == ValueType::List;
}
bool isText(ValueType type) {
  return type == ValueType::Text;
}

// The control behind a handle and an ID whose value type `fits` the caller's
// value; otherwise null with the status (no such control, or the wrong type).
PanelControl* typedControl(int panel, int control, bool (*fits)(ValueType), int& status) {
  // The type is tested only after the control is found, so a lookup failure keeps its own status.
  PanelControl* c = findControl(panel, control, status);
  if (c && !fits(c->type)) {
    status = UIE_BAD_TYPE;
    return nullptr;
  }
  return c;
}

}  // namespace

int InitCVIRTEEx(void*, char** argv, void*) {
  return Runtime::start(argv);
}

void CloseCVIRTE(void) {
  Runtime::shutdown();
}

// The one int result carries either the new panel's handle or a UIE_* status. Failures beyond an
// uninitialised run-time are also passed to reportError.
int LoadPanel(int parentPanel, const char* fileName, int resourceId) {
  Runtime* rt = Runtime::instance();
  if (!rt) return UIE_NOT_INITIALIZED;
  QWidget* parentWindow = nullptr;
  // Parent handle 0 means a panel without a parent.
  if (parentPanel != 0) {
    orvexui::Panel* parent = rt->panel(parentPanel);
    if (!parent) {
      orvexui::reportError("LoadPanel: no parent panel " + std::to_string(parentPanel));
      return UIE_BAD_PANEL;
    }
    parentWindow = parent->window;
  }
  if (!fileName || !*fileName) {
    orvexui::reportError("LoadPanel: no file name");
    return UIE_FILE_NOT_FOUND;
  }
  int status = UIE_NO_ERROR;
  std::string error;
  auto panel = orvexui::loadPanelFromResource(fileName, resourceId, parentWindow, status, error);
  if (!panel) {
    orvexui::reportError(error);
    return status;
  }
  panel->parentHandle = parentPanel;
  orvexui::applyPanelNotes(resourceId, panel->window);
  const int handle = rt->addPanel(std::move(panel));
  // The panel was moved into the run-time above, so the local pointer is empty and the panel is
  // fetched again by its handle. The hook comes last so that it sees a registered panel with its
  // notes applied.
  orvexui::notifyPanelLoaded(*rt->panel(handle));
  return handle;
}

int DisplayPanel(int panel) {
  int status = UIE_NO_ERROR;
  orvexui::Panel* p = findPanel(panel, status);
  if (!p) return status;
  orvexui::Runtime::instance()->watchExit();
  // Showing has no effect on a window that is already visible, so it is also raised and activated
  // to bring it to the front.
  p->window->show();
  p->window->raise();
  p->window->activateWindow();
  return UIE_NO_ERROR;
}

int HidePanel(int panel) {
  int status = UIE_NO_ERROR;
  orvexui::Panel* p = findPanel(panel, status);
  if (!p) return status;
  p->window->hide();  // the widgets, and so the values, stay
  return UIE_NO_ERROR;
}

int DiscardPanel(int panel) {
  Runtime* rt = Runtime::instance();
  if (!rt) return UIE_NOT_INITIALIZED;
  return rt->discardPanel(panel);
}

// Works from the stored controls without requiring a window. One failure does not stop the rest:
// the remaining controls are still restored, and the last failing status is returned.
int DefaultPanel(int panel) {
  Runtime* rt = Runtime::instance();
  if (!rt) return UIE_NOT_INITIALIZED;
  orvexui::Panel* p = rt->panel(panel);
  if (!p) return UIE_BAD_PANEL;
  int result = UIE_NO_ERROR;
  for (auto& [id, control] : p->controls) {
    int rc = orvexui::restoreValue(control, control.defaultValue);
    if (rc != UIE_NO_ERROR) result = rc;
  }
  return result;
}

int SetCtrlVal(int panel, int control, int value) {
  int status = UIE_NO_ERROR;
  PanelControl* c = typedControl(panel, control, isInteger, status);
  return c ? orvexui::setIntValue(*c, value) : status;
}

// Serves both Float and Double controls. The argument's type picks the overload, so passing the
// literal 5 for a real control calls the int version and returns UIE_BAD_TYPE; 5.0 is needed.
int SetCtrlVal(int panel, int control, double value) {
  int status = UIE_NO_ERROR;
  PanelControl* c = typedControl(panel, control, isReal, status);
  return c ? orvexui::setRealValue(*c, value) : status;
}

int SetCtrlVal(int panel, int control, const char* value) {
  int status = UIE_NO_ERROR;
  PanelControl* c = typedControl(panel, control, isText, status);
  if (!c) return status;
  // Checked after the control, so a wrong ID or type is reported ahead of a null text.
  if (!value) return UIE_BAD_VALUE;
  return orvexui::setTextValue(*c, orvexui::fromCp1251(value));
}

int GetCtrlVal(int panel, int control, int* value) {
  int status = UIE_NO_ERROR;
  PanelControl* c = typedControl(panel, control, isInteger, status);
  if (!c) return status;
  if (!value) return UIE_BAD_VALUE;
  int v = 0;
  int rc = orvexui::getIntValue(*c, v);
  // The caller's variable is written only on success, here and in the real-valued version.
  if (rc == UIE_NO_ERROR) *value = v;
  return rc;
}

// A floating field's value into the caller's float or double, which must be
// the field's own width: a narrower one would lose digits, a wider one write
// past the caller's variable.
template <typename Real>
static int getRealInto(int panel, int control, ValueType width, Real* value) {
  int status = UIE_NO_ERROR;
  PanelControl* c = findControl(panel, control, status);
  if (!c) return status;
  // Stricter than SetCtrlVal, which accepts either real type: a Float control read through a
  // double pointer is refused.
  if (c->type != width) return UIE_BAD_TYPE;
  if (!value) return UIE_BAD_VALUE;
  // The commit comes before the read, so the value returned is the one the field holds after it.
  if (auto* field = qobject_cast<QDoubleSpinBox*>(c->widget.data())) orvexui::commitTypedEntry(field);
  double v = 0;
  int rc = orvexui::getRealValue(*c, v);
  if (rc == UIE_NO_ERROR) *value = static_cast<Real>(v);
  return rc;
}

int GetCtrlVal(int panel, int control, float* value) {
  return getRealInto(panel, control, ValueType::Float, value);
}

int GetCtrlVal(int panel, int control, double* value) {
  return getRealInto(panel, control, ValueType::Double, value);
}

// The size counts bytes and includes the terminating zero. With a buffer of 5, "ABCD" fits and
// returns UIE_NO_ERROR, while "ABCDE" is stored as "ABCD" and returns UIE_BAD_VALUE. Windows-1251
// uses one byte per character, so a cut never splits one.
int GetCtrlVal(int panel, int control, char* buffer, size_t bufferSize) {
  int status = UIE_NO_ERROR;
  PanelControl* c = typedControl(panel, control, isText, status);
  if (!c) return status;
  if (!buffer || bufferSize == 0) return UIE_BAD_VALUE;
  QString text;
  int rc = orvexui::getTextValue(*c, text);
  if (rc != UIE_NO_ERROR) return rc;
  std::string encoded = orvexui::toCp1251(text);
  // Never more than the buffer holds; a text that does not fit is cut and
  // reported, not passed off as complete.
  size_t n = encoded.size() < bufferSize ? encoded.size() : bufferSize - 1;
  std::memcpy(buffer, encoded.data(), n);
  buffer[n] = '\0';
  return n == encoded.size() ? UIE_NO_ERROR : UIE_BAD_VALUE;
}

// Copies `text` into the caller's buffer, cut to fit.
static void copyCp1251(const QString& text, char* buffer, size_t size) {
  const std::string encoded = orvexui::toCp1251(text);
  // The size must be at least 1, since 0 would make size - 1 wrap to a huge count. GetRefusedEntry
  // checks this before calling.
  const size_t n = encoded.size() < size ? encoded.size() : size - 1;
  std::memcpy(buffer, encoded.data(), n);
  buffer[n] = '\0';
}

// Returns 1 with the refused text in the buffer when the field has a refusal, and 0 with an empty
// string when it has none. Other results are lookup or argument errors.
int GetRefusedEntry(int panel, int control, char* typed, size_t typedSize) {
  int status = UIE_NO_ERROR;
  PanelControl* c = typedControl(panel, control, isReal, status);
  if (!c) return status;
  if (!typed || typedSize == 0) return UIE_BAD_VALUE;
  auto* field = qobject_cast<QDoubleSpinBox*>(c->widget.data());
  // Committed first, so the refusal queried below reflects the entry as it stands now.
  if (field) orvexui::commitTypedEntry(field);
  const QString refused = orvexui::decimalEntryRefusal(field).isEmpty()
                              ? QString()
                              : orvexui::decimalEntryRefusedText(field);
  copyCp1251(refused, typed, typedSize);
  return orvexui::decimalEntryRefusal(field).isEmpty() ? 0 : 1;
}

int SetActiveCtrl(int panel, int control) {
  int status = UIE_NO_ERROR;
  PanelControl* c = findControl(panel, control, status);
  if (!c) return status;
  QWidget* window = c->widget->window();
  // Keyboard focus takes effect only in the active window, so the window is activated along with
  // the focus request.
  window->activateWindow();
  c->widget->setFocus(Qt::OtherFocusReason);
  return UIE_NO_ERROR;
}

int SetCtrlAttribute(int panel, int control, int attribute, int value) {
  int status = UIE_NO_ERROR;
  PanelControl* c = findControl(panel, control, status);
  if (!c) return status;
  // Tested before the attribute, so a value of 2 gives UIE_BAD_VALUE even with an unknown
  // attribute.
  if (value != 0 && value != 1) return UIE_BAD_VALUE;
  if (attribute == ATTR_NOT_CURRENT) {
    orvexui::showNotCurrent(*c, value == 1);
    return UIE_NO_ERROR;
  }
  if (attribute != ATTR_CTRL_OPERABLE) return UIE_BAD_ATTRIBUTE;
  // Remembered in the record because showNotCurrent consults it when a widget becomes current
  // again.
  c->operable = value == 1;
  c->widget->setEnabled(c->operable);
  c->widget->setFocusPolicy(c->operable ? c->focusPolicy : Qt::NoFocus);
  return UIE_NO_ERROR;
}

// Answers from the record's flags, not from the widget: a widget may also be disabled because its
// value is not current or because its parent is disabled.
int GetCtrlAttribute(int panel, int control, int attribute, int* value) {
  int status = UIE_NO_ERROR;
  PanelControl* c = findControl(panel, control, status);
  if (!c) return status;
  if (!value) return UIE_BAD_VALUE;
  if (attribute == ATTR_NOT_CURRENT) {
    *value = c->notCurrent ? 1 : 0;
    return UIE_NO_ERROR;
  }
  if (attribute != ATTR_CTRL_OPERABLE) return UIE_BAD_ATTRIBUTE;
  *value = c->operable ? 1 : 0;
  return UIE_NO_ERROR;
}

int ClearListCtrl(int panel, int control) {
  int status = UIE_NO_ERROR;
  PanelControl* c = findControl(panel, control, status);
  if (!c) return status;
  auto* list = qobject_cast<QListWidget*>(c->widget.data());
  if (c->type != ValueType::List || !list) return UIE_BAD_TYPE;
  // Clearing changes the current row, which would otherwise signal a selection the operator never
  // made.
  QSignalBlocker block(list);
  // Deletes the items. Until another is inserted, reading the list's value returns UIE_BAD_VALUE.
  list->clear();
  return UIE_NO_ERROR;
}

int InsertListItem(int panel, int control, int index, const char* label, int value) {
  int status = UIE_NO_ERROR;
  PanelControl* c = findControl(panel, control, status);
  if (!c) return status;
  auto* list = qobject_cast<QListWidget*>(c->widget.data());
  if (c->type != ValueType::List || !list) return UIE_BAD_TYPE;
  // With three items, indexes -1 to 3 are accepted; both -1 and 3 append.
  if (!label || index < -1 || index > list->count()) return UIE_BAD_VALUE;
  QSignalBlocker block(list);
  // Created after the checks, because the item has no owner until insertItem hands it to the list.
  // A return in between would leak it.
  auto* item = new QListWidgetItem(orvexui::fromCp1251(label));
  // This is the number that SetCtrlVal searches for and GetCtrlVal returns for the list.
  item->setData(Qt::UserRole, value);
  const int row = index == -1 ? list->count() : index;
  list->insertItem(row, item);
  // Takes effect when an item goes into an empty list; later insertions keep the current choice.
  if (list->currentRow() < 0) list->setCurrentRow(0);  // a list always shows a choice
  return UIE_NO_ERROR;
}

int GetNumListItems(int panel, int control, int* count) {
  int status = UIE_NO_ERROR;
  PanelControl* c = findControl(panel, control, status);
  if (!c) return status;
  auto* list = qobject_cast<QListWidget*>(c->widget.data());
  if (c->type != ValueType::List || !list) return UIE_BAD_TYPE;
  if (!count) return UIE_BAD_VALUE;
  *count = list->count();
  return UIE_NO_ERROR;
}

int RunUserInterface(void) {
  Runtime* rt = Runtime::instance();
  return rt ? rt->run() : UIE_NOT_INITIALIZED;
}

int SetForcedCloseCallback(ForcedCloseCallbackPtr callback) {
  Runtime* rt = Runtime::instance();
  if (!rt) return UIE_NOT_INITIALIZED;
  rt->setForcedClose(callback);
  return UIE_NO_ERROR;
}

// Needs no running run-time, unlike its neighbours, because it asks a free function.
int TerminationSignal(void) {
  return orvexui::terminationSignal();
}

int QuitUserInterface(int returnCode) {
  Runtime* rt = Runtime::instance();
  return rt ? rt->quit(returnCode) : UIE_NOT_INITIALIZED;
}

// Pending input, timers and deferred calls run inside this call, so a callback that uses it may be
// re-entered, and a panel may be gone when it returns.
int ProcessSystemEvents(void) {
  if (!Runtime::instance()) return UIE_NOT_INITIALIZED;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return UIE_NO_ERROR;
}

int ProcessDrawEvents(void) {
  if (!Runtime::instance()) return UIE_NOT_INITIALIZED;
  // Layout and repaint requests only; input, timers and deferred calls wait.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // Sent after the layout requests, so that repainting uses the new geometry.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  return UIE_NO_ERROR;
}

// The data pointer is kept as given, so what it points to must stay valid until the call runs.
int PostDeferredCall(DeferredCallbackPtr function, void* callbackData) {
  Runtime* rt = Runtime::instance();
  if (!rt) return UIE_NOT_INITIALIZED;
  // Refused here, where the caller can still see the error; otherwise the null call would happen
  // later in the event loop.
  if (!function) return UIE_BAD_VALUE;
  // Queued on the application object: runs in posting order, on this thread,
  // once the current callback has returned to an event loop.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [function, callbackData] { function(callbackData); },
      Qt::QueuedConnection);
  return UIE_NO_ERROR;
}

int SetMouseCursor(int style) {
  Runtime* rt = Runtime::instance();
  return rt ? rt->setCursor(style) : UIE_NOT_INITIALIZED;
}
