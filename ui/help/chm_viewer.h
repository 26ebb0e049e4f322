// The HTML help viewer: a window with a text browser whose pages, images and
// links come from one CHM file.
#ifndef ORVEX_UI_HELP_CHM_VIEWER_H
#define ORVEX_UI_HELP_CHM_VIEWER_H

#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QWidget>
#include <memory>
#include <string>

#include "ui/help/chm_document.h"

namespace orvexui {

class ChmBrowser : public QTextBrowser {
 public:
  explicit ChmBrowser(QWidget* parent);
  // Opens the file at its default topic; false (and an error page) when the
  // file is missing, damaged or holds no page.
  bool openFile(const QString& path, const QString& displayName);
  QVariant loadResource(int type, const QUrl& name) override;
  // Why the last file could not be opened (one line, English); empty otherwise.
  const std::string& problem() const { return problem_; }
  ChmDocument* chm() const { return document_.get(); }
  // Opens a page of the open file ("/commands.html"); false when it has none.
  bool openPage(const QString& path);
  // The program that reads CHM files (orvex-chm-reader beside the program by default).
  void setReaderPath(std::string path) { readerPath_ = std::move(path); }

 private:
  void showError(const QString& heading, const QString& detail);
  void follow(const QUrl& url);
  std::unique_ptr<ChmDocument> document_;
  std::string problem_;
  std::string readerPath_ = ChmDocument::defaultReaderPath();
};

// The manual's window: back, forward and home, and beside the page its
// contents, its index and a full-text search whose hits are highlighted.
class ChmViewer : public QWidget {
 public:
  ChmViewer();
  ChmBrowser* browser() const { return browser_; }

  // Opens the file at its default topic and fills the contents and index.
  bool openFile(const QString& path, const QString& displayName);
  // The pages whose text holds `words` (any case), by title; shows them in
  // the search pane, and highlights the words on the pages opened from it.
  QStringList search(const QString& words);

  QTreeWidget* contents() const { return contents_; }
  QListWidget* index() const { return index_; }
  QLineEdit* indexFilter() const { return indexFilter_; }
  QLineEdit* searchField() const { return searchField_; }
  QListWidget* searchResults() const { return results_; }
  QTabWidget* panes() const { return panes_; }

 private:
  void fillContents();
  void fillIndex();
  void filterIndex(const QString& text);
  void highlightHits();
  QString pageText(const QString& path);

  ChmBrowser* browser_;
  QTabWidget* panes_;
  QTreeWidget* contents_;
  QLineEdit* indexFilter_;
  QListWidget* index_;
  QLineEdit* searchField_;
  QListWidget* results_;
  QString highlighted_;                // the words of the last search
  QHash<QString, QString> pageTexts_;  // plain text by page path, read once per file
};

// Opens the manual file at `path` at one of its pages ("commands.html"):
// UIE_NO_ERROR, or the failure ShowHtmlHelp gives (the front page or the
// error page is then shown).
int openManualAt(const QString& path, const QString& page);
// The same at the file's default topic, shown under `name`.
int openManual(const std::string& path, const QString& name);

}  // namespace orvexui

#endif
