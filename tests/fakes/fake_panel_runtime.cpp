/*
 * Keeps panels and controls in memory behind the panel run-time's calls, so that program code runs
 * with no display while a test scripts results and inspects state. declareControl and declareList
 * describe a resource, LoadPanel copies that description into a panel under a new handle, and
 * later calls find the panel by this handle. All state sits in one model that reset() replaces, so
 * resources are declared after reset() and before the load. The run-time calls, except
 * TerminationSignal, also write to the shared journal, which gives their order among the other
 * fakes' calls.
 */
#include "tests/fakes/fake_panel_runtime.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <map>

#include "tests/fakes/fake_journal.h"

namespace fake_ui {

namespace {

// For a plain control, the alternative held in value is its type, which reads and writes are
// checked against. For a list, items and selected hold the state that is read and written.
struct Control {
  Value value;
  Value defaultValue;
  bool isList = false;
  std::vector<ListItem> items;
  // An index into items, not an item's value. Reads use it without a range check once the list has
  // items, so it has to stay below their number.
  int selected = 0;
  // Holds only what was written; attribute() supplies the defaults for the rest.
  std::map<int, int> attributes;
  std::string refusedEntry;  // a floating field's refused entry, as typed
};

// A discarded panel stays in the map with its flag set, so a test can still look at its last
// values.
struct Panel {
  int resourceId = 0;
  int parent = 0;
  bool visible = false;
  bool discarded = false;
  std::map<int, Control> controls;
};

struct Model {
  // Templates by resource id, then control id. LoadPanel copies them, so a declaration made after
  // a load does not reach the panel already loaded.
  std::map<int, std::map<int, Control>> resources;
  std::map<int, int> loadFailures;
  std::map<int, Panel> panels;
  // Starts at 1 because LoadPanel takes parent 0 to mean no parent. A handle is not given out
  // again before reset().
  int nextHandle = 1;
  // Keyed by panel handle and control, whereas loadFailures is keyed by resource id.
  std::map<std::pair<int, int>, int> readFailures;
  int initResult = 1;
  std::vector<void*> initInstances;
  std::vector<Popup> popups;
  std::deque<int> confirmAnswers;
  int defaultConfirmAnswer = 1;
  std::function<void(const Popup&)> popupHook;
  std::function<void()> runHook;
  std::function<void()> processEventsHook;
  bool quit = false;
  ForcedCloseCallbackPtr forcedClose = nullptr;
  int terminationSignal = 0;
  std::deque<std::pair<DeferredCallbackPtr, void*>> deferred;
  std::vector<int> cursors;
  std::vector<AttributeWrite> attributeWrites;
  std::vector<HelpRequest> systemHelp, htmlHelp;
  int htmlHelpResult = 0;
  std::vector<Error> errors;
  std::pair<int, int> activeControl{0, 0};
};

// Built on first use. reset() assigns to this same object, so references to its contents, such as
// the one popups() returns, show the new state afterwards.
Model& model() {
  static Model m;
  return m;
}

std::string join(int a, int b) {
  return std::to_string(a) + "," + std::to_string(b);
}

// Hands the status back so that a caller can record the error and return it in one statement.
int fail(const std::string& op, int panel, int control, int status) {
  model().errors.push_back({op, panel, control, status});
  return status;
}

// Treats a discarded panel like an unknown handle, which is how use after DiscardPanel ends in
// UIE_BAD_PANEL.
Panel* findPanel(int panel) {
  auto p = model().panels.find(panel);
  return p != model().panels.end() && !p->second.discarded ? &p->second : nullptr;
}

// The control, or nullptr with the failure recorded and its status in *status.
Control* findControl(const std::string& op, int panel, int control, int* status) {
  Panel* p = findPanel(panel);
  if (!p) {
    *status = fail(op, panel, control, UIE_BAD_PANEL);
    return nullptr;
  }
  auto c = p->controls.find(control);
  if (c == p->controls.end()) {
    *status = fail(op, panel, control, UIE_BAD_CONTROL);
    return nullptr;
  }
  return &c->second;
}

// Lookup for the test's own inspection: discarded panels stay readable, and
// nothing is counted as the caller's error.
Control* peek(int panel, int control) {
  auto p = model().panels.find(panel);
  if (p == model().panels.end()) return nullptr;
  auto c = p->second.controls.find(control);
  return c != p->second.controls.end() ? &c->second : nullptr;
}

std::string describe(const Value& v) {
  if (const int* i = std::get_if<int>(&v)) return std::to_string(*i);
  if (const float* f = std::get_if<float>(&v)) return std::to_string(*f);
  if (const double* d = std::get_if<double>(&v)) return std::to_string(*d);
  return std::get<std::string>(v);
}

// Writes a value of the caller's type; floating controls accept double.
int setTyped(int panel, int control, const Value& v) {
  // Written before any check, so the journal also shows the calls that are refused.
  fake_journal::append("SetCtrlVal", join(panel, control) + "," + describe(v));
  int status = 0;
  Control* c = findControl("SetCtrlVal", panel, control, &status);
  if (!c) return status;
  // A list is set by item value, not by index: with items valued 10, 20 and 30, setting 20 selects
  // index 1. The first of equal values wins, and a value not in the list leaves the selection
  // alone.
  if (c->isList) {
    const int* wanted = std::get_if<int>(&v);
    if (!wanted) return fail("SetCtrlVal", panel, control, UIE_BAD_TYPE);
    for (size_t i = 0; i < c->items.size(); i++) {
      if (c->items[i].value == *wanted) {
        c->selected = static_cast<int>(i);
        return 0;
      }
    }
    return fail("SetCtrlVal", panel, control, UIE_BAD_VALUE);
  }
  // The number is narrowed before it is stored so that the control keeps holding a float; storing
  // the double itself would make later float reads fail with UIE_BAD_TYPE.
  if (const double* d = std::get_if<double>(&v)) {
    if (std::holds_alternative<float>(c->value)) {
      c->value = static_cast<float>(*d);
      return 0;
    }
  }
  // Beyond double to float nothing is converted: an int written to a float control is refused and
  // the old value stays.
  if (c->value.index() != v.index()) return fail("SetCtrlVal", panel, control, UIE_BAD_TYPE);
  c->value = v;
  return 0;
}

// The control's value if it has this type, else nullptr with the failure recorded.
template <typename T>
const T* getTyped(int panel, int control, int* status) {
  fake_journal::append("GetCtrlVal", join(panel, control));
  // A scripted failure is looked up first, so it applies whatever state the control is in. It is
  // not added to errors(), which is kept for the caller's own mistakes, and it lasts until
  // reset().
  auto scripted = model().readFailures.find({panel, control});
  if (scripted != model().readFailures.end()) {
    *status = scripted->second;
    return nullptr;
  }
  Control* c = findControl("GetCtrlVal", panel, control, status);
  if (!c) return nullptr;
  if (c->isList) {
    // Has to be decided at compile time: the int pointer returned below would not compile where T
    // is float, double or text.
    if constexpr (std::is_same_v<T, int>) {
      if (c->items.empty()) {
        *status = fail("GetCtrlVal", panel, control, UIE_BAD_VALUE);
        return nullptr;
      }
      // Points into the model, so callers copy the value at once, before the list can change.
      return &c->items[c->selected].value;
    }
    *status = fail("GetCtrlVal", panel, control, UIE_BAD_TYPE);
    return nullptr;
  }
  const T* v = std::get_if<T>(&c->value);
  if (!v) *status = fail("GetCtrlVal", panel, control, UIE_BAD_TYPE);
  return v;
}

// The pop-up is stored before the hook runs, so the hook already finds it last in popups(). The
// hook gets the local copy, which stays valid if it brings up further pop-ups and the vector
// grows.
int showPopup(const std::string& kind, const char* title, const char* message) {
  Popup p{kind, title ? title : "", message ? message : ""};
  fake_journal::append(kind, p.title + "|" + p.text);
  model().popups.push_back(p);
  if (model().popupHook) model().popupHook(p);
  return 0;
}

}  // namespace

// Also drops declarations, hooks and scripted answers, and handles start at 1 again. The journal
// is shared, so entries of the other fakes go too.
void reset() {
  model() = Model{};
  fake_journal::reset();
}

// The type of defaultValue becomes the control's type: declared with 1.0f it takes float and
// double writes, declared with 1 only int.
void declareControl(int resourceId, int control, Value defaultValue) {
  Control& c = model().resources[resourceId][control];
  c.value = defaultValue;
  c.defaultValue = defaultValue;
}

void declareList(int resourceId, int control) {
  Control& c = model().resources[resourceId][control];
  c.value = 0;
  c.defaultValue = 0;
  c.isList = true;
}

// The status is returned for every load of this resource until reset(), ahead of LoadPanel's other
// checks.
void failLoad(int resourceId, int status) {
  model().loadFailures[resourceId] = status;
}

// Handles grow and the map is walked in ascending order, so the last match is the newest panel. If
// a resource was loaded as 1 and 3, this gives 3, and 1 once 3 is discarded.
int handleOf(int resourceId) {
  int found = -1;
  for (const auto& [handle, panel] : model().panels)
    if (panel.resourceId == resourceId && !panel.discarded) found = handle;
  return found;
}

int parentOf(int panel) {
  Panel* p = findPanel(panel);
  return p ? p->parent : -1;
}

bool isVisible(int panel) {
  Panel* p = findPanel(panel);
  return p && p->visible;
}

// False for a handle that was never given out, so it tells a discarded panel from one that never
// existed.
bool isDiscarded(int panel) {
  auto p = model().panels.find(panel);
  return p != model().panels.end() && p->second.discarded;
}

// Reads without a journal entry and also from discarded panels. An empty list reads as 0 here,
// while GetCtrlVal reports UIE_BAD_VALUE for it.
Value value(int panel, int control) {
  Control* c = peek(panel, control);
  if (!c) return std::string("<no control>");
  if (c->isList) return c->items.empty() ? 0 : c->items[c->selected].value;
  return c->value;
}

// The odd number marks a missing control or one of another type, so a comparison in a test fails
// instead of the variant throwing.
int intValue(int panel, int control) {
  Value v = value(panel, control);
  return std::holds_alternative<int>(v) ? std::get<int>(v) : -999999;
}

float floatValue(int panel, int control) {
  Value v = value(panel, control);
  return std::holds_alternative<float>(v) ? std::get<float>(v) : -999999.0f;
}

std::string textValue(int panel, int control) {
  Value v = value(panel, control);
  return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "<not text>";
}

// Plays the operator's input: no journal entry and no type check, so v has to be of the control's
// declared type. For a list, selectListIndex changes what is read.
void setValue(int panel, int control, Value v) {
  if (Control* c = peek(panel, control)) c->value = v;
}

void failGetCtrlVal(int panel, int control, int status) {
  model().readFailures[{panel, control}] = status;
}

std::vector<ListItem> listItems(int panel, int control) {
  Control* c = peek(panel, control);
  return c ? c->items : std::vector<ListItem>{};
}

void selectListIndex(int panel, int control, int index) {
  if (Control* c = peek(panel, control)) c->selected = index;
}

// A control never written to counts as operable (1), and other attributes as 0. A missing control
// gives UIE_BAD_CONTROL in place of a value.
int attribute(int panel, int control, int attr) {
  Control* c = peek(panel, control);
  if (!c) return UIE_BAD_CONTROL;
  auto a = c->attributes.find(attr);
  return a != c->attributes.end() ? a->second : (attr == ATTR_CTRL_OPERABLE ? 1 : 0);
}

// The control's value stays as it was. An empty string takes the refusal back, since
// GetRefusedEntry reads empty text as no refusal.
void refuseEntry(int panel, int control, const std::string& typed) {
  model().panels[panel].controls[control].refusedEntry = typed;
}

std::pair<int, int> activeControl() {
  return model().activeControl;
}

void setInitResult(int result) {
  model().initResult = result;
}

const std::vector<void*>& initInstances() {
  return model().initInstances;
}

const std::vector<Popup>& popups() {
  return model().popups;
}
// Adds behind answers still waiting. With 1 and 0 queued, the first two ConfirmPopup calls return
// 1 and 0, and the third the default answer.
void queueConfirmAnswers(std::vector<int> answers) {
  for (int a : answers) model().confirmAnswers.push_back(a);
}
void setDefaultConfirmAnswer(int answer) {
  model().defaultConfirmAnswer = answer;
}
void setPopupHook(std::function<void(const Popup&)> hook) {
  model().popupHook = std::move(hook);
}

void setRunHook(std::function<void()> hook) {
  model().runHook = std::move(hook);
}
void setProcessEventsHook(std::function<void()> hook) {
  model().processEventsHook = std::move(hook);
}
ForcedCloseCallbackPtr forcedCloseCallback() {
  return model().forcedClose;
}

bool quitRequested() {
  return model().quit;
}
int pendingDeferred() {
  return static_cast<int>(model().deferred.size());
}

// Each call leaves the queue before it runs, so it may post another, which runs in this same loop:
// one queued call that posts a second gives 2. A call that posts itself again every time would
// keep the loop from ending.
int runDeferred() {
  int ran = 0;
  while (!model().deferred.empty()) {
    auto [function, data] = model().deferred.front();
    model().deferred.pop_front();
    fake_journal::append("deferred call runs");
    function(data);
    ran++;
  }
  return ran;
}

const std::vector<int>& cursorHistory() {
  return model().cursors;
}
const std::vector<AttributeWrite>& attributeWrites() {
  return model().attributeWrites;
}
const std::vector<HelpRequest>& systemHelpRequests() {
  return model().systemHelp;
}
const std::vector<HelpRequest>& htmlHelpRequests() {
  return model().htmlHelp;
}
void setShowHtmlHelpResult(int result) {
  model().htmlHelpResult = result;
}
const std::vector<Error>& errors() {
  return model().errors;
}

}  // namespace fake_ui

