// The panel run-time: the operations the application module calls to load its
// panels, read and write controls, show pop-ups, run the event loop and show
// help. Texts passed in and read back are Windows-1251. Operations return 0
// (or a handle, a count, an answer) on success and a negative UIE_* on failure.
#ifndef ORVEX_PANEL_RUNTIME_H
#define ORVEX_PANEL_RUNTIME_H

#include <stddef.h>

// Events delivered to callbacks.
enum {
  EVENT_COMMIT = 1,
  EVENT_LEFT_CLICK = 3,
  EVENT_CLOSE = 11,
  EVENT_TIMER_TICK = 15,
};

// Control attribute: 0 takes the control out of the operator's reach (neither
// operable nor in the Tab chain), 1 gives it back.
enum { ATTR_CTRL_OPERABLE = 620 };
// Control attribute: 1 draws the control as not current (a state lamp faded,
// with the value it last showed), 0 as current.
enum { ATTR_NOT_CURRENT = 621 };

// Mouse cursor styles.
enum {
  CURSOR_NORMAL = -1,
  CURSOR_HELP = 16,
  CURSOR_WAIT = 17,
};

// Help viewer commands.
enum {
  HELP_CONTEXTPOPUP = 8,  // SystemHelp: the topic of a context number in a pop-up
  HH_DISPLAY_TOPIC = 0,   // ShowHtmlHelp: the file at its default topic
};

// Run-time statuses.
enum {
  UIE_NO_ERROR = 0,
  UIE_NOT_INITIALIZED = -1,
  UIE_BAD_PANEL = -2,
  UIE_BAD_CONTROL = -3,
  UIE_BAD_TYPE = -4,
  UIE_BAD_ATTRIBUTE = -5,
  UIE_FILE_NOT_FOUND = -6,
  UIE_BAD_FILE = -7,
  UIE_BAD_RESOURCE = -8,
  UIE_BAD_CALLBACK = -9,
  UIE_OUT_OF_MEMORY = -10,
  UIE_BAD_VALUE = -11,
  UIE_NO_VIEWER = -12,
};

// Callback forms, found by name in the executable when a panel loads.
extern "C" {
typedef int (*CtrlCallbackPtr)(int panel, int control, int event, void* callbackData,
                               int eventData1, int eventData2);
typedef int (*PanelCallbackPtr)(int panel, int event, void* callbackData, int eventData1,
                                int eventData2);
typedef void (*MenuCallbackPtr)(int menuBar, int menuItem, void* callbackData, int panel);
typedef void (*DeferredCallbackPtr)(void* callbackData);
typedef void (*ForcedCloseCallbackPtr)(void);
}

// Start-up and shutdown. InitCVIRTEEx returns 0 when the run-time cannot start
// (no display), non-zero on success or when already started.
int InitCVIRTEEx(void* instance, char** argv, void* reserved);
void CloseCVIRTE(void);

// Panels. LoadPanel opens "orvex.uir" (a bare name is looked up beside the
// executable, then in the installed data folder) and returns a handle > 0.
int LoadPanel(int parentPanel, const char* fileName, int resourceId);
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel);
int DefaultPanel(int panel);

// Control values, typed as the resource declares them: integer controls take
// and give int; floating controls take double and give float (32-bit
// controls) or double (64-bit controls); text controls take and give
// Windows-1251 text. A mismatch is UIE_BAD_TYPE and changes nothing.
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const char* value);
int GetCtrlVal(int panel, int control, int* value);
int GetCtrlVal(int panel, int control, float* value);
int GetCtrlVal(int panel, int control, double* value);
int GetCtrlVal(int panel, int control, char* buffer, size_t bufferSize);
int SetCtrlAttribute(int panel, int control, int attribute, int value);
int GetCtrlAttribute(int panel, int control, int attribute, int* value);
// A floating field's value read with GetCtrlVal is what the operator sees: an
// entry still being typed is judged first, as Enter would judge it. An entry
// the field refused leaves its previous value in place; GetRefusedEntry
// gives 1 and that entry as typed (Windows-1251, cut to the buffer) while
// the field holds it, and 0 once a new entry replaced it.
int GetRefusedEntry(int panel, int control, char* typed, size_t typedSize);
// Gives the control the keyboard focus (and its window the activation).
int SetActiveCtrl(int panel, int control);

// List controls: items with a text label and an integer value; the control's
// value (GetCtrlVal with int*) is the value of the selected item.
int ClearListCtrl(int panel, int control);
int InsertListItem(int panel, int control, int index, const char* label, int value);
int GetNumListItems(int panel, int control, int* count);

// Modal pop-ups with a nested event loop: ticks and deferred calls still run.
// ConfirmPopup returns 1 for yes and 0 for no.
int MessagePopup(const char* title, const char* message);
int ConfirmPopup(const char* title, const char* message);

// The event loop.
int RunUserInterface(void);
int QuitUserInterface(int returnCode);
int ProcessSystemEvents(void);
int ProcessDrawEvents(void);
int PostDeferredCall(DeferredCallbackPtr function, void* callbackData);

// The forced end of a run: when the process gets SIGTERM, SIGINT or SIGHUP,
// or loses its display, the run-time calls this once on its own thread and
// asks nobody; pop-ups asked for from then on return 0 at once, and
// RunUserInterface returns. TerminationSignal gives the signal that ended the
// run (0: none, or the display went away), also after CloseCVIRTE.
int SetForcedCloseCallback(ForcedCloseCallbackPtr callback);
int TerminationSignal(void);
int SetMouseCursor(int style);

// Help viewers. SystemHelp shows a topic of an ORVEX.hlp file (command 8,
// the context number as data); ShowHtmlHelp opens a CHM file (command 0,
// data 0: its default topic) and returns negative when it has no viewer.
int SystemHelp(const char* helpFile, unsigned int command, unsigned long data, const char* string);
int ShowHtmlHelp(const char* helpFile, unsigned int command, unsigned int data);

#endif
