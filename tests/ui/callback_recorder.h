// Recording stand-ins for the application's callbacks: the panels bind them
// by name, each call is logged, and a test can attach an action to a name.
#ifndef ORVEX_TESTS_UI_CALLBACK_RECORDER_H
#define ORVEX_TESTS_UI_CALLBACK_RECORDER_H

#include <functional>
#include <map>
#include <string>
#include <vector>

struct CallbackCall {
  std::string name;
  int panel;    // panel handle (menu callbacks: the panel argument)
  int control;  // control ID (menu callbacks: the item ID; panel callbacks: 0)
  int event;    // event (menu callbacks: the menu bar handle)
  int data1;
  int data2;
};

std::vector<CallbackCall>& callbackLog();
// Runs inside the callback, after the call is logged.
std::map<std::string, std::function<void(const CallbackCall&)>>& callbackActions();
// What a control callback of that name returns to the run-time; 0 when unset.
std::map<std::string, int>& callbackResults();
void resetCallbacks();

// Calls of one callback name with one event.
std::vector<CallbackCall> callsOf(const std::string& name, int event);

#endif