using namespace fake_ui;

// The detail tells only which pointers were given, for example "instance,null,null". The instance
// is noted even when the scripted result stands for a failure.
int InitCVIRTEEx(void* instance, char** argv, void* reserved) {
  fake_journal::append("InitCVIRTEEx", std::string(instance ? "instance" : "null") +
                                           (argv ? ",argv" : ",null") +
                                           (reserved ? ",reserved" : ",null"));
  model().initInstances.push_back(instance);
  return model().initResult;
}

void CloseCVIRTE(void) {
  fake_journal::append("CloseCVIRTE");
}

// Its failures are only returned, not added to errors(). The first that applies decides: a
// scripted status, then a bad parent, the file name and an undeclared resource.
int LoadPanel(int parentPanel, const char* fileName, int resourceId) {
  fake_journal::append("LoadPanel", std::to_string(parentPanel) + "," + (fileName ? fileName : "") +
                                        "," + std::to_string(resourceId));
  auto failure = model().loadFailures.find(resourceId);
  if (failure != model().loadFailures.end()) return failure->second;
  if (parentPanel != 0 && !findPanel(parentPanel)) return UIE_BAD_PANEL;
  auto resource = model().resources.find(resourceId);
  if (!fileName || strcmp(fileName, "orvex.uir") != 0) return UIE_FILE_NOT_FOUND;
  if (resource == model().resources.end()) return UIE_BAD_RESOURCE;
  // Taken only after the checks, so failed loads use up no handle.
  int handle = model().nextHandle++;
  Panel& p = model().panels[handle];
  p.resourceId = resourceId;
  p.parent = parentPanel;
  // A copy, so two panels loaded from one resource do not share values.
  p.controls = resource->second;
  return handle;
}

