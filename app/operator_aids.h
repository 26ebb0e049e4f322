// What the program adds around the module's own panel for the operator who uses
// it every day: the command journal (on unless the settings turn it off), the
// status line, the keyboard, tooltips from ORVEX.hlp, the journal window, Qt's
// own texts in Russian, and what is remembered between runs. The module's own
// routines keep their order of calls; these hang on the run-time's panel-loaded
// hook and on the driver's journal listener.
#ifndef ORVEX_APP_OPERATOR_AIDS_H
#define ORVEX_APP_OPERATOR_AIDS_H

class QWidget;

namespace orvexaids {

class StatusLine;
class JournalWindow;

// Once, after the run-time has started and before WinMain loads the panels.
void installOperatorAids();

// The main panel's status line and the journal window; null until they exist.
StatusLine* statusLine();
JournalWindow* journalWindow();
// Updates the status line now rather than at its next half-second refresh.
void refreshStatusLine();
// Puts a window of the program fully on the screen the main panel is on.
void placeOnMainScreen(QWidget* window);

// The program is made to end (a signal, the display gone) with channels on:
// `line` ("Включены каналы 2, 3.", Windows-1251) goes to stderr and the journal.
void noteChannelsLeftOn(const char* line);

}  // namespace orvexaids

// Модуль → Журнал команд: shows the journal window.
extern "C" void W_Journal(int menuBar, int menuItem, void* callbackData, int panel);

#endif
