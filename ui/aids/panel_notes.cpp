/*
 * Keeps texts by panel resource id and adds them to a window's title or below its contents. The
 * setters change only the stored texts, so a window that already has its notes stays as it is.
 * applyPanelNotes() appends, and a second call for the same window would add them twice.
 */
#include "ui/aids/panel_notes.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <map>

namespace orvexui {

namespace {

struct Notes {
  std::map<int, std::string> titles;
  std::map<int, std::string> feet;
};

// Built at the first call, so a setter may run at any point of the start-up.
Notes& notes() {
  static Notes n;
  return n;
}

// An empty text is never stored, so applyPanelNotes() needs only to find the id.
void setOrErase(std::map<int, std::string>& map, int resourceId, const std::string& text) {
  if (text.empty())
    map.erase(resourceId);
  else
    map[resourceId] = text;
}

// The label goes under everything the form lays out; a form without a layout
// grows by the label's height.
void addFootLine(QWidget* window, const QString& text) {
  // A main window's form is laid out in its central widget.
  QWidget* body = window;
  if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget())
    body = main->centralWidget();
  auto* label = new QLabel(text, body);
  label->setObjectName(kPanelFootNoteName);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  if (auto* grid = qobject_cast<QGridLayout*>(body->layout())) {
    // rowCount() is the index just past the last row; the label spans all columns there.
    grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
  } else if (auto* box = qobject_cast<QBoxLayout*>(body->layout())) {
    box->addWidget(label);
  } else if (body->layout() != nullptr) {
    body->layout()->addWidget(label);
  } else {
    // With a body 400 wide and 300 high and a label 20 high, the label sits at y 300, 384 wide,
    // and the window grows by 28.
    const int top = body->height();
    label->setGeometry(8, top, body->width() - 16, label->sizeHint().height());
    window->resize(window->width(), window->height() + label->sizeHint().height() + 8);
  }
}

}  // namespace

void setPanelTitleNote(int resourceId, const std::string& note) {
  setOrErase(notes().titles, resourceId, note);
}

void setPanelFootNote(int resourceId, const std::string& line) {
  setOrErase(notes().feet, resourceId, line);
}

void applyPanelNotes(int resourceId, QWidget* window) {
  if (window == nullptr) return;
  const Notes& n = notes();
  if (auto title = n.titles.find(resourceId); title != n.titles.end())
    window->setWindowTitle(window->windowTitle() + QStringLiteral(" — ") +
                           QString::fromStdString(title->second));
  if (auto foot = n.feet.find(resourceId); foot != n.feet.end())
    addFootLine(window, QString::fromStdString(foot->second));
}

}  // namespace orvexui
