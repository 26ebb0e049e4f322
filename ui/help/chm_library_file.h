// A compiled HTML Help file opened through chmlib, in the process that reads
// it for the viewer (orvex-chm-reader): its default topic and the bytes of
// any object inside it. The library is trusted only with a file whose
// structure has passed checkChmStructure.
#ifndef ORVEX_UI_HELP_CHM_LIBRARY_FILE_H
#define ORVEX_UI_HELP_CHM_LIBRARY_FILE_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>

struct chmFile;

namespace orvexui {

class ChmLibraryFile {
 public:
  ChmLibraryFile() = default;
  ~ChmLibraryFile();
  ChmLibraryFile(const ChmLibraryFile&) = delete;
  ChmLibraryFile& operator=(const ChmLibraryFile&) = delete;

  // False with *problem when the file is missing, damaged or not a CHM file.
  bool open(const QString& path, std::string* problem);
  bool isOpen() const { return file_ != nullptr; }

  // "/index.html" style path of the topic the file opens at; empty when it
  // names none and holds no HTML page.
  QString defaultTopic();

  // The object at an absolute path inside the file; false when there is none.
  bool read(const QString& path, QByteArray& data);

  // The paths of all its file objects.
  QStringList paths();

 private:
  chmFile* file_ = nullptr;
};

}  // namespace orvexui

#endif
