#include "ui/help/chm_viewer.h"

#include <QFileInfo>
#include <QVBoxLayout>

#include "ui/cp1251_text.h"
#include "ui/data_file_path.h"
#include "ui/help/page_charset.h"
#include "ui/modal_presenter.h"
#include "ui/panel_runtime.h"
#include "ui/runtime.h"

namespace orvexui {
namespace {

const QString kScheme = QStringLiteral("chm");

QUrl chmUrl(const QString& path) {
  QUrl url;
  url.setScheme(kScheme);
  url.setPath(path.startsWith('/') ? path : QLatin1Char('/') + path);
  return url;
}

}  // namespace

ChmBrowser::ChmBrowser(QWidget* parent) : QTextBrowser(parent) {
  // Links are followed here, inside the file; nothing is handed to the desktop.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { follow(url); });
}

void ChmBrowser::follow(const QUrl& url) {
  if (url.scheme() == kScheme) setSource(url);
}

QVariant ChmBrowser::loadResource(int type, const QUrl& name) {
  if (name.scheme() != kScheme || !document_) return QVariant();
  QByteArray bytes;
  if (!document_->read(name.path(), bytes)) {
    if (type == QTextDocument::HtmlResource && document_->damaged())
      return QStringLiteral("<h2>Файл справки повреждён</h2><p>Страницу %1 прочесть не удалось.</p>")
          .arg(name.path().toHtmlEscaped());
    if (type == QTextDocument::HtmlResource)
      return QStringLiteral("<h2>Страница не найдена</h2><p>В файле справки нет страницы %1.</p>")
          .arg(name.path().toHtmlEscaped());
    return QVariant();
  }
  if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource) {
    return decodePage(bytes);
  }
  return bytes;
}

void ChmBrowser::showError(const QString& heading, const QString& detail) {
  clear();
  setHtml(
      QStringLiteral("<h2>%1</h2><p>%2</p>").arg(heading.toHtmlEscaped(), detail.toHtmlEscaped()));
}

bool ChmBrowser::openFile(const QString& path, const QString& displayName) {
  auto document = std::make_unique<ChmDocument>();
  problem_.clear();
  if (!QFileInfo::exists(path)) {
    document_.reset();
    showError(QStringLiteral("Файл справки не найден"),
              QStringLiteral("Нет файла %1.").arg(displayName));
    return false;
  }
  if (!document->open(path)) {
    problem_ = document->problem();
    document_.reset();
    showError(QStringLiteral("Файл справки повреждён"),
              QStringLiteral("%1 не является файлом справки HTML.").arg(displayName));
    return false;
  }
  const QString topic = document->defaultTopic();
  if (topic.isEmpty()) {
    document_.reset();
    showError(QStringLiteral("Файл справки пуст"),
              QStringLiteral("В файле %1 нет ни одной страницы.").arg(displayName));
    return false;
  }
  document_ = std::move(document);
  clearHistory();
  // The same address in a file opened again is read afresh.
  const QUrl url = chmUrl(topic);
  if (source() == url)
    reload();
  else
    setSource(url, QTextDocument::HtmlResource);
  if (document_->damaged()) {  // the reader failed on the first page
    problem_ = document_->problem();
    return false;
  }
  return true;
}

ChmViewer::ChmViewer() : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("htmlHelpViewer"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  browser_ = new ChmBrowser(this);
  layout->addWidget(browser_);
  resize(720, 560);
}

}  // namespace orvexui

int ShowHtmlHelp(const char* helpFile, unsigned int command, unsigned int data) {
  orvexui::Runtime* rt = orvexui::Runtime::instance();
  if (!rt) return UIE_NOT_INITIALIZED;
  if (command != HH_DISPLAY_TOPIC || data != 0) return UIE_BAD_VALUE;
  const QString name = orvexui::fromCp1251(helpFile);
  if (!rt->htmlViewer) rt->htmlViewer = new orvexui::ChmViewer;
  auto* viewer = static_cast<orvexui::ChmViewer*>(rt->htmlViewer.data());
  const std::string path = orvexui::resolveDataFile(name.toStdString());
  const bool opened = viewer->browser()->openFile(QString::fromStdString(path), name);
  viewer->setWindowTitle(QStringLiteral("Справка — %1").arg(name));
  viewer->show();
  viewer->raise();
  orvexui::modalPresenter().present(
      {orvexui::ModalKind::HtmlHelp, viewer->windowTitle(), viewer->browser()->toPlainText()});
  if (!opened) {
    const std::string& problem = viewer->browser()->problem();
    orvexui::reportError("ShowHtmlHelp: cannot open " + path + (problem.empty() ? "" : ": " + problem));
    return QFileInfo::exists(QString::fromStdString(path)) ? UIE_BAD_FILE : UIE_FILE_NOT_FOUND;
  }
  return UIE_NO_ERROR;
}