int DisplayPanel(int panel) {
  fake_journal::append("DisplayPanel", std::to_string(panel));
  Panel* p = findPanel(panel);
  if (!p) return fail("DisplayPanel", panel, 0, UIE_BAD_PANEL);
  p->visible = true;
  return 0;
}

int HidePanel(int panel) {
  fake_journal::append("HidePanel", std::to_string(panel));
  Panel* p = findPanel(panel);
  if (!p) return fail("HidePanel", panel, 0, UIE_BAD_PANEL);
  p->visible = false;
  return 0;
}

// Marks the panel instead of erasing it. A second discard of the same handle is therefore refused
// with UIE_BAD_PANEL and recorded.
int DiscardPanel(int panel) {
  fake_journal::append("DiscardPanel", std::to_string(panel));
  Panel* p = findPanel(panel);
  if (!p) return fail("DiscardPanel", panel, 0, UIE_BAD_PANEL);
  // Child panels go with their parent.
  for (auto& [handle, child] : model().panels)
    if (child.parent == panel) child.discarded = true;
  p->discarded = true;
  return 0;
}

// Restores values and puts list selections back to the first item; list items, attributes and
// refused entries are left as they are.
int DefaultPanel(int panel) {
  fake_journal::append("DefaultPanel", std::to_string(panel));
  Panel* p = findPanel(panel);
  if (!p) return fail("DefaultPanel", panel, 0, UIE_BAD_PANEL);
  for (auto& [id, c] : p->controls) {
    c.value = c.defaultValue;
    c.selected = 0;
  }
  return 0;
}

