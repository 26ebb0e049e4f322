// SystemHelp: the topic of one context number of ORVEX.hlp in a small pop-up
// at the mouse, closed by a click or Esc.
#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <map>

#include "ui/platform/cp1251_text.h"
#include "ui/platform/data_file_path.h"
#include "ui/help/chm_viewer.h"
#include "ui/help/help_file.h"
#include "ui/runtime/modal_presenter.h"
#include "ui/runtime/panel_runtime.h"
#include "ui/runtime/runtime.h"

namespace {

class HelpTopicPopup : public QFrame {
 public:
  HelpTopicPopup(const QString& title, const QString& body, const QString& manual,
                 const QString& page)
      : QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("helpTopicPopup"));
    setWindowTitle(title);  // what a screen reader and the window list call it
    setFrameShape(QFrame::Box);
    setStyleSheet(
        QStringLiteral("#helpTopicPopup { background: #fffde8; border: 1px solid #606060; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    auto* heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);  // "&" and "<" in a title are text
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(heading);
    QString html;
    for (const QString& paragraph : body.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts))
      html += QStringLiteral("<p>") + paragraph.toHtmlEscaped().replace('\n', ' ') +
              QStringLiteral("</p>");
    auto* text = new QLabel(html, this);
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    text->setMinimumWidth(320);
    text->setMaximumWidth(460);
    layout->addWidget(text);
    if (!page.isEmpty()) {
      // The topic tells more in the manual: one click closes the topic and
      // opens the manual at that page.
      auto* more =
          new QLabel(QStringLiteral("<a href=\"more\">Подробнее — в руководстве</a>"), this);
      more->setObjectName(QStringLiteral("manualLink"));
      more->setTextFormat(Qt::RichText);
      more->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
      connect(more, &QLabel::linkActivated, this, [this, manual, page] {
        close();
        orvexui::openManualAt(manual, page);
      });
      layout->addWidget(more);
      link_ = more;
    }
  }

 protected:
  // A click closes the topic, except on the link: the link acts on the
  // release, and a topic closed (and deleted) at the press would never see it.
  void mousePressEvent(QMouseEvent* event) override {
    if (link_ && link_->geometry().contains(event->position().toPoint())) return;
    close();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape)
      close();
    else
      QFrame::keyPressEvent(event);
  }

 private:
  QLabel* link_ = nullptr;
};

// A pop-up opened while the operator still holds the button (help asked for
// by the press on a control) would take the release from that control and
// leave it half-pressed; it shows once the button is up, after the control
// has had its release.
class ShowWhenButtonsUp : public QObject {
 public:
  explicit ShowWhenButtonsUp(HelpTopicPopup* popup) : QObject(popup), popup_(popup) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonRelease && type != QEvent::MouseMove) return false;
    if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton) return false;
    qApp->removeEventFilter(this);
    QPointer<HelpTopicPopup> popup = popup_;
    QTimer::singleShot(0, popup, [popup] { popup->show(); });
    deleteLater();
    return false;
  }

 private:
  QPointer<HelpTopicPopup> popup_;
};

void showOnceMouseIsUp(HelpTopicPopup* popup) {
  if (QGuiApplication::mouseButtons() == Qt::NoButton)
    popup->show();
  else
    new ShowWhenButtonsUp(popup);
}

}  // namespace

void orvexui::showHelpTopicPopup(const QString& title, const QString& body, const QString& manual,
                                 const QString& page) {
  auto* popup = new HelpTopicPopup(title, body, manual, page);
  popup->adjustSize();
  QPoint at = QCursor::pos() + QPoint(12, 12);
  if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
    const QRect area = screen->availableGeometry();
    at.setX(qMin(at.x(), area.right() - popup->width()));
    at.setY(qMin(at.y(), area.bottom() - popup->height()));
  }
  popup->move(at);
  showOnceMouseIsUp(popup);
}

namespace {

void showTopic(const QString& title, const QString& body, const QString& manual = {},
               const QString& page = {}) {
  orvexui::modalPresenter().present({orvexui::ModalKind::HelpTopic, title, body, manual, page});
}

// The manual that goes with a help file: the CHM file of the same name beside it.
QString manualBeside(const std::string& helpPath) {
  return QString::fromStdString(std::filesystem::path(helpPath).replace_extension(".chm").string());
}

}  // namespace

int SystemHelp(const char* helpFile, unsigned int command, unsigned long data, const char*) {
  if (!orvexui::Runtime::instance()) return UIE_NOT_INITIALIZED;
  if (command != HELP_CONTEXTPOPUP) return UIE_BAD_VALUE;
  const QString notFound = QStringLiteral("Раздел справки не найден");
  const std::string name = helpFile ? orvexui::fromCp1251(helpFile).toStdString() : std::string();
  std::map<unsigned, HelpTopic> topics;
  std::string error;
  const std::string path = name.empty() ? std::string() : orvexui::resolveDataFile(name);
  if (name.empty() || !readHelpFile(path, topics, error)) {
    orvexui::reportError(error.empty() ? "SystemHelp: no help file named" : error);
    showTopic(notFound, QStringLiteral("Файл справки %1 не найден или повреждён.")
                            .arg(QString::fromStdString(name)));
    return UIE_FILE_NOT_FOUND;
  }
  auto topic = data <= 0xFFFFFFFFul ? topics.find(static_cast<unsigned>(data)) : topics.end();
  if (data == 0 || topic == topics.end()) {
    showTopic(notFound, QStringLiteral("Для этого элемента (контекст %1) в файле %2 нет раздела.")
                            .arg(data)
                            .arg(QString::fromStdString(name)));
    return UIE_BAD_VALUE;
  }
  const QString page = QString::fromStdString(topic->second.page);
  showTopic(QString::fromStdString(topic->second.title), QString::fromStdString(topic->second.body),
            page.isEmpty() ? QString() : manualBeside(path), page);
  return UIE_NO_ERROR;
}
