// The ORVEX-2 soft front panel: the module's state, start-up and shutdown, VXI
// discovery, module selection, channel commands, self-test and polling, and
// help. Plain procedural code on the run-time's callbacks; every callback runs
// on the user-interface thread, one at a time.
//
// The polling gate pollEnabled keeps teimer away from the module while a
// command talks to it: a command closes the gate before it starts and opens it
// when it ends, the error report always opens it. A menu action, Reset and a
// help request close it while they run and, when a module is open, open it
// again once they are over (resumeStateReads). A module whose open succeeds
// opens it too, and its states are read at once. While the self-test runs the
// gate stays closed, whatever the events handled inside it do: every opening
// goes through openGate, which holds it shut until the self-test ends. The
// state cells and the note beside them say whenever the states are not
// current (app/state_reading.h).
//
// This file is compiled with a Windows-1251 execution character set: every
// text below reaches the run-time and the driver as CP1251 bytes.
#include "app/orvex.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/module_view.h"
#include "app/operator_aids.h"
#include "app/state_reading.h"
#include <string>

#include "driver/command_time.h"
#include "driver/tlorvex.h"
#include "ui/runtime/panel_runtime.h"
#include "visa/visa.h"

// ---------------------------------------------------------------------------
// State. Everything is zero at start; nothing survives the run.

static int panels[3];                  // [0] main (resource 2), [1] selection (3), [2] About (1)
static ViSession instrSession;         // driver session of the module in use; 0: none open
ViStatus status;                       // last driver status of a command routine
static int demoMode;                   // no instrument found at start-up
static int helpMode;                   // context help armed
static int pollEnabled;                // the polling gate
static int channelNo;                  // 1-based channel of the command; 0: none selected
static float cmdTime;                  // time of the command, as read from a time field
static int manualState;                // on/off value of a manual command
static ViInt16 chanFlags[kChannels];   // 1 for a selected channel
static ViUInt16 chanState[kChannels];  // channel states from the driver
static char msgBuf[256];               // driver text: error or self-test message
static InstrRecord* curInstr;          // the module in use; null until one is chosen
static InstrRecord instrTable[kMaxInstruments];  // instruments kept by discovery
static ViUInt32 instrCount;                      // records collected in discovery's working array
static ViSession rmSession;                      // VISA default resource manager
static char rsrcDesc[VI_FIND_BUFLEN];            // descriptor of the current search match
static ViFindList findList;                      // the search in progress
static ViUInt32 findCount;                       // matches of the search
static ViStatus visaStatus;                      // last VISA status discovery tested
static int listIndex;               // selection list: item count, then the chosen value
static int listedCount;             // ORVEX-2 modules in the selection list
static char driverRev[256];         // driver revision text
static char instrRev[256];          // instrument revision text (never shown)
static int savedSelect[kChannels];  // help snapshot: selection boxes
static float savedTime[kChannels];  // help snapshot: time fields
static float savedCommonTime;       // help snapshot: common time field
static int selfTestRunning;         // the gate is held shut until the self-test ends

static const char kPanelFile[] = "orvex.uir";
static const char kHelpFile[] = "ORVEX.hlp";
static const char kHtmlHelpFile[] = "ORVEX.chm";
static const char kVersion[] = "1.02";
static const char kModuleTitle[] = "Модуль ORVEX-2";

static void resetAll(void);
static int readStates(void);

// Every opening of the gate; none while the self-test runs.
static void openGate(void) {
  if (!selfTestRunning) pollEnabled = 1;
}

// Once a menu action, Reset, a help request or a change of module is over,
// the states are read again when a module is open.
static void resumeStateReads(void) {
  if (instrSession != 0 && !demoMode) openGate();
}

// ---------------------------------------------------------------------------
// Error report and refusals

// Reports a failed driver call: lights the error indicator, shows the driver's
// text and opens the polling gate again, so the states are read on the next tick.
int osch_orvex(ViStatus failing) {
  SetCtrlVal(panels[0], MAIN_ERROR_LED, 1);
  tlorvex_error_message(instrSession, failing, msgBuf);
  MessagePopup("Сообщение об ошибке", msgBuf);
  openGate();
  return 0;
}

// In demo mode there is no module to talk to; nothing else changes.
static int demoRefusal(void) {
  MessagePopup(kModuleTitle, "Панель находится в демо-режиме");
  return 0;
}

