/*
 * Supplies the callbacks that the panels bind by name; each logs its call instead of doing the
 * application's work. A call goes through record, which appends it to the log and then runs the
 * action a test attached to that name; control callbacks afterwards look up their return value.
 * The log, actions and results are shared by the whole process, so resetCallbacks must run between
 * tests that should not see each other's entries.
 */
#include "tests/ui/callback_recorder.h"

std::vector<CallbackCall>& callbackLog() {
  static std::vector<CallbackCall> log;
  return log;
}

std::map<std::string, std::function<void(const CallbackCall&)>>& callbackActions() {
  static std::map<std::string, std::function<void(const CallbackCall&)>> actions;
  return actions;
}

std::map<std::string, int>& callbackResults() {
  static std::map<std::string, int> results;
  return results;
}

void resetCallbacks() {
  callbackLog().clear();
  callbackActions().clear();
  callbackResults().clear();
}

std::vector<CallbackCall> callsOf(const std::string& name, int event) {
  std::vector<CallbackCall> calls;
  for (const CallbackCall& call : callbackLog())
    if (call.name == name && call.event == event) calls.push_back(call);
  return calls;
}

namespace {

void record(const CallbackCall& call) {
  callbackLog().push_back(call);
  auto it = callbackActions().find(call.name);
  // A control callback looks up its result only after this returns, so an action can still set
  // what the very call it handles will return.
  if (it != callbackActions().end() && it->second) it->second(call);
}

}  // namespace

#define CONTROL_CALLBACK(name)                                                          \
  extern "C" int name(int panel, int control, int event, void*, int data1, int data2) { \
    record({#name, panel, control, event, data1, data2});                               \
    auto result = callbackResults().find(#name);                                        \
    return result != callbackResults().end() ? result->second : 0;                      \
  }
// A menu callback has no event of its own: callsOf finds its calls only when given the menu bar
// handle as the event.
#define MENU_CALLBACK(name)                                       \
  extern "C" void name(int menuBar, int item, void*, int panel) { \
    record({#name, panel, item, menuBar, 0, 0});                  \
  }

CONTROL_CALLBACK(test)
CONTROL_CALLBACK(reset_main)
CONTROL_CALLBACK(clouse_main)
CONTROL_CALLBACK(zap)
CONTROL_CALLBACK(zap1)
CONTROL_CALLBACK(zap2)
CONTROL_CALLBACK(zap3)
CONTROL_CALLBACK(zap4)
CONTROL_CALLBACK(o_u)
CONTROL_CALLBACK(o_u1)
CONTROL_CALLBACK(o_u2)
CONTROL_CALLBACK(SI_ok)
CONTROL_CALLBACK(SelList)
CONTROL_CALLBACK(ClosePanelCallback)
CONTROL_CALLBACK(W1)
CONTROL_CALLBACK(teimer)
MENU_CALLBACK(MnuProgExit)
MENU_CALLBACK(W_Selekt)
MENU_CALLBACK(W_HELP1)
MENU_CALLBACK(W_HELP2)
MENU_CALLBACK(W_HELP3)
MENU_CALLBACK(W_Journal)
MENU_CALLBACK(W_Timeline)
MENU_CALLBACK(W_SaveSetup)
MENU_CALLBACK(W_OpenSetup)

extern "C" int CloseCallback(int panel, int event, void*, int data1, int data2) {
  record({"CloseCallback", panel, 0, event, data1, data2});
  return 0;
}
