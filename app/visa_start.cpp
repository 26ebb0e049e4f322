#include "app/visa_start.h"

#include <cstdio>
#include <string>

#include "app/orvex.h"
#include "ui/aids/panel_notes.h"

void startVisa(const char* visaOption) {
  orvexvisa::VisaChoice choice = orvexvisa::chooseVisaLibrary(visaOption);
  orvexvisa::useVisaChoice(choice);
  // Nothing found or refused: said here, and on the status line; started
  // from a desktop entry nobody sees an exit status, so the panel goes on.
  if (!choice.problem.empty()) std::fprintf(stderr, "orvex: %s\n", choice.problem.c_str());
  showVisaChoice(choice);
}

void showVisaChoice(const orvexvisa::VisaChoice& choice) {
  const bool usable = choice.verdict == orvexvisa::VisaVerdict::Usable;
  orvexui::setPanelTitleNote(PANEL_MAIN, usable && choice.simulator ? "имитатор VXI" : "");
  orvexui::setPanelFootNote(PANEL_ABOUT,
                            "Библиотека VISA: " +
                                (usable ? choice.path + (choice.simulator ? " (имитатор VXI)" : "")
                                        : choice.problemRu));
}