// ---------------------------------------------------------------------------
// Context help

// Help context of each main-panel control 2..129; every other ID has none.
static const unsigned int mainHelpContext[MAIN_LAST_ID - MAIN_FIRST_ID + 1] = {
    119, 113, 150, 0,   172, 125, 0,   172,  // 2..9
    172, 172, 126, 172, 172, 128, 172, 172,  // 10..17
    172, 127, 172, 172, 0,   172, 0,   172,  // 18..25
    0,   0,   172, 172, 0,   172, 172, 172,  // 26..33
    172, 172, 172, 172, 172, 0,   172, 0,    // 34..41
    112, 173, 173, 173, 173, 173, 173, 173,  // 42..49
    173, 173, 173, 173, 173, 173, 173, 173,  // 50..57
    173, 173, 173, 173, 173, 173, 173, 173,  // 58..65
    173, 171, 171, 171, 171, 171, 171, 171,  // 66..73
    171, 174, 171, 174, 171, 174, 171, 174,  // 74..81
    171, 174, 171, 174, 171, 174, 171, 174,  // 82..89
    171, 174, 171, 174, 171, 174, 171, 174,  // 90..97
    171, 174, 171, 174, 171, 174, 171, 174,  // 98..105
    171, 174, 0,   174, 0,   174, 0,   174,  // 106..113
    0,   174, 0,   174, 0,   174, 179, 129,  // 114..121
    174, 188, 182, 178, 177, 180, 176, 181,  // 122..129
};

// The help-mode prefix of every control callback but the timer: when help is
// armed, the event shows the control's help instead of doing the work.
static bool helpRequested(int panel, int control) {
  if (!helpMode) return false;
  helpMode = 0;
  SetMouseCursor(CURSOR_NORMAL);
  HelpWop(panel, control);
  return true;
}

void W_HELP3(int, int, void*, int) {
  pollEnabled = 0;
  SetMouseCursor(CURSOR_HELP);
  helpMode = 1;
  noteStatesStopped(panels[0]);  // until the help request is over
}

// Shows the control's topic. The channel settings are saved first and written
// back by a deferred call, after the run-time has carried out the click.
int HelpWop(int panel, int control) {
  unsigned int context = 0;
  TekUst1();
  if (panel == panels[0]) {
    if (control >= MAIN_FIRST_ID && control <= MAIN_LAST_ID)
      context = mainHelpContext[control - MAIN_FIRST_ID];
  } else if (panel == panels[1]) {
    if (control == SELECT_OK)
      context = 108;
    else if (control == SELECT_LIST)
      context = 106;
    else if (control == SELECT_CLOSE)
      context = 107;
  }
  SystemHelp(kHelpFile, HELP_CONTEXTPOPUP, context, nullptr);
  PostDeferredCall(TekUst2, &status);
  resumeStateReads();
  return 0;
}

void TekUst1(void) {
  for (int i = 0; i < kChannels; i++) {
    GetCtrlVal(panels[0], selCtrl[i], &savedSelect[i]);
    GetCtrlVal(panels[0], timeCtrl[i], &savedTime[i]);
  }
  GetCtrlVal(panels[0], MAIN_COMMON_TIME, &savedCommonTime);
}

void TekUst2(void*) {
  for (int i = 0; i < kChannels; i++) {
    SetCtrlVal(panels[0], selCtrl[i], savedSelect[i]);
    SetCtrlVal(panels[0], timeCtrl[i], static_cast<double>(savedTime[i]));
  }
  SetCtrlVal(panels[0], MAIN_SELF_TEST, 0);
  SetCtrlVal(panels[0], MAIN_COMMON_TIME, static_cast<double>(savedCommonTime));
  ProcessSystemEvents();
}

// Controls whose only callback work is context help. A click that asked for
// help is swallowed (non-zero), so it does not also tick the box it landed on.
int W1(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_LEFT_CLICK) return 0;
  return helpRequested(panel, control) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// VXI discovery

static const char kSearchExpression[] = "?*VXI[0-9]*::?*INSTR";

