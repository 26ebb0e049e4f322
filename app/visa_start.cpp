#include "app/visa_start.h"

#include <cstdio>
#include <string>

#include "app/orvex.h"
#include "ui/aids/panel_notes.h"

bool startVisa(const char* visaOption) {
  orvexvisa::VisaChoice choice;
  std::string error;
  if (!orvexvisa::chooseVisaLibrary(visaOption, &choice, &error)) {
    std::fprintf(stderr, "orvex: %s\n", error.c_str());
    return false;
  }
  // No system VISA found: said in one line; the panel starts in demo mode.
  if (!error.empty()) std::fprintf(stderr, "orvex: %s\n", error.c_str());
  orvexvisa::useVisaChoice(choice);
  showVisaChoice(choice);
  return true;
}

void showVisaChoice(const orvexvisa::VisaChoice& choice) {
  orvexui::setPanelTitleNote(PANEL_MAIN, choice.simulator ? "имитатор VXI" : "");
  orvexui::setPanelFootNote(PANEL_ABOUT, "Библиотека VISA: " +
                                             (choice.path.empty() ? "не найдена" : choice.path) +
                                             (choice.simulator ? " (имитатор VXI)" : ""));
}
