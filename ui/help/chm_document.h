// A compiled HTML Help file opened through chmlib: its default topic and the
// bytes of any object inside it.
#ifndef ORVEX_UI_HELP_CHM_DOCUMENT_H
#define ORVEX_UI_HELP_CHM_DOCUMENT_H

#include <QByteArray>
#include <QString>
#include <QStringList>

struct chmFile;

namespace orvexui {

class ChmDocument {
 public:
  ChmDocument() = default;
  ~ChmDocument();
  ChmDocument(const ChmDocument&) = delete;
  ChmDocument& operator=(const ChmDocument&) = delete;

  // False when the file is missing or not a CHM file.
  bool open(const QString& path);
  bool isOpen() const { return file_ != nullptr; }

  // "/index.html" style path of the topic the file opens at; empty when it
  // names none and holds no HTML page.
  QString defaultTopic();

  // The object at an absolute path inside the file; false when there is none.
  bool read(const QString& path, QByteArray& data);

  // The paths of its HTML pages, and of its contents (.hhc) and index (.hhk)
  // files; empty when it has none.
  QStringList pages();
  QString contentsFile();
  QString indexFile();

 private:
  chmFile* file_ = nullptr;
};

}  // namespace orvexui

#endif