// Searches the VXI system and keeps the instruments in slots 1 to 12 in
// instrTable. Returns how many were kept, or the negative VISA status.
ViInt32 FindVISAinstruments(void) {
  instrCount = 0;  // each search collects into a fresh working array
  visaStatus = viOpenDefaultRM(&rmSession);
  if (visaStatus < 0) return visaStatus;

  visaStatus = viFindRsrc(rmSession, kSearchExpression, &findList, &findCount, rsrcDesc);
  if (visaStatus < 0) {
    viClose(rmSession);
    rmSession = 0;
    return visaStatus;
  }

  InstrRecord* work = static_cast<InstrRecord*>(calloc(kMaxInstruments, sizeof(InstrRecord)));
  if (work == nullptr) {
    viClose(findList);
    viClose(rmSession);
    rmSession = 0;
    return VI_ERROR_ALLOC;
  }

  for (ViUInt32 match = 0; match < findCount; match++) {
    visaStatus = viOpen(rmSession, rsrcDesc, VI_NO_LOCK, VI_TMO_IMMEDIATE, &instrSession);
    if (visaStatus < 0) {
      viClose(findList);
      viClose(rmSession);
      rmSession = 0;
      free(work);
      return visaStatus;
    }

    // Once the working array is full, further matches are still walked but
    // examined into a scratch record that is never kept.
    InstrRecord scratch = {};
    const bool full = instrCount >= static_cast<ViUInt32>(kMaxInstruments);
    InstrRecord* cur = full ? &scratch : &work[instrCount];

    // Interface type: the leading letters of the descriptor, at most 11.
    size_t n = 0;
    while (n < sizeof cur->intfType - 1 && static_cast<signed char>(rsrcDesc[n]) >= 'A') {
      cur->intfType[n] = rsrcDesc[n];
      n++;
    }
    cur->intfType[n] = '\0';

    // Interface number: the whole run of digits just before the first ':'
    // (VXI12::5::INSTR is interface 12). A number too large for the 16-bit
    // field, or no digit there, leaves the field alone.
    const char* colon = strchr(rsrcDesc, ':');
    if (colon != nullptr) {
      const char* digits = colon;
      while (digits > rsrcDesc && digits[-1] >= '0' && digits[-1] <= '9') digits--;
      unsigned long number = 0;
      bool fits = digits < colon;
      for (const char* d = digits; fits && d < colon; d++) {
        number = number * 10 + static_cast<unsigned long>(*d - '0');
        fits = number <= 0xFFFF;
      }
      if (fits) cur->intfNum = static_cast<ViUInt16>(number);
    }

    // A slot that cannot be read counts as one VISA cannot tell (-1).
    ViInt16 slot = -1;
    viGetAttribute(instrSession, VI_ATTR_SLOT, &slot);
    if (static_cast<ViUInt16>(slot) < 13) {
      cur->slot = static_cast<ViUInt16>(slot);
      viGetAttribute(instrSession, VI_ATTR_MAINFRAME_LA, &cur->mainframeLA);
      const size_t length = strnlen(rsrcDesc, sizeof cur->rsrcName - 1);
      memcpy(cur->rsrcName, rsrcDesc, length);
      cur->rsrcName[length] = '\0';
      viGetAttribute(instrSession, VI_ATTR_VXI_LA, &cur->la);
      viGetAttribute(instrSession, VI_ATTR_MODEL_CODE, &cur->modelCode);
      cur->modelCode &= 0xFFF;
      if (!full) instrCount++;
    }
    viClose(instrSession);

    if (match + 1 < findCount) {
      visaStatus = viFindNext(findList, rsrcDesc);
      if (visaStatus < 0) {
        viClose(findList);
        viClose(rmSession);
        rmSession = 0;
        free(work);
        return visaStatus;
      }
    }
  }

  // Slot 0 holds the mainframe's controller: collected, never kept.
  ViInt32 kept = 0;
  for (ViUInt32 i = 0; i < instrCount; i++) {
    if (work[i].slot == 0) continue;
    instrTable[kept] = work[i];
    instrTable[kept].session = 0;
    kept++;
  }
  free(work);
  return kept;
}

// Closes every session of the table and the resource manager.
void CloseAllInstruments(void) {
  for (int i = 0; i < kMaxInstruments; i++) {
    if (instrTable[i].session != 0) viClose(instrTable[i].session);
  }
  if (rmSession != 0) viClose(rmSession);
  rmSession = 0;
}

// ---------------------------------------------------------------------------
// Module selection, session and reset