int SetCtrlVal(int panel, int control, int value) {
  return setTyped(panel, control, value);
}
int SetCtrlVal(int panel, int control, double value) {
  return setTyped(panel, control, value);
}
int SetCtrlVal(int panel, int control, const char* value) {
  // A null text is stored as an empty string, since building a std::string from null is undefined.
  return setTyped(panel, control, std::string(value ? value : ""));
}

// On failure the caller's variable is left untouched, as in the float and double versions below.
int GetCtrlVal(int panel, int control, int* value) {
  int status = 0;
  if (const int* v = getTyped<int>(panel, control, &status)) *value = *v;
  return status;
}

int GetCtrlVal(int panel, int control, float* value) {
  int status = 0;
  if (const float* v = getTyped<float>(panel, control, &status)) *value = *v;
  return status;
}

// Reads are stricter than writes: a float control accepts a double in SetCtrlVal, but reading it
// as double gives UIE_BAD_TYPE.
int GetCtrlVal(int panel, int control, double* value) {
  int status = 0;
  if (const double* v = getTyped<double>(panel, control, &status)) *value = *v;
  return status;
}

int GetCtrlVal(int panel, int control, char* buffer, size_t bufferSize) {
  int status = 0;
  const std::string* v = getTyped<std::string>(panel, control, &status);
  // The size test also keeps bufferSize - 1 from wrapping round at 0; nothing is written then and
  // the status is still 0. Longer text is cut to fit: "12345" into 4 bytes gives "123" and the
  // terminator.
  if (v && bufferSize > 0) {
    size_t n = v->size() < bufferSize - 1 ? v->size() : bufferSize - 1;
    memcpy(buffer, v->data(), n);
    buffer[n] = '\0';
  }
  return status;
}

