#include "ui/aids/keyboard.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QShortcut>

#include "ui/runtime/runtime.h"

namespace orvexaids {
namespace {

// Menu items that get a shortcut, by the callback they run.
struct MenuShortcut {
  const char* callback;
  QKeySequence keys;
};

void openFirstMenu(QMenuBar* bar) {
  for (QAction* action : bar->actions()) {
    if (!action->menu() || !action->isVisible()) continue;
    bar->setFocus(Qt::MenuBarFocusReason);
    bar->setActiveAction(action);
    return;
  }
}

// The Cyrillic letter on the same key of the Russian layout as a Latin
// letter; 0 for any other key.
QChar russianLetterOnKey(int key) {
  static const char16_t onLetters[] = u"фисвуапршолдьтщзйкыегмцчня";  // keys A..Z
  if (key < Qt::Key_A || key > Qt::Key_Z) return QChar();
  return QChar(onLetters[key - Qt::Key_A]);
}

// Alt with a letter while the keyboard is on a Latin layout: the menus'
// mnemonics are Russian, so the letter on the same key of the Russian layout
// opens the menu it marks (Alt+C opens «&Справка», as it does under the
// Russian layout). True when a menu was opened.
bool openMenuByRussianKey(QMenuBar* bar, const QKeyEvent* key) {
  if (key->modifiers() != Qt::AltModifier) return false;
  const QChar letter = russianLetterOnKey(key->key());
  if (letter.isNull()) return false;
  for (QAction* action : bar->actions()) {
    if (!action->menu() || !action->isVisible() || !action->isEnabled()) continue;
    const QString text = action->text();
    const qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp < 0 || amp + 1 >= text.size() || text[amp + 1].toLower() != letter) continue;
    bar->setFocus(Qt::MenuBarFocusReason);
    bar->setActiveAction(action);
    return true;
  }
  return false;
}

// The control a widget belongs to (it or one of its ancestors); 0 when none.
int controlOf(const orvexui::Panel& panel, QWidget* widget) {
  for (QWidget* w = widget; w != nullptr && w != panel.window; w = w->parentWidget()) {
    for (const auto& [id, control] : panel.controls)
      if (control.widget == w) return id;
  }
  return 0;
}

// Enter on a focused push or tool button presses it; Alt pressed and released
// alone opens the menus.
class PanelKeyFilter : public QObject {
 public:
  PanelKeyFilter(QWidget* window, QMenuBar* bar) : QObject(window), bar_(bar) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      // A key with Alt (a mnemonic, say) is seen here even when a shortcut takes it.
      if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Alt) altAlone_ = false;
    } else if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      altAlone_ = key->key() == Qt::Key_Alt && !key->isAutoRepeat();
      // Taken here, it also never reaches a focused field as a typed letter.
      if (bar_ && openMenuByRussianKey(bar_, key)) return true;
      auto* button = qobject_cast<QAbstractButton*>(watched);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && button &&
          button->hasFocus() && !qobject_cast<QCheckBox*>(button) &&
          !qobject_cast<QRadioButton*>(button) && button->isEnabled()) {
        button->animateClick();
        return true;
      }
    } else if (event->type() == QEvent::KeyRelease && bar_) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Alt && altAlone_ &&
          (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier) {
        altAlone_ = false;
        openFirstMenu(bar_);
        return true;
      }
    }
    return false;
  }

 private:
  QPointer<QMenuBar> bar_;
  bool altAlone_ = false;
};

}  // namespace

void installKeyboard(orvexui::Panel& panel, const KeyboardActions& actions) {
  QWidget* window = panel.window;
  if (!window) return;
  const int handle = panel.handle;

  static const MenuShortcut menuShortcuts[] = {
      {"W_HELP3", QKeySequence(Qt::SHIFT | Qt::Key_F1)},
      {"MnuProgExit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
  };
  for (const orvexui::PanelMenuItem& item : panel.menuItems) {
    for (const MenuShortcut& m : menuShortcuts)
      if (item.action && item.callbackName == QLatin1String(m.callback)) {
        item.action->setShortcut(m.keys);
        item.action->setShortcutContext(Qt::WindowShortcut);
        window->addAction(item.action);  // reachable while the menu is closed
      }
  }

  auto* main = qobject_cast<QMainWindow*>(window);
  QMenuBar* bar = main ? main->menuBar() : nullptr;
  if (bar) {
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), window);
    QObject::connect(f10, &QShortcut::activated, window, [bar] { openFirstMenu(bar); });
  }

  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), window);
  QObject::connect(f1, &QShortcut::activated, window, [handle, actions] {
    orvexui::Runtime* rt = orvexui::Runtime::instance();
    orvexui::Panel* p = rt ? rt->panel(handle) : nullptr;
    if (p && actions.showHelp) actions.showHelp(handle, controlOf(*p, QApplication::focusWidget()));
  });

  // The close button of a child panel, pressed as the operator would.
  QPointer<QAbstractButton> closeButton;
  for (const auto& [id, control] : panel.controls)
    if (control.callbackName == QLatin1String("ClosePanelCallback"))
      closeButton = qobject_cast<QAbstractButton*>(control.widget.data());
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  QObject::connect(escape, &QShortcut::activated, window, [actions, closeButton] {
    if (actions.helpModeArmed && actions.helpModeArmed()) {
      if (actions.cancelHelpMode) actions.cancelHelpMode();
    } else if (closeButton && closeButton->isEnabled()) {
      closeButton->click();
    }
  });

  // The panel opens with the keyboard focus on its first control in the Tab order.
  for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window) &&
        controlOf(panel, w) != 0) {
      w->setFocus(Qt::TabFocusReason);
      break;
    }
  }

  auto* filter = new PanelKeyFilter(window, bar);
  window->installEventFilter(filter);
  for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(filter);
}

}  // namespace orvexaids