// Lists the ORVEX-2 modules of instrTable; each item's value is its table index.
int SetListInstrs(void) {
  int count = 0;
  ClearListCtrl(panels[1], SELECT_LIST);
  for (int i = 0; i < kMaxInstruments; i++) {
    const InstrRecord& r = instrTable[i];
    if (r.la == 0 || (r.modelCode & 0xFFF) != kOrvexModelCode) continue;
    char line[64];
    snprintf(line, sizeof line, "%8i%13i%13i%13i%11X", r.intfNum, r.mainframeLA, r.slot, r.la,
             static_cast<unsigned>(r.modelCode));
    InsertListItem(panels[1], SELECT_LIST, -1, line, i);
    count++;
  }
  return count;
}

// Opens a driver session on the module chosen in the selection list, closing
// the one that was open. 0 when a session is open on it, else -1.
int SetCurInstr(void) {
  GetNumListItems(panels[1], SELECT_LIST, &listIndex);
  if (listIndex == 0) return -1;
  if (GetCtrlVal(panels[1], SELECT_LIST, &listIndex) != 0) return -1;
  if (listIndex < 0 || listIndex >= kMaxInstruments) return -1;
  if (instrTable[listIndex].modelCode != kOrvexModelCode) return -1;

  InstrRecord* opened = curInstr;  // the record the open session belongs to
  curInstr = &instrTable[listIndex];

  if (instrSession != 0) {
    resetAll();
    tlorvex_close(instrSession);
    if (opened != nullptr) opened->session = 0;
    instrSession = 0;
  }
  noteStatesOfNewSession(panels[0]);

  const ViStatus initStatus = tlorvex_init(curInstr->rsrcName, VI_TRUE, VI_TRUE, &instrSession);
  if (initStatus != 0) {
    tlorvex_error_message(instrSession, initStatus, msgBuf);
    MessagePopup("Панель инструмента ORVEX-2", msgBuf);
    if (initStatus < 0) {
      instrSession = 0;
      SetCtrlVal(panels[0], MAIN_MODULE_LED, 0);
      return -1;
    }
  }

  curInstr->session = instrSession;
  SetCtrlVal(panels[0], MAIN_INTF_NUM, static_cast<int>(curInstr->intfNum));
  SetCtrlVal(panels[0], MAIN_MAINFRAME_LA, static_cast<int>(curInstr->mainframeLA));
  SetCtrlVal(panels[0], MAIN_SLOT, static_cast<int>(curInstr->slot));
  SetCtrlVal(panels[0], MAIN_MODULE_LED, 1);
  // The display shows what the module does from the first second.
  if (!demoMode) openGate();
  if (pollEnabled) readStates();
  return 0;
}

int SI_ok(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (helpRequested(panel, control)) return 0;
  SetCurInstr();
  resumeStateReads();
  return 0;
}

// A help request must not open the module: the press that asked for help is
// swallowed (non-zero), so the commit of its release never comes.
int SelList(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT && event != EVENT_LEFT_CLICK) return 0;
  if (helpRequested(panel, control)) return event == EVENT_LEFT_CLICK ? 1 : 0;
  SetCurInstr();
  resumeStateReads();
  return 0;
}

void W_Selekt(int, int, void*, int) {
  pollEnabled = 0;
  listedCount = SetListInstrs();
  DisplayPanel(panels[1]);
  resumeStateReads();
}

