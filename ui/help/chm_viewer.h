// The HTML help viewer: a window with a text browser whose pages, images and
// links come from one CHM file.
#ifndef ORVEX_UI_HELP_CHM_VIEWER_H
#define ORVEX_UI_HELP_CHM_VIEWER_H

#include <QTextBrowser>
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

 private:
  void showError(const QString& heading, const QString& detail);
  void follow(const QUrl& url);
  std::unique_ptr<ChmDocument> document_;
  std::string problem_;
};

class ChmViewer : public QWidget {
 public:
  ChmViewer();
  ChmBrowser* browser() const { return browser_; }

 private:
  ChmBrowser* browser_;
};

}  // namespace orvexui

#endif
