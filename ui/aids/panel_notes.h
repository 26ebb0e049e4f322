// Notes the start-up adds around the program's own panels, so that the
// operator sees facts of the run the panels themselves do not carry (which
// VISA library is in use): a note after a panel's window title and a line at
// the foot of a panel. Texts are UTF-8. Applied to every panel loaded after
// they are set.
#ifndef ORVEX_UI_PANEL_NOTES_H
#define ORVEX_UI_PANEL_NOTES_H

#include <string>

class QWidget;

namespace orvexui {

// An empty text removes the note.
void setPanelTitleNote(int resourceId, const std::string& note);
void setPanelFootNote(int resourceId, const std::string& line);

// Adds the notes for `resourceId` to a panel window just built.
void applyPanelNotes(int resourceId, QWidget* window);

// The object name of the foot line's label, for finding it again.
inline constexpr const char* kPanelFootNoteName = "panelFootNote";

}  // namespace orvexui

#endif
