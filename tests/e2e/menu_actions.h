// What the operator does with the real program's menus and file dialogs: a
// click on a menu of the main panel's menu bar and on its item, and a name
// typed into the next file dialog.
#ifndef ORVEX_TESTS_E2E_MENU_ACTIONS_H
#define ORVEX_TESTS_E2E_MENU_ACTIONS_H

#include <QMenu>
#include <QString>
#include <memory>

// The main panel's menu of that title (mnemonics left out); null when none.
QMenu* menuTitled(const QString& title);

// Opens the menu by a click on the menu bar and clicks its item.
void clickMenuItem(const QString& menuTitle, const QString& itemText);

// Answers the next file dialog by typing `path` into its name field and
// pressing Enter; the flag is set once it was answered.
std::shared_ptr<bool> answerFileDialog(const QString& path);

#endif
