/*
 * Sends requests to the presenter in use, which is the built-in one with real windows until
 * another is set.
 */
#include "ui/runtime/modal_presenter.h"

namespace orvexui {
namespace {

class WindowPresenter : public ModalPresenter {
 public:
  int present(const ModalRequest& request) override {
    switch (request.kind) {
      case ModalKind::Message:
      case ModalKind::Confirm:
        return execMessageBox(request.kind == ModalKind::Confirm, request.title, request.text);
      case ModalKind::HelpTopic:
        showHelpTopicPopup(request.title, request.text, request.manual, request.page);
        return 0;
      case ModalKind::HtmlHelp:
        return 0;  // the viewer is the window
    }
    return 0;
  }
};

WindowPresenter gWindows;
// Not null at any time, since the setter turns nullptr into gWindows; a replacement must stay
// alive while it is set.
ModalPresenter* gPresenter = &gWindows;

}  // namespace

ModalPresenter& modalPresenter() {
  return *gPresenter;
}

void setModalPresenter(ModalPresenter* presenter) {
  gPresenter = presenter ? presenter : &gWindows;
}

}  // namespace orvexui
