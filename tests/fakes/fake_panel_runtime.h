// A recording panel run-time: implements every operation of
// ui/panel_runtime.h over an in-memory model of panels and controls.
//
// Panels: the test declares the controls of each panel resource with
// declareControl (the type of the default value is the control's type: int,
// float for a 32-bit floating control, double for a 64-bit one, std::string
// for text) and declareList. LoadPanel gives each loaded panel a fresh handle
// (1, 2, ...) and a copy of its resource's defaults; failLoad makes a
// resource fail to load. handleOf(resourceId) finds the handle again.
// Controls: values are typed as the header says (floating controls take
// double); a wrong type, panel or control returns the UIE_* status, changes
// nothing and is kept in errors(). failGetCtrlVal scripts a failing read.
// Lists: items with a label and an int value; the control's value is the
// value of the selected item (the first one until selectListIndex).
// Pop-ups: every MessagePopup/ConfirmPopup is kept with its title and text;
// ConfirmPopup answers from a queue, then the default answer (1, yes). A hook
// runs while a pop-up is open, as the nested event loop would run ticks.
// Event loop: RunUserInterface runs the onRun hook (the operator's actions)
// and returns; ProcessSystemEvents runs its own hook; deferred calls wait in a
// queue until runDeferred(). Cursor styles and attribute writes are kept in
// order. Every operation is appended to the shared journal.
// Texts are kept as the bytes the caller passed (Windows-1251 for the module).
#ifndef ORVEX_TESTS_FAKES_FAKE_PANEL_RUNTIME_H
#define ORVEX_TESTS_FAKES_FAKE_PANEL_RUNTIME_H

#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ui/runtime/panel_runtime.h"

namespace fake_ui {

using Value = std::variant<int, float, double, std::string>;

struct ListItem {
  std::string label;
  int value;
};

struct Popup {
  std::string kind;  // "MessagePopup" or "ConfirmPopup"
  std::string title;
  std::string text;
};

struct AttributeWrite {
  int panel, control, attribute, value;
};

struct Error {
  std::string op;
  int panel, control, status;
};

struct HelpRequest {
  std::string file;
  unsigned int command;
  unsigned long data;
  bool stringIsNull;
};

void reset();

// Panel resources.
void declareControl(int resourceId, int control, Value defaultValue);
void declareList(int resourceId, int control);
void failLoad(int resourceId, int status);
int handleOf(int resourceId);  // -1 when no panel of that resource is loaded
int parentOf(int panel);
bool isVisible(int panel);
bool isDiscarded(int panel);

// Control values, read and written around the module: nothing is recorded,
// and discarded panels stay readable.
Value value(int panel, int control);
int intValue(int panel, int control);
float floatValue(int panel, int control);
std::string textValue(int panel, int control);
void setValue(int panel, int control, Value value);
void failGetCtrlVal(int panel, int control, int status);
std::vector<ListItem> listItems(int panel, int control);
void selectListIndex(int panel, int control, int index);
int attribute(int panel, int control, int attribute);
// The field holds a refused entry, as typed (Windows-1251); empty: none.
void refuseEntry(int panel, int control, const std::string& typed);
// The control SetActiveCtrl last focused: {panel, control}, {0, 0} before.
std::pair<int, int> activeControl();

// Start-up.
void setInitResult(int result);
const std::vector<void*>& initInstances();  // the instance handle of each InitCVIRTEEx

// Pop-ups.
const std::vector<Popup>& popups();
void queueConfirmAnswers(std::vector<int> answers);
void setDefaultConfirmAnswer(int answer);
void setPopupHook(std::function<void(const Popup&)> hook);

// Event loop and deferred calls.
void setRunHook(std::function<void()> hook);
void setProcessEventsHook(std::function<void()> hook);
bool quitRequested();
ForcedCloseCallbackPtr forcedCloseCallback();  // what SetForcedCloseCallback was given
int pendingDeferred();
int runDeferred();  // runs the queued calls in order, returns how many ran

// Histories.
const std::vector<int>& cursorHistory();
const std::vector<AttributeWrite>& attributeWrites();
const std::vector<HelpRequest>& systemHelpRequests();
const std::vector<HelpRequest>& htmlHelpRequests();
void setShowHtmlHelpResult(int result);
const std::vector<Error>& errors();

}  // namespace fake_ui

#endif
