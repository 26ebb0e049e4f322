// What the run-time shows for the operator to read or answer: a message, a
// yes/no question, a help topic, the page the manual viewer opened at. Every
// such window goes through the one presenter in use; the program's presenter
// shows the real windows.
#ifndef ORVEX_UI_MODAL_PRESENTER_H
#define ORVEX_UI_MODAL_PRESENTER_H

#include <QString>

namespace orvexui {

enum class ModalKind { Message, Confirm, HelpTopic, HtmlHelp };

struct ModalRequest {
  ModalKind kind;
  QString title;
  QString text;  // the message, the help topic's body, the viewer's page as plain text
  // A help topic that points to a page of the manual: the manual's file and the page.
  QString manual;
  QString page;
};

class ModalPresenter {
 public:
  virtual ~ModalPresenter() = default;
  // Message and Confirm return once answered (Confirm: non-zero is yes).
  // HelpTopic shows the topic. HtmlHelp tells which page the (non-modal)
  // viewer, already on screen, opened at.
  virtual int present(const ModalRequest& request) = 0;
};

ModalPresenter& modalPresenter();
// Replaces the presenter (not owned); nullptr brings the real windows back.
void setModalPresenter(ModalPresenter* presenter);

// The real windows behind the program's presenter.
int execMessageBox(bool confirm, const QString& title, const QString& text);
// With a page, the pop-up offers to open the manual there.
void showHelpTopicPopup(const QString& title, const QString& body, const QString& manual = {},
                        const QString& page = {});

}  // namespace orvexui

#endif
