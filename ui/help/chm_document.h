// A CHM manual as the viewer sees it: its default topic and the bytes of its
// pages. The file is checked here, then read by a reader process of its own
// (orvex-chm-reader, in the program's private folder) with a time limit on every
// answer, so a file that crashes or hangs the CHM library only makes this
// document damaged.
#ifndef ORVEX_UI_HELP_CHM_DOCUMENT_H
#define ORVEX_UI_HELP_CHM_DOCUMENT_H

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>

namespace orvexui {

class ChmDocument {
 public:
  // `readerPath`: the reader program; `answerTimeoutMs`: how long one answer
  // of the reader may take before the reader is taken for stuck.
  explicit ChmDocument(std::string readerPath = defaultReaderPath(), int answerTimeoutMs = 5000);
  ~ChmDocument();
  ChmDocument(const ChmDocument&) = delete;
  ChmDocument& operator=(const ChmDocument&) = delete;

  // False with problem() when the file is missing, damaged or not a CHM file.
  bool open(const QString& path);
  // "/index.html" style path of the topic the file opens at; empty when it
  // names none and holds no HTML page.
  QString defaultTopic() const { return topic_; }
  // The object at an absolute path inside the file; false when there is none
  // or the reader failed (then damaged()).
  bool read(const QString& path, QByteArray& data);
  bool isOpen() const { return socket_ >= 0; }

  // The paths of its HTML pages, and of its contents (.hhc) and index (.hhk)
  // files; empty when it has none.
  QStringList pages() const;
  QString contentsFile() const;
  QString indexFile() const;

  bool damaged() const { return damaged_; }
  // The reader program is not there (or cannot be started): not the file's fault.
  bool readerMissing() const { return readerMissing_; }
  const std::string& problem() const { return problem_; }

  // orvex-chm-reader in lib/orvex/ beside the executable's bin/ folder.
  static std::string defaultReaderPath();

 private:
  void stopReader(bool kill);
  bool failReader(const std::string& problem);

  std::string readerPath_;
  int timeoutMs_;
  pid_t reader_ = -1;
  int socket_ = -1;
  QString topic_;
  QStringList paths_;  // every file object, as the reader listed them
  bool damaged_ = false;
  bool readerMissing_ = false;
  std::string problem_;
};

}  // namespace orvexui

#endif
