/*
 * Drives the main panel's menus and file dialogs with synthetic mouse and key events aimed at the
 * real widgets, so a menu click goes through menuTitled to the menu bar, while a file dialog is
 * answered from a timer.
 */
#include "menu_actions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "app/orvex.h"
#include "program_fixture.h"

QMenu* menuTitled(const QString& title) {
  auto* main = qobject_cast<QMainWindow*>(uitest::controlWidget(kMain, MAIN_COMMAND)->window());
  if (main == nullptr) return nullptr;
  for (QAction* a : main->menuBar()->actions())
    if (a->menu() && a->text().remove(QLatin1Char('&')) == title) return a->menu();
  return nullptr;
}

// A failed ASSERT returns from this helper only; the calling test runs on.
void clickMenuItem(const QString& menuTitle, const QString& itemText) {
  QMenu* menu = menuTitled(menuTitle);
  ASSERT_NE(menu, nullptr) << menuTitle.toStdString();
  QMenuBar* bar = qobject_cast<QMenuBar*>(menu->parentWidget());
  ASSERT_NE(bar, nullptr);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
  ASSERT_TRUE(uitest::runUntil([&] { return menu->isVisible(); }, 1000));
  QAction* item = nullptr;
  // text() returns a copy, so stripping the mnemonic leaves the menu unchanged; of equal texts the
  // last wins.
  for (QAction* a : menu->actions())
    if (a->text().remove(QLatin1Char('&')) == itemText) item = a;
  ASSERT_NE(item, nullptr) << itemText.toStdString();
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
  uitest::settle();
}

// Call this before the action that opens the dialog: a modal dialog holds up its caller, and the
// timer fires inside the dialog's own event loop.
std::shared_ptr<bool> answerFileDialog(const QString& path) {
  auto answered = std::make_shared<bool>(false);
  auto* poll = new QTimer(qApp);
  auto left = std::make_shared<int>(150);  // three seconds of 20 ms looks
  QObject::connect(poll, &QTimer::timeout, poll, [poll, path, answered, left] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      // Only looks that find no dialog count down; after the 150th the timer goes and the flag
      // stays false.
      if (--*left <= 0) poll->deleteLater();
      return;
    }
    poll->deleteLater();
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      name->setFocus();
      name->setText(path);
      QTest::keyClick(name, Qt::Key_Return);
      *answered = true;
    }
  });
  poll->start(20);
  return answered;
}