int SetCtrlAttribute(int panel, int control, int attr, int value) {
  fake_journal::append("SetCtrlAttribute", join(panel, control) + "," + join(attr, value));
  // Noted before the checks, so attributeWrites() includes attempts that are then refused.
  model().attributeWrites.push_back({panel, control, attr, value});
  int status = 0;
  Control* c = findControl("SetCtrlAttribute", panel, control, &status);
  if (!c) return status;
  if (attr != ATTR_CTRL_OPERABLE && attr != ATTR_NOT_CURRENT)
    return fail("SetCtrlAttribute", panel, control, UIE_BAD_ATTRIBUTE);
  c->attributes[attr] = value;
  return 0;
}

int GetCtrlAttribute(int panel, int control, int attr, int* value) {
  fake_journal::append("GetCtrlAttribute", join(panel, control) + "," + std::to_string(attr));
  int status = 0;
  Control* c = findControl("GetCtrlAttribute", panel, control, &status);
  if (!c) return status;
  if (attr != ATTR_CTRL_OPERABLE && attr != ATTR_NOT_CURRENT)
    return fail("GetCtrlAttribute", panel, control, UIE_BAD_ATTRIBUTE);
  *value = attribute(panel, control, attr);
  return 0;
}

int GetRefusedEntry(int panel, int control, char* typed, size_t typedSize) {
  fake_journal::append("GetRefusedEntry", join(panel, control));
  int status = 0;
  Control* c = findControl("GetRefusedEntry", panel, control, &status);
  if (!c) return status;
  // Only floating controls can hold a refused entry. A list fails here as well, because its value
  // is declared as int.
  if (!std::holds_alternative<float>(c->value) && !std::holds_alternative<double>(c->value))
    return fail("GetRefusedEntry", panel, control, UIE_BAD_TYPE);
  // Also keeps typedSize - 1 below from wrapping round at 0.
  if (!typed || typedSize == 0) return fail("GetRefusedEntry", panel, control, UIE_BAD_VALUE);
  const size_t n = std::min(c->refusedEntry.size(), typedSize - 1);
  memcpy(typed, c->refusedEntry.data(), n);
  typed[n] = '\0';
  // 1 means that an entry was refused and its text, cut to the buffer if need be, is in typed; 0
  // means none, with typed set to "".
  return c->refusedEntry.empty() ? 0 : 1;
}

// A failed call leaves the previous active control in place.
int SetActiveCtrl(int panel, int control) {
  fake_journal::append("SetActiveCtrl", join(panel, control));
  int status = 0;
  if (!findControl("SetActiveCtrl", panel, control, &status)) return status;
  model().activeControl = {panel, control};
  return 0;
}

int ClearListCtrl(int panel, int control) {
  fake_journal::append("ClearListCtrl", join(panel, control));
  int status = 0;
  Control* c = findControl("ClearListCtrl", panel, control, &status);
  if (!c) return status;
  if (!c->isList) return fail("ClearListCtrl", panel, control, UIE_BAD_TYPE);
  c->items.clear();
  // An old index could lie past the end of a shorter new list; 0 fits once one item is inserted.
  c->selected = 0;
  return 0;
}

