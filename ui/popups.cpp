// Message and confirmation pop-ups: modal, with a nested event loop, so timer
// ticks and deferred calls keep running while the operator reads them.
#include <QMessageBox>
#include <QPushButton>

#include "ui/cp1251_text.h"
#include "ui/panel_runtime.h"
#include "ui/runtime.h"

namespace {

// Gives 1 for a confirmed question, 0 for any other way of closing the box, and
// UIE_NOT_INITIALIZED without a run-time.
int showPopup(uitest::PopupKind kind, const char* title, const char* message) {
  orvexui::Runtime* rt = orvexui::Runtime::instance();
  if (!rt) return UIE_NOT_INITIALIZED;
  const QString shownTitle = orvexui::fromCp1251(title);
  const QString shownText = orvexui::fromCp1251(message);
  // An installed responder answers in place of the operator: it gets the decoded texts as UTF-8,
  // its result is returned as it is, and no box is created.
  if (auto& responder = orvexui::popupResponder()) {
    uitest::PopupRequest request{kind, shownTitle.toStdString(), shownText.toStdString()};
    return responder(request);
  }
  const bool confirm = kind == uitest::PopupKind::Confirm;
  QMessageBox box(confirm ? QMessageBox::Question : QMessageBox::Information, shownTitle, shownText,
                  QMessageBox::NoButton, rt->dialogParent());
  box.setWindowModality(Qt::ApplicationModal);
  QPushButton* yes = nullptr;
  if (confirm) {
    yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    // Enter and Escape both land on the refusal, so confirming takes a deliberate choice.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
  } else {
    box.setDefaultButton(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
  }
  box.exec();
  // The box owns its buttons and is still alive here, so comparing the pointers is valid.
  return confirm && box.clickedButton() == yes ? 1 : 0;
}

}  // namespace

int MessagePopup(const char* title, const char* message) {
  int rc = showPopup(uitest::PopupKind::Message, title, message);
  // Only negative results are passed on as errors; a responder's positive answer still counts as
  // success.
  return rc < 0 ? rc : UIE_NO_ERROR;
}

int ConfirmPopup(const char* title, const char* message) {
  // Checked here as well, because the line below turns every non-zero result into 1 and an error
  // code would read as a yes.
  if (!orvexui::Runtime::instance()) return UIE_NOT_INITIALIZED;
  return showPopup(uitest::PopupKind::Confirm, title, message) != 0 ? 1 : 0;
}
