// Message and confirmation pop-ups: modal, with a nested event loop, so timer
// ticks and deferred calls keep running while the operator reads them.
#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "ui/platform/cp1251_text.h"
#include "ui/runtime/modal_presenter.h"
#include "ui/runtime/panel_runtime.h"
#include "ui/runtime/runtime.h"

namespace orvexui {

int execMessageBox(bool confirm, const QString& title, const QString& text) {
  // Once answered, the keyboard focus goes back where it was.
  QPointer<QWidget> focused = QApplication::focusWidget();
  Runtime* rt = Runtime::instance();
  QMessageBox box(confirm ? QMessageBox::Question : QMessageBox::Information, title, text,
                  QMessageBox::NoButton, rt ? rt->dialogParent() : nullptr);
  box.setWindowModality(Qt::ApplicationModal);
  QPushButton* yes = nullptr;
  if (confirm) {
    yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
  } else {
    box.setDefaultButton(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
  }
  // Never narrower than its title, which the window manager would cut.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const int titleWidth = box.fontMetrics().horizontalAdvance(title) + 160;  // icon, buttons
    grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.exec();
  const int answer = confirm && box.clickedButton() == yes ? 1 : 0;
  if (focused && focused->isVisible() && focused->isEnabled()) {
    focused->window()->activateWindow();
    focused->setFocus(Qt::PopupFocusReason);
  }
  return answer;
}

}  // namespace orvexui

namespace {

int showPopup(orvexui::ModalKind kind, const char* title, const char* message) {
  orvexui::Runtime* rt = orvexui::Runtime::instance();
  if (!rt) return UIE_NOT_INITIALIZED;
  if (rt->terminating()) return 0;  // nobody is there to answer: no, at once
  return orvexui::modalPresenter().present(
      {kind, orvexui::fromCp1251(title), orvexui::fromCp1251(message)});
}

}  // namespace

int MessagePopup(const char* title, const char* message) {
  int rc = showPopup(orvexui::ModalKind::Message, title, message);
  return rc < 0 ? rc : UIE_NO_ERROR;
}

int ConfirmPopup(const char* title, const char* message) {
  if (!orvexui::Runtime::instance()) return UIE_NOT_INITIALIZED;
  return showPopup(orvexui::ModalKind::Confirm, title, message) != 0 ? 1 : 0;
}