int InsertListItem(int panel, int control, int index, const char* label, int value) {
  fake_journal::append("InsertListItem", join(panel, control) + "," + std::to_string(index) + "," +
                                             (label ? label : "") + "," + std::to_string(value));
  int status = 0;
  Control* c = findControl("InsertListItem", panel, control, &status);
  if (!c) return status;
  if (!c->isList) return fail("InsertListItem", panel, control, UIE_BAD_TYPE);
  ListItem item{label ? label : "", value};
  // With three items, index 1 inserts before the second, while -1, 3 or anything larger appends.
  if (index < 0 || index >= static_cast<int>(c->items.size()))
    c->items.push_back(item);
  else
    c->items.insert(c->items.begin() + index, item);
  return 0;
}

int GetNumListItems(int panel, int control, int* count) {
  fake_journal::append("GetNumListItems", join(panel, control));
  int status = 0;
  Control* c = findControl("GetNumListItems", panel, control, &status);
  if (!c) return status;
  if (!c->isList) return fail("GetNumListItems", panel, control, UIE_BAD_TYPE);
  *count = static_cast<int>(c->items.size());
  return 0;
}

int MessagePopup(const char* title, const char* message) {
  return showPopup("MessagePopup", title, message);
}

// The answer is taken after the pop-up hook has run, so the hook can still queue the answer to
// this very question.
int ConfirmPopup(const char* title, const char* message) {
  showPopup("ConfirmPopup", title, message);
  if (model().confirmAnswers.empty()) return model().defaultConfirmAnswer;
  int answer = model().confirmAnswers.front();
  model().confirmAnswers.pop_front();
  return answer;
}

// There is no event loop: the run hook plays the whole session and the call returns when it does.
// The flag is cleared first, so quitRequested() speaks of this run and not an earlier one.
int RunUserInterface(void) {
  fake_journal::append("RunUserInterface");
  model().quit = false;
  if (model().runHook) model().runHook();
  return 0;
}

// Only sets the flag and interrupts nothing; the return code goes to the journal, and
// RunUserInterface returns 0 whatever it was.
int QuitUserInterface(int returnCode) {
  fake_journal::append("QuitUserInterface", std::to_string(returnCode));
  model().quit = true;
  return 0;
}

// The callback is only stored; a test fetches it with forcedCloseCallback() and calls it itself.
int SetForcedCloseCallback(ForcedCloseCallbackPtr callback) {
  fake_journal::append("SetForcedCloseCallback");
  model().forcedClose = callback;
  return 0;
}

int TerminationSignal(void) {
  return model().terminationSignal;
}

// The hook lets a test act in the middle of the caller's work, as events handled at this point
// would.
int ProcessSystemEvents(void) {
  fake_journal::append("ProcessSystemEvents");
  if (model().processEventsHook) model().processEventsHook();
  return 0;
}

int ProcessDrawEvents(void) {
  fake_journal::append("ProcessDrawEvents");
  return 0;
}

// Nothing runs until the test calls runDeferred(). Only the pointer is kept, so what callbackData
// points to has to live until then.
int PostDeferredCall(DeferredCallbackPtr function, void* callbackData) {
  fake_journal::append("PostDeferredCall");
  if (!function) return UIE_BAD_CALLBACK;
  model().deferred.push_back({function, callbackData});
  return 0;
}

int SetMouseCursor(int style) {
  fake_journal::append("SetMouseCursor", std::to_string(style));
  model().cursors.push_back(style);
  return 0;
}

int SystemHelp(const char* helpFile, unsigned int command, unsigned long data, const char* string) {
  fake_journal::append("SystemHelp", std::string(helpFile ? helpFile : "") + "," +
                                         std::to_string(command) + "," + std::to_string(data));
  // Of the string argument only whether it was null is kept.
  model().systemHelp.push_back({helpFile ? helpFile : "", command, data, string == nullptr});
  return 0;
}

int ShowHtmlHelp(const char* helpFile, unsigned int command, unsigned int data) {
  fake_journal::append("ShowHtmlHelp", std::string(helpFile ? helpFile : "") + "," +
                                           std::to_string(command) + "," + std::to_string(data));
  // Recorded whatever the scripted result is, so a test can check the request behind a failed call
  // too. The last field is fixed because this call takes no string.
  model().htmlHelp.push_back({helpFile ? helpFile : "", command, data, true});
  return model().htmlHelpResult;
}
