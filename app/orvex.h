// The ORVEX-2 front panel: panel and control IDs of "orvex.uir", the channel
// control tables, the instrument record, and the callbacks the panels bind by
// name.
#ifndef ORVEX_APP_ORVEX_H
#define ORVEX_APP_ORVEX_H

#include "visa/visa.h"

// Resource IDs of the panels in "orvex.uir".
enum {
  PANEL_ABOUT = 1,
  PANEL_MAIN = 2,
  PANEL_SELECT = 3,
};

// Main panel controls.
enum {
  MAIN_RESET = 2,             // reset button (reset_main)
  MAIN_EXIT = 3,              // exit button (clouse_main)
  MAIN_ERROR_LED = 4,         // error indicator, integer
  MAIN_SELECT_ALL_2 = 5,      // second "select all" button (o_u1)
  MAIN_MODULE_LED = 7,        // module indicator, integer
  MAIN_INTF_NUM = 12,         // identity: interface number
  MAIN_SLOT = 15,             // identity: slot
  MAIN_MAINFRAME_LA = 19,     // identity: mainframe logical address
  MAIN_SELF_TEST = 42,        // self-test toggle (test), integer, made inoperable while it runs
  MAIN_PROG_START = 120,      // programmed start (zap)
  MAIN_COMMAND = 121,         // timed command on the first selected channel (zap1)
  MAIN_GROUP_COMMAND = 123,   // timed group command (zap2)
  MAIN_MANUAL_COMMAND = 124,  // manual command on the first selected channel (zap3)
  MAIN_MANUAL_GROUP = 125,    // manual group command (zap4)
  MAIN_SELECT_ALL = 126,      // select every channel (o_u)
  MAIN_SELECT_NONE = 127,     // select no channel (o_u2)
  MAIN_COMMON_TIME = 128,     // common time field, 32-bit float
  MAIN_MANUAL_SWITCH = 129,   // manual switch, integer
  MAIN_FIRST_ID = 2,          // the help table covers IDs MAIN_FIRST_ID..MAIN_LAST_ID
  MAIN_LAST_ID = 129,
};

// Selection panel controls.
enum {
  SELECT_OK = 2,     // open the chosen module (SI_ok)
  SELECT_LIST = 3,   // list of ORVEX-2 modules: label = line, value = instrTable index
  SELECT_CLOSE = 4,  // hide the panel (ClosePanelCallback)
};

// About panel controls.
enum {
  ABOUT_VERSION = 3,  // program version, text
  ABOUT_DRIVER = 4,   // driver revision, text
  ABOUT_CLOSE = 2,    // hide the panel (ClosePanelCallback)
};

constexpr int kChannels = 24;
constexpr int kMaxInstruments = 256;
constexpr unsigned short kOrvexModelCode = 0x107;

// Channel index i (channel i + 1) to its selection box, time field and state
// indicator on the main panel. The only link between a channel and its controls.
constexpr int selCtrl[kChannels] = {66, 65, 64, 63, 62, 61, 60, 59, 58, 57, 56, 55,
                                    54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43};
constexpr int timeCtrl[kChannels] = {40, 38, 37, 36, 35, 34, 33, 32, 31, 29, 28, 25,
                                     23, 21, 20, 18, 17, 16, 14, 13, 11, 10, 9,  6};
constexpr int stateCtrl[kChannels] = {122, 119, 117, 115, 113, 111, 109, 107, 105, 103, 101, 99,
                                      97,  95,  93,  91,  89,  87,  85,  83,  81,  79,  77,  75};

// One discovered VXI instrument.
struct InstrRecord {
  char rsrcName[32];     // VISA resource descriptor, NUL-terminated
  ViUInt16 modelCode;    // VXI model code, low 12 bits
  ViSession session;     // driver session on this instrument, 0 when none
  ViUInt16 intfNum;      // interface number from the descriptor
  ViUInt16 mainframeLA;  // mainframe logical address
  ViUInt16 la;           // the instrument's logical address; 0 marks an empty entry
  ViUInt16 slot;         // mainframe slot, 1..12
  char intfType[12];     // leading letters of the descriptor, NUL-terminated
};

// Status of the last driver call of a command routine.
extern ViStatus status;

// Program entry, called by the start-up code once the run-time is initialised.
int WinMain(void* hInstance, void* hPrevInstance, char* lpszCmdLine, int nCmdShow);

// Routines of the module used across its parts (and by tests).
int osch_orvex(ViStatus failing);
ViInt32 FindVISAinstruments(void);
void CloseAllInstruments(void);
int SetListInstrs(void);
int SetCurInstr(void);
int HelpWop(int panel, int control);
void TekUst1(void);
void ForcedClose(void);  // a signal or the lost display: the exit without its question

// Callbacks bound by name in "orvex.uir".
extern "C" {
// Control callbacks.
int test(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int reset_main(int panel, int control, int event, void* callbackData, int eventData1,
               int eventData2);
int clouse_main(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);
int zap(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int zap1(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int zap2(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int zap3(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int zap4(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int o_u(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int o_u1(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int o_u2(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SI_ok(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SelList(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ClosePanelCallback(int panel, int control, int event, void* callbackData, int eventData1,
                       int eventData2);
int W1(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Timer control callback.
int teimer(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Panel callback of the main panel.
int CloseCallback(int panel, int event, void* callbackData, int eventData1, int eventData2);
// Menu callbacks.
void MnuProgExit(int menuBar, int menuItem, void* callbackData, int panel);
void W_Selekt(int menuBar, int menuItem, void* callbackData, int panel);
void W_HELP1(int menuBar, int menuItem, void* callbackData, int panel);
void W_HELP2(int menuBar, int menuItem, void* callbackData, int panel);
void W_HELP3(int menuBar, int menuItem, void* callbackData, int panel);
// Deferred call posted by the help request.
void TekUst2(void* callbackData);
}

#endif