// Returns the panels to their defaults and resets the open module. The gate
// stays closed afterwards unless the reset fails and is reported.
static void resetAll(void) {
  pollEnabled = 0;
  DefaultPanel(panels[0]);
  DefaultPanel(panels[1]);
  DefaultPanel(panels[2]);
  noteStatesStopped(panels[0]);  // the states shown are the defaults now
  // With no module chosen yet the identity fields keep their defaults.
  if (curInstr != nullptr) {
    SetCtrlVal(panels[0], MAIN_INTF_NUM, static_cast<int>(curInstr->intfNum));
    SetCtrlVal(panels[0], MAIN_MAINFRAME_LA, static_cast<int>(curInstr->mainframeLA));
    SetCtrlVal(panels[0], MAIN_SLOT, static_cast<int>(curInstr->slot));
    // The module indicator says whether a session is open, also after a failed open.
    SetCtrlVal(panels[0], MAIN_MODULE_LED, instrSession != 0 ? 1 : 0);
  }
  ProcessDrawEvents();
  status = tlorvex_reset(instrSession);
  if (status < 0) osch_orvex(status);
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

int WinMain(void* hInstance, void*, char*, int) {
  pollEnabled = 0;
  if (InitCVIRTEEx(hInstance, nullptr, nullptr) == 0) return -1;

  demoMode = 0;
  if (FindVISAinstruments() <= 0) {
    demoMode = 1;
    MessagePopup("Инструмент",
                 "Инструмент не найден.\nУправляющая панель запускается в демо-режиме");
  }
  instrSession = 0;  // discovery left the handle of an instrument it has closed

  if ((panels[0] = LoadPanel(0, kPanelFile, PANEL_MAIN)) < 0) return -1;
  if ((panels[1] = LoadPanel(panels[0], kPanelFile, PANEL_SELECT)) < 0) return -1;
  if ((panels[2] = LoadPanel(panels[0], kPanelFile, PANEL_ABOUT)) < 0) return -1;
  noteStatesStopped(panels[0]);  // nothing read yet: the cells are not current
  DisplayPanel(panels[0]);

  listedCount = SetListInstrs();
  if (listedCount <= 1)
    SetCurInstr();
  else
    DisplayPanel(panels[1]);

  RunUserInterface();
  DiscardPanel(panels[0]);  // takes its child panels with it
  return 0;
}

// "Включены каналы 2, 3." for the channels that are on now, read at this
// moment; empty when none is, or when they cannot be read (no module, demo
// mode, the self-test running, the read failing). Leaving does not switch
// them off: that is the operator's to decide.
static const char* channelsLeftOn(void) {
  static char line[128];
  line[0] = '\0';
  if (instrSession == 0 || demoMode || selfTestRunning) return line;
  ViUInt16 now[kChannels] = {};
  if (tlorvex_state(instrSession, now) != 0) return line;
  int on[kChannels];
  int count = 0;
  for (int i = 0; i < kChannels; i++)
    if (now[i] == 1) on[count++] = i + 1;
  if (count == 0) return line;
  size_t used = static_cast<size_t>(
      snprintf(line, sizeof line, count == 1 ? "Включён канал %d" : "Включены каналы %d", on[0]));
  for (int k = 1; k < count && used < sizeof line; k++)
    used += static_cast<size_t>(snprintf(line + used, sizeof line - used, ", %d", on[k]));
  if (used < sizeof line - 1) strcat(line, ".");
  return line;
}

// After a close that failed: a module that cannot be closed (a dead cable)
// must not keep the operator in, so leaving without closing is offered; the
// answer "no" is the default. No state is read while the question is open.
static int leaveWithoutClosing(void) {
  pollEnabled = 0;
  if (ConfirmPopup("Приборная панель ORVEX",
                   "Сеанс модуля не закрыт. Завершить работу, не закрывая его?") != 0)
    return 1;
  openGate();  // as the error report left it
  return 0;
}

// Every way out ends here: confirmation, then the driver session is closed.
// A close that fails or warns is reported and the program keeps running,
// unless the operator then chooses to leave without closing.
int CloseCallback(int, int event, void*, int, int) {
  if (event != EVENT_CLOSE) return 0;
  const char* on = channelsLeftOn();
  char question[192];
  snprintf(question, sizeof question, "%s%sЗавершить работу с ORVEX ?", on,
           on[0] != '\0' ? "\n" : "");
  if (ConfirmPopup("Приборная панель ORVEX", question) == 0) return 0;
  pollEnabled = 0;
  if (instrSession != 0) {
    status = tlorvex_close(instrSession);
    if (status != 0) {
      osch_orvex(status);
      if (!leaveWithoutClosing()) return status;
      QuitUserInterface(0);
      return status;
    }
  }
  QuitUserInterface(0);
  return 0;
}

int clouse_main(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (helpRequested(panel, control)) return 0;
  CloseCallback(panels[0], EVENT_CLOSE, nullptr, 0, 0);
  return 0;
}

void MnuProgExit(int, int, void*, int) {
  CloseCallback(panels[0], EVENT_CLOSE, nullptr, 0, 0);
}

// Hides the child panel the button sits on; it keeps its contents.
int ClosePanelCallback(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (helpRequested(panel, control)) return 0;
  HidePanel(panel);
  return 0;
}

// ---------------------------------------------------------------------------
// Channel commands
//
// Every command: event test, help, demo refusal, then the gate is closed and
// the error indicator cleared while it talks to the module. Any non-zero
// driver status, warnings included, is reported and returned.

static void beginCommand(void) {
  pollEnabled = 0;
  SetCtrlVal(panels[0], MAIN_ERROR_LED, 0);
}

static int noChannelRefusal(void) {
  MessagePopup(kModuleTitle, "Укажите номер канала");
  openGate();
  return 0;
}

static int endCommand(void) {
  if (status != 0) {
    osch_orvex(status);
    return status;
  }
  openGate();
  return 0;
}

// A time field whose last entry was refused stops the command before
// anything is sent or changed: one message names the field, the entry and
// why, and the field gets the focus. `channel` 0 is the common time field.
// Non-zero when refused.
static int timeRefused(int control, int channel) {
  char typed[64];
  if (GetRefusedEntry(panels[0], control, typed, sizeof typed) != 1) return 0;
  const orvextime::Judgement j = orvextime::judgeCommandTime(typed);
  char field[32];
  if (channel == 0)
    snprintf(field, sizeof field, "Общее время");
  else
    snprintf(field, sizeof field, "Время канала %d", channel);
  const std::string lowest = orvextime::decimalText(orvextime::kCommandTime.minimum, 3, ',');
  const std::string highest = orvextime::decimalText(orvextime::kCommandTime.maximum, 3, ',');
  char text[400];
  if (j.verdict == orvextime::Verdict::NotCarried)
    snprintf(text, sizeof text,
             "%s не принято: «%s». Так точно время не передаётся; ближайшие точные — %s и %s с.",
             field, typed, orvextime::decimalText(j.below, 3, ',').c_str(),
             orvextime::decimalText(j.above, 3, ',').c_str());
  else
    snprintf(text, sizeof text, "%s не принято: «%s». Допустимо от %s до %s с.%s", field, typed,
             lowest.c_str(), highest.c_str(),
             j.verdict == orvextime::Verdict::TooManyDecimals
                 ? " Время задаётся с точностью 0,001 с."
                 : "");
  // The field still shows the value it had: say so, or the operator reads
  // that value and cannot tell why it is refused.
  float kept = 0;
  if (GetCtrlVal(panels[0], control, &kept) == 0) {
    const size_t used = strlen(text);
    snprintf(text + used, sizeof text - used, " В поле оставлено прежнее значение %s с.",
             orvextime::decimalText(kept, 3, ',').c_str());
  }
  MessagePopup("ORVEX-2", text);
  SetActiveCtrl(panels[0], control);
  return 1;
}

static int isSelected(int index) {
  int selected = 0;
  GetCtrlVal(panels[0], selCtrl[index], &selected);
  return selected != 0;
}

// Single-channel scan: channelNo becomes the lowest selected channel, 0 if none.
static void scanFirstSelected(void) {
  channelNo = 0;
  for (int i = 0; i < kChannels; i++) {
    if (isSelected(i)) {
      channelNo = i + 1;
      break;
    }
  }
}

// Group scan: every entry of chanFlags written, channelNo the last selected channel.
static void scanGroupFlags(void) {
  channelNo = 0;
  for (int i = 0; i < kChannels; i++) {
    chanFlags[i] = static_cast<ViInt16>(isSelected(i));
    if (chanFlags[i]) channelNo = i + 1;
  }
}

// The manual switch reads non-zero for "off": the module gets the inverse.
static int readManualState(void) {
  int switchValue = 0;
  GetCtrlVal(panels[0], MAIN_MANUAL_SWITCH, &switchValue);
  return switchValue != 0 ? 0 : 1;
}

// Programmed start: each selected channel gets its own time, then all start together.
int zap(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (helpRequested(panel, control)) return 0;
  if (demoMode) return demoRefusal();
  for (int i = 0; i < kChannels; i++)
    if (isSelected(i) && timeRefused(timeCtrl[i], i + 1)) return 0;
  beginCommand();
  channelNo = 0;
  for (int i = 0; i < kChannels; i++) {
    if (!isSelected(i)) {
      chanFlags[i] = 0;
      continue;
    }
    chanFlags[i] = 1;
    channelNo = i + 1;
    GetCtrlVal(panels[0], timeCtrl[i], &cmdTime);
    status = tlorvex_set_cmd_time(instrSession, static_cast<ViInt16>(i + 1), cmdTime);
    if (status != 0) {
      osch_orvex(status);
      return status;
    }
  }
  if (channelNo == 0) return noChannelRefusal();
  status = tlorvex_start(instrSession, chanFlags);
  return endCommand();
}

// Timed command on the first selected channel with the common time.
int zap1(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (helpRequested(panel, control)) return 0;
  if (demoMode) return demoRefusal();
  if (timeRefused(MAIN_COMMON_TIME, 0)) return 0;
  beginCommand();
  GetCtrlVal(panels[0], MAIN_COMMON_TIME, &cmdTime);
  scanFirstSelected();
  if (channelNo == 0) return noChannelRefusal();
  status = tlorvex_command(instrSession, static_cast<ViInt16>(channelNo), cmdTime);
  return endCommand();
}

// Timed group command on every selected channel with the common time.
int zap2(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (helpRequested(panel, control)) return 0;
  if (demoMode) return demoRefusal();
  if (timeRefused(MAIN_COMMON_TIME, 0)) return 0;
  beginCommand();
  GetCtrlVal(panels[0], MAIN_COMMON_TIME, &cmdTime);
  scanGroupFlags();
  if (channelNo == 0) return noChannelRefusal();
  status = tlorvex_group_command(instrSession, cmdTime, chanFlags);
  return endCommand();
}

// Manual on/off command on the first selected channel.
int zap3(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (helpRequested(panel, control)) return 0;
  if (demoMode) return demoRefusal();
  beginCommand();
  manualState = readManualState();
  scanFirstSelected();
  if (channelNo == 0) return noChannelRefusal();
  status = tlorvex_manual_cmd(instrSession, static_cast<ViInt16>(channelNo),
                              static_cast<ViInt16>(manualState));
  return endCommand();
}

// Manual on/off group command on every selected channel.
int zap4(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (helpRequested(panel, control)) return 0;
  if (demoMode) return demoRefusal();
  beginCommand();
  manualState = readManualState();
  scanGroupFlags();
  if (channelNo == 0) return noChannelRefusal();
  status = tlorvex_manual_group_cmd(instrSession, static_cast<ViInt16>(manualState), chanFlags);
  return endCommand();
}

static void selectAll(int value) {
  for (int i = 0; i < kChannels; i++) SetCtrlVal(panels[0], selCtrl[i], value);
}

int o_u(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (helpRequested(panel, control)) return 0;
  selectAll(1);
  return 0;
}

// The panel's second "select all" button does what the first does.
int o_u1(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
  return o_u(panel, control, event, callbackData, eventData1, eventData2);
}

int o_u2(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (helpRequested(panel, control)) return 0;
  selectAll(0);
  return 0;
}

// ---------------------------------------------------------------------------
// Self-test, reset and state polling

// Gives control 42 back to the operator and returns it to 0, with the
// keyboard focus on it as before the self-test (never on Reset beside it).
static void releaseSelfTestButton(void) {
  SetCtrlAttribute(panels[0], MAIN_SELF_TEST, ATTR_CTRL_OPERABLE, 1);
  SetCtrlVal(panels[0], MAIN_SELF_TEST, 0);
  SetActiveCtrl(panels[0], MAIN_SELF_TEST);
}

int test(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (helpRequested(panel, control)) return 0;
  if (demoMode) {
    demoRefusal();
    SetCtrlVal(panels[0], MAIN_SELF_TEST, 0);
    return 0;
  }
  pollEnabled = 0;
  selfTestRunning = 1;
  SetCtrlAttribute(panels[0], MAIN_SELF_TEST, ATTR_CTRL_OPERABLE, 0);
  SetMouseCursor(CURSOR_WAIT);
  // Let the run-time show the cursor and the disabled button before the
  // self-test holds the thread.
  ProcessSystemEvents();

  // A self-test call that fails may write neither: it then reads as not passed
  // with no text, never as a pass with a stale message.
  ViInt16 result = -1;
  msgBuf[0] = '\0';
  tlorvex_self_test(instrSession, &result, msgBuf);
  SetCtrlVal(panels[0], MAIN_ERROR_LED, result != 0 ? 1 : 0);
  SetMouseCursor(CURSOR_NORMAL);
  MessagePopup("Результат самоконтроля", msgBuf);

  status = tlorvex_reset(instrSession);
  selfTestRunning = 0;
  if (status != 0) {
    osch_orvex(status);
    releaseSelfTestButton();
    return status;
  }
  releaseSelfTestButton();
  pollEnabled = 1;
  return 0;
}

int reset_main(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (helpRequested(panel, control)) return 0;
  if (demoMode) return demoRefusal();
  resetAll();
  resumeStateReads();
  return 0;
}

// On each tick, while the gate is open, shows the 24 channel states.
// A failing read is reported once; while the reads keep failing, every tick
// tries again and the note beside the states says why, with no pop-up.
// A tick that reads nothing still counts: two in a row make the cells not current.
int teimer(int, int, int event, void*, int, int) {
  if (event != EVENT_TIMER_TICK) return 0;
  // Demo mode, no module open, or the gate closed: nothing to read.
  if (demoMode || instrSession == 0 || !pollEnabled) {
    noteTickWithoutRead(panels[0]);
    return 0;
  }
  return readStates();
}

// One state read through the open gate, on a tick or when a module has just
// been opened.
static int readStates(void) {
  pollEnabled = 0;
  status = tlorvex_state(instrSession, chanState);
  if (status != 0) {
    if (noteStateReadFailed(panels[0], instrSession, status)) {
      osch_orvex(status);
    } else {
      openGate();
    }
    return status;
  }
  for (int i = 0; i < kChannels; i++)
    SetCtrlVal(panels[0], stateCtrl[i], static_cast<int>(chanState[i]));
  noteStatesRead(panels[0]);
  openGate();
  return 0;
}

// ---------------------------------------------------------------------------
// HTML help and About

void W_HELP1(int, int, void*, int) {
  pollEnabled = 0;
  ShowHtmlHelp(kHtmlHelpFile, HH_DISPLAY_TOPIC, 0);
  resumeStateReads();  // the manual is a window of its own
}

// The driver revision is shown only when the query succeeds outright.
void W_HELP2(int, int, void*, int) {
  pollEnabled = 0;
  const ViStatus revision = tlorvex_revision_query(instrSession, driverRev, instrRev);
  if (revision == 0) SetCtrlVal(panels[2], ABOUT_DRIVER, driverRev);
  SetCtrlVal(panels[2], ABOUT_VERSION, kVersion);
  DisplayPanel(panels[2]);
  resumeStateReads();  // the About panel does not hold the program
}

// ---------------------------------------------------------------------------
// Views for what the program adds around the panel (app/module_view.h). They
// read the state; only CancelHelpMode changes it, as the operator's Escape.

const InstrRecord* ListedInstrument(int listValue) {
  if (listValue < 0 || listValue >= kMaxInstruments) return nullptr;
  return instrTable[listValue].la != 0 ? &instrTable[listValue] : nullptr;
}

const InstrRecord* InstrumentInUse(void) {
  return instrSession != 0 ? curInstr : nullptr;
}

int InDemoMode(void) {
  return demoMode;
}

int HelpModeArmed(void) {
  return helpMode;
}

void CancelHelpMode(void) {
  if (!helpMode) return;
  helpMode = 0;
  SetMouseCursor(CURSOR_NORMAL);
}

// The main panel's general topic: what F1 shows where a control has none.
static const unsigned int kMainPanelTopic = 100;

void ShowTopicOf(int panel, int control) {
  unsigned int context = HelpContextOf(panel, control);
  if (context == 0) context = kMainPanelTopic;
  SystemHelp(kHelpFile, HELP_CONTEXTPOPUP, context, nullptr);
}

unsigned int HelpContextOf(int panel, int control) {
  if (panel == panels[0] && control >= MAIN_FIRST_ID && control <= MAIN_LAST_ID)
    return mainHelpContext[control - MAIN_FIRST_ID];
  if (panel == panels[1]) {
    if (control == SELECT_OK) return 108;
    if (control == SELECT_LIST) return 106;
    if (control == SELECT_CLOSE) return 107;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Forced close
//
// The process is told to stop, or its display is gone: the exit's work
// without its question. The session is closed as the exit closes it; a close
// that fails cannot keep the program running now, so it is not reported.

void ForcedClose(void) {
  pollEnabled = 0;
  // Nobody is asked now; the channels still on are said where they are kept.
  const char* on = channelsLeftOn();
  if (on[0] != '\0') orvexaids::noteChannelsLeftOn(on);
  if (instrSession != 0) {
    status = tlorvex_close(instrSession);
    instrSession = 0;
  }
  QuitUserInterface(0);
}
