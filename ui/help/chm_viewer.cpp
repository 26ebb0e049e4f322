/*
 * Shows the pages of one CHM file in a window with navigation, contents, index and search, and
 * turns failures into UIE_ codes. ShowHtmlHelp, openManual and openManualAt end in showManual,
 * which reuses a viewer kept in the Runtime. The viewer has its browser open the file, then fills
 * the contents and index from the document the browser holds. Setting a chm: address makes
 * QTextBrowser call loadResource, which reads from that document, so the document must be in place
 * before an address is set. A change of address also marks the words of the last search on the new
 * page.
 */
#include "ui/help/chm_viewer.h"

#include <QAction>
#include <QFileInfo>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

#include "ui/platform/cp1251_text.h"
#include "ui/platform/data_file_path.h"
#include "ui/help/chm_sitemap.h"
#include "ui/help/page_charset.h"
#include "ui/runtime/modal_presenter.h"
#include "ui/runtime/panel_runtime.h"
#include "ui/runtime/runtime.h"

namespace orvexui {
namespace {

const QString kScheme = QStringLiteral("chm");

// "commands.html" and "/commands.html" both give chm:/commands.html, so a page has one address
// whichever way its path was written.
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
  // QTextBrowser has already resolved a relative link against the current page, so a link inside
  // the file arrives with the chm scheme; one with another scheme does nothing.
  if (url.scheme() == kScheme) setSource(url);
}

// QTextBrowser calls this for pages, style sheets and images alike. Only a page that can't be read
// gets an explanatory text in its place; for other types an invalid QVariant leaves the resource
// out and the page still shows.
QVariant ChmBrowser::loadResource(int type, const QUrl& name) {
  if (name.scheme() != kScheme || !document_) return QVariant();
  QByteArray bytes;
  if (!document_->read(name.path(), bytes)) {
    if (type == QTextDocument::HtmlResource && document_->damaged())
      return QStringLiteral(
                 "<h2>Файл справки повреждён</h2><p>Страницу %1 прочесть не удалось.</p>")
          .arg(name.path().toHtmlEscaped());
    if (type == QTextDocument::HtmlResource)
      return QStringLiteral("<h2>Страница не найдена</h2><p>В файле справки нет страницы %1.</p>")
          .arg(name.path().toHtmlEscaped());
    return QVariant();
  }
  // Text is decoded here because its charset has to be worked out from the bytes; images go back
  // raw for Qt to decode.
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

// The new document stays local until it has opened and named a default topic. The earlier failures
// reset document_, so a previous file's pages can't be reached behind the error page.
bool ChmBrowser::openFile(const QString& path, const QString& displayName) {
  auto document = std::make_unique<ChmDocument>(readerPath_);
  // Cleared first, so that a missing file or one without pages leaves no reason from an earlier
  // attempt; showManual then reports the path alone.
  problem_.clear();
  if (!QFileInfo::exists(path)) {
    document_.reset();
    showError(QStringLiteral("Файл справки не найден"),
              QStringLiteral("Нет файла %1.").arg(displayName));
    return false;
  }
  if (!document->open(path)) {
    problem_ = document->problem();
    const bool noReader = document->readerMissing();
    document_.reset();
    if (noReader) {
      // The program is incomplete, not the manual.
      showError(QStringLiteral("Справка не может быть показана"),
                QStringLiteral("Не найдена программа чтения справки orvex-chm-reader; "
                               "переустановите программу."));
      return false;
    }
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
  // Must come before setSource or reload below, since both call loadResource, which reads through
  // document_.
  document_ = std::move(document);
  // Back would otherwise lead to addresses of the previous file, which would now be looked up in
  // this one.
  clearHistory();
  // The same address in a file opened again is read afresh.
  const QUrl url = chmUrl(topic);
  if (source() == url)
    reload();
  else
    setSource(url, QTextDocument::HtmlResource);
  // The page is loaded by the time setSource or reload returns, so damage met while reading it is
  // known here. The document is kept, and loadResource has already supplied the error text.
  if (document_->damaged()) {  // the reader failed on the first page
    problem_ = document_->problem();
    return false;
  }
  return true;
}

bool ChmBrowser::openPage(const QString& path) {
  // Reading the page first keeps the current one on screen when the path isn't in the file;
  // setSource alone would replace it with the "not found" text.
  QByteArray probe;
  if (!document_ || !document_->read(QUrl(path).path(), probe)) return false;
  setSource(chmUrl(path), QTextDocument::HtmlResource);
  return true;
}

ChmViewer::ChmViewer() : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("htmlHelpViewer"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  browser_ = new ChmBrowser(this);

  auto* tools = new QToolBar(this);
  QAction* back = tools->addAction(QStringLiteral("Назад"), browser_, &QTextBrowser::backward);
  back->setShortcut(QKeySequence::Back);
  // Back and Forward start disabled and follow the browser's history signals connected below.
  back->setEnabled(false);
  QAction* forward = tools->addAction(QStringLiteral("Вперёд"), browser_, &QTextBrowser::forward);
  forward->setShortcut(QKeySequence::Forward);
  forward->setEnabled(false);
  QAction* home = tools->addAction(QStringLiteral("Начало"), browser_, &QTextBrowser::home);
  home->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
  layout->addWidget(tools);

  panes_ = new QTabWidget(this);
  contents_ = new QTreeWidget(panes_);
  contents_->setHeaderHidden(true);
  panes_->addTab(contents_, QStringLiteral("Содержание"));

  auto* indexPane = new QWidget(panes_);
  auto* indexColumn = new QVBoxLayout(indexPane);
  indexFilter_ = new QLineEdit(indexPane);
  indexFilter_->setPlaceholderText(QStringLiteral("Слово для поиска в указателе"));
  index_ = new QListWidget(indexPane);
  indexColumn->addWidget(indexFilter_);
  indexColumn->addWidget(index_);
  panes_->addTab(indexPane, QStringLiteral("Указатель"));

  auto* searchPane = new QWidget(panes_);
  auto* searchColumn = new QVBoxLayout(searchPane);
  searchField_ = new QLineEdit(searchPane);
  searchField_->setPlaceholderText(QStringLiteral("Слова для поиска, Enter — найти"));
  results_ = new QListWidget(searchPane);
  searchColumn->addWidget(searchField_);
  searchColumn->addWidget(results_);
  panes_->addTab(searchPane, QStringLiteral("Поиск"));

  auto* split = new QSplitter(this);
  split->addWidget(panes_);
  split->addWidget(browser_);
  split->setStretchFactor(1, 1);
  split->setSizes({220, 600});
  layout->addWidget(split, 1);

  // What a screen reader calls each pane: the tab's own title, the field's hint.
  contents_->setAccessibleName(QStringLiteral("Содержание"));
  index_->setAccessibleName(QStringLiteral("Указатель"));
  indexFilter_->setAccessibleName(indexFilter_->placeholderText());
  searchField_->setAccessibleName(searchField_->placeholderText());
  results_->setAccessibleName(QStringLiteral("Найденные страницы"));
  browser_->setAccessibleName(QStringLiteral("Страница руководства"));
  tools->setAccessibleName(QStringLiteral("Переходы"));

  // Entries without a page, such as bare headings and the "nothing found" row, give an empty
  // string here and leave the browser as it is.
  auto openItemPage = [this](const QString& page) {
    if (!page.isEmpty()) browser_->openPage(page);
  };
  // Following the current item rather than a click lets the arrow keys turn pages too. The item is
  // null when the current one goes away, hence the check.
  connect(contents_, &QTreeWidget::currentItemChanged, this, [openItemPage](QTreeWidgetItem* item) {
    if (item) openItemPage(item->data(0, Qt::UserRole).toString());
  });
  connect(index_, &QListWidget::currentItemChanged, this, [openItemPage](QListWidgetItem* item) {
    if (item) openItemPage(item->data(Qt::UserRole).toString());
  });
  connect(indexFilter_, &QLineEdit::textChanged, this,
          [this](const QString& t) { filterIndex(t); });
  connect(searchField_, &QLineEdit::returnPressed, this, [this] { search(searchField_->text()); });
  connect(results_, &QListWidget::currentItemChanged, this, [openItemPage](QListWidgetItem* item) {
    if (item) openItemPage(item->data(Qt::UserRole).toString());
  });
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] { highlightHits(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  resize(900, 600);
}

// The cached texts and search words go before the browser opens the file: page paths can repeat
// between files, and the first page's sourceChanged would mark the old words. When no document is
// held afterwards, both fill methods just leave their lists empty.
bool ChmViewer::openFile(const QString& path, const QString& displayName) {
  pageTexts_.clear();
  highlighted_.clear();
  results_->clear();
  const bool opened = browser_->openFile(path, displayName);
  fillContents();
  fillIndex();
  return opened;
}

void ChmViewer::fillContents() {
  // Without the blocker, a change of current item during clearing or filling would open a page;
  // fillIndex and search block signals for the same reason.
  QSignalBlocker block(contents_);
  contents_->clear();
  ChmDocument* document = browser_->chm();
  QByteArray bytes;
  if (!document || !document->read(document->contentsFile(), bytes)) return;
  QList<QTreeWidgetItem*> parents;  // the open item of each level
  for (const SitemapEntry& e : readSitemap(decodePage(bytes))) {
    // A level is capped at the number of open ancestors, so a jump can't point past the list.
    // Levels 0, 1, 1, 3 give A, then B and C under A, then D under C: the 3 is cut to 2 because
    // only A and C are open.
    const int level = std::min<int>(e.level, static_cast<int>(parents.size()));
    parents = parents.mid(0, level);
    auto* item =
        parents.isEmpty() ? new QTreeWidgetItem(contents_) : new QTreeWidgetItem(parents.back());
    item->setText(0, e.name);
    item->setData(0, Qt::UserRole, e.page);
    parents.append(item);
  }
  contents_->expandAll();
}

void ChmViewer::fillIndex() {
  QSignalBlocker block(index_);
  index_->clear();
  ChmDocument* document = browser_->chm();
  QByteArray bytes;
  if (!document || !document->read(document->indexFile(), bytes)) return;
  for (const SitemapEntry& e : readSitemap(decodePage(bytes))) {
    auto* item = new QListWidgetItem(e.name, index_);
    item->setData(Qt::UserRole, e.page);
  }
  index_->sortItems();
}

void ChmViewer::filterIndex(const QString& text) {
  QListWidgetItem* first = nullptr;
  for (int row = 0; row < index_->count(); ++row) {
    QListWidgetItem* item = index_->item(row);
    // Empty or blank text is contained in every entry, so clearing the field brings the whole
    // index back.
    const bool shown = item->text().contains(text.trimmed(), Qt::CaseInsensitive);
    item->setHidden(!shown);
    if (shown && !first) first = item;
  }
  if (first) index_->scrollToItem(first);
}

// Returns the title, a line break, then the plain text, with the path standing in for an empty
// title. A page that can't be read is cached as an empty string, so later searches don't try it
// again.
QString ChmViewer::pageText(const QString& path) {
  auto known = pageTexts_.constFind(path);
  if (known != pageTexts_.constEnd()) return *known;
  QByteArray bytes;
  QString text;
  if (browser_->chm() && browser_->chm()->read(path, bytes)) {
    QTextDocument page;
    page.setHtml(decodePage(bytes));
    const QString title = page.metaInformation(QTextDocument::DocumentTitle);
    text = (title.isEmpty() ? path : title) + QLatin1Char('\n') + page.toPlainText();
  }
  pageTexts_.insert(path, text);
  return text;
}

QStringList ChmViewer::search(const QString& words) {
  QSignalBlocker block(results_);
  results_->clear();
  // The words are matched as one phrase, not separately. Collapsing white space here and in the
  // page text lets "open  file" match a page where the two words stand on different lines.
  highlighted_ = words.simplified();
  QStringList titles;
  ChmDocument* document = browser_->chm();
  if (highlighted_.isEmpty() || !document) return titles;
  for (const QString& path : document->pages()) {
    const QString text = pageText(path);
    // Only the part after the title is searched. For an unreadable page the text is empty and
    // titleEnd is -1, so mid(0) is empty too and the page is skipped.
    const qsizetype titleEnd = text.indexOf(QLatin1Char('\n'));
    if (!text.mid(titleEnd + 1).simplified().contains(highlighted_, Qt::CaseInsensitive)) continue;
    auto* item = new QListWidgetItem(text.left(titleEnd), results_);
    item->setData(Qt::UserRole, path);
    titles.append(item->text());
  }
  if (titles.isEmpty()) new QListWidgetItem(QStringLiteral("Ничего не найдено"), results_);
  // 2 is the search pane, the third tab added in the constructor; reordering the tabs must change
  // this number.
  panes_->setCurrentIndex(2);
  // The page already on screen gets no sourceChanged, so it is marked here.
  highlightHits();
  return titles;
}

void ChmViewer::highlightHits() {
  QList<QTextEdit::ExtraSelection> hits;
  if (!highlighted_.isEmpty()) {
    QTextCharFormat marked;
    marked.setBackground(QColor(255, 230, 120));
    // QTextDocument::find ignores case unless asked not to.
    for (QTextCursor at = browser_->document()->find(highlighted_); !at.isNull();
         at = browser_->document()->find(highlighted_, at))
      hits.append({at, marked});
  }
  // Set even when there are no hits, which removes the marks of an earlier search.
  browser_->setExtraSelections(hits);
  if (!hits.isEmpty()) {
    QTextCursor first = hits.front().cursor;  // the first hit in sight
    // A cursor returned by find selects its match; the selection is dropped so that its colour
    // doesn't cover the mark.
    first.clearSelection();
    browser_->setTextCursor(first);
    browser_->ensureCursorVisible();
  }
}

}  // namespace orvexui

namespace orvexui {
namespace {

// Opens the manual at `path` (shown as `name`) at its default topic, or at
// `page` when one is given and the file holds it.
int showManual(const std::string& path, const QString& name, const QString& page) {
  Runtime* rt = Runtime::instance();
  if (!rt) return UIE_NOT_INITIALIZED;
  if (!rt->htmlViewer) rt->htmlViewer = new ChmViewer;
  auto* viewer = static_cast<ChmViewer*>(rt->htmlViewer.data());
  const bool opened = viewer->openFile(QString::fromStdString(path), name);
  // openPage runs only after a successful open, so a failed file keeps its error page.
  const bool atPage = opened && !page.isEmpty() && viewer->browser()->openPage("/" + page);
  viewer->setWindowTitle(QStringLiteral("Справка — %1").arg(name));
  // Shown on failure as well, because the browser then holds the text that tells the user what
  // went wrong.
  viewer->show();
  viewer->raise();
  modalPresenter().present(
      {ModalKind::HtmlHelp, viewer->windowTitle(), viewer->browser()->toPlainText()});
  if (!opened) {
    const std::string& problem = viewer->browser()->problem();
    reportError("ShowHtmlHelp: cannot open " + path + (problem.empty() ? "" : ": " + problem));
    // The viewer reports only success or failure, so the disk is asked again to tell a missing
    // file from an unusable one.
    return QFileInfo::exists(QString::fromStdString(path)) ? UIE_BAD_FILE : UIE_FILE_NOT_FOUND;
  }
  if (!page.isEmpty() && !atPage) {
    // The front page is still shown; the missing page is the help file's fault.
    reportError("ShowHtmlHelp: " + path + " has no page " + page.toStdString());
    return UIE_BAD_VALUE;
  }
  return UIE_NO_ERROR;
}

}  // namespace

int openManualAt(const QString& path, const QString& page) {
  return showManual(path.toStdString(), QFileInfo(path).fileName(), page);
}

int openManual(const std::string& path, const QString& name) {
  return showManual(path, name, QString());
}

}  // namespace orvexui

int ShowHtmlHelp(const char* helpFile, unsigned int command, unsigned int data) {
  if (!orvexui::Runtime::instance()) return UIE_NOT_INITIALIZED;
  // Showing the default topic is the one command taken; other commands, or any extra data, are
  // refused before a window is created.
  if (command != HH_DISPLAY_TOPIC || data != 0) return UIE_BAD_VALUE;
  const QString name = orvexui::fromCp1251(helpFile);
  return orvexui::openManual(orvexui::resolveDataFile(name.toStdString()), name);
}
