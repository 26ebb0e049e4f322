// Test hooks of the panel run-time: answer pop-ups without a person, act as
// the operator on a loaded panel through real Qt input, and read what the
// screen shows. Texts here are UTF-8. Used by the run-time's own tests and by
// end-to-end tests that run the whole program.
#ifndef ORVEX_TESTS_SUPPORT_RUNTIME_TESTING_H
#define ORVEX_TESTS_SUPPORT_RUNTIME_TESTING_H

#include <functional>
#include <string>

class QWidget;

namespace uitest {

enum class PopupKind { Message, Confirm, HelpTopic, HtmlHelp };

struct PopupRequest {
  PopupKind kind;
  std::string title;  // UTF-8
  std::string text;   // UTF-8: the message, the help topic body, the viewer's page
};

// Receives each pop-up instead of a real modal window. The answer matters
// for Confirm (non-zero: yes). The responder may call settle() or
// tickTimers() to let deferred calls and ticks run "while the pop-up is open". An empty function
// restores real windows. HTML help still opens its (non-modal) viewer and
// reports the page it shows.
using PopupResponder = std::function<int(const PopupRequest&)>;
void setPopupResponder(PopupResponder responder);

// Runs once from inside RunUserInterface, after its event loop has started,
// so that a test can drive a program that blocks in RunUserInterface.
void setStartHook(std::function<void()> hook);

// Operator actions; each returns 0, or a negative UIE_* status when the panel
// or control does not exist or cannot take the action.
int click(int panel, int control);  // mouse press and release at the control's centre
// As a person clicks: the press, then the events it leaves behind (deferred
// calls included) are handled, then the release.
int clickWithAPause(int panel, int control);
int typeValue(int panel, int control, const std::string& text);  // typed, then Enter
int chooseListItem(int panel, int control, int index);           // click on the row
int chooseSwitchPosition(int panel, int control, int index);     // pick a combo position
int triggerMenuItem(int panel, const std::string& callbackName);
int closeWindow(int panel);  // as the window's close button
// Delivers what is pending now (posted events, deferred calls, zero-time
// timers, deferred deletions) and what that posts in turn; no clock is read.
void settle();
// Runs the event loop until `done` says yes; false when it has not within
// `boundMs` (a failing test fails in that time, never waits longer).
bool runUntil(const std::function<bool()>& done, int boundMs = 3000);

// The panel timers, as the simulator's manual clock: once held, no panel
// timer ticks by itself, however long a test runs; tickTimers(panel) then
// delivers one tick to each timer of the panel, as the end of its interval
// would (a tick that comes while the timer's previous callback still runs is
// dropped, as always), and runs what is ready in the event queue. Returns the
// number of timers ticked, or a negative UIE_* status. Held until released
// or the run-time closes.
void holdTimers(bool hold);
int tickTimers(int panel);

// The widget that shows a control, for tests that drive Qt directly; null
// when there is none.
QWidget* controlWidget(int panel, int control);

// What the screen shows.
std::string displayedText(int panel, int control);
std::string displayedColour(int panel, int control);  // "#rrggbb" inside the control's border
bool panelVisible(int panel);
bool controlOperable(int panel, int control);  // enabled and reachable by Tab
int cursorStyle();
std::string htmlViewerText();  // plain text of the page in the HTML help viewer
bool htmlViewerVisible();
int htmlViewerFollowNextLink();  // Tab to the next link and press Enter

}  // namespace uitest

#endif
