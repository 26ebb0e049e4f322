/*
 * Wraps a chmlib handle: open() lets the library see a file only after checkChmFile has accepted
 * it, and the other methods work on that handle. read() resolves a path to an object and copies
 * out all of it or nothing. defaultTopic() is built on read(), and it falls back on an enumeration
 * of the file objects, which paths() uses to list them all.
 */
#include "ui/help/chm_library_file.h"

#include <chm_lib.h>

#include <QFile>

#include "ui/help/chm_reader_protocol.h"
#include "ui/help/chm_structure.h"

namespace orvexui {
namespace {

// Objects larger than this are taken for damage, not content.
constexpr LONGUINT64 kMaxObjectSize = kMaxChmObjectSize;

// Enumeration callback: `context` is the QString to fill, and returning SUCCESS ends the walk at
// the first HTML page.
int findFirstPage(chmFile*, chmUnitInfo* unit, void* context) {
  const QString path = QString::fromUtf8(unit->path);
  if (path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
      path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) {
    *static_cast<QString*>(context) = path;
    return CHM_ENUMERATOR_SUCCESS;
  }
  return CHM_ENUMERATOR_CONTINUE;
}

int collectPaths(chmFile*, chmUnitInfo* unit, void* context) {
  static_cast<QStringList*>(context)->append(QString::fromUtf8(unit->path));
  return CHM_ENUMERATOR_CONTINUE;
}

// Little-endian: bytes 02 00 give 2. The caller must make sure that at + 1 is inside the data. The
// unsigned casts keep bytes from 0x80 up from being sign-extended.
quint16 readWord(const QByteArray& data, qsizetype at) {
  return static_cast<quint16>(static_cast<unsigned char>(data[at]) |
                              (static_cast<unsigned char>(data[at + 1]) << 8));
}

}  // namespace

ChmLibraryFile::~ChmLibraryFile() {
  if (file_) chm_close(file_);
}

bool ChmLibraryFile::open(const QString& path, std::string* problem) {
  if (file_) chm_close(file_);
  // Cleared before the checks, so a failed open leaves the object closed and not holding the
  // handle just released.
  file_ = nullptr;
  const QByteArray name = QFile::encodeName(path);
  if (!checkChmFile(name.toStdString(), problem)) return false;
  file_ = chm_open(name.constData());
  if (!file_ && problem) *problem = "not a CHM file";
  return file_ != nullptr;
}

bool ChmLibraryFile::read(const QString& path, QByteArray& data) {
  if (!file_) return false;
  QByteArray name = path.toUtf8();
  if (name.isEmpty() || name.size() >= CHM_MAX_PATHLEN) return false;
  chmUnitInfo unit{};
  if (chm_resolve_object(file_, name.constData(), &unit) != CHM_RESOLVE_SUCCESS) return false;
  // Checked before the resize, as the length comes from the file and decides how much is
  // allocated.
  if (unit.length > kMaxObjectSize) return false;
  data.resize(static_cast<qsizetype>(unit.length));
  if (unit.length == 0) return true;
  LONGINT64 got = chm_retrieve_object(file_, &unit, reinterpret_cast<unsigned char*>(data.data()),
                                      0, static_cast<LONGINT64>(unit.length));
  // A partial object is never handed on.
  if (got != static_cast<LONGINT64>(unit.length)) {
    data.clear();
    return false;
  }
  return true;
}

QString ChmLibraryFile::defaultTopic() {
  // The #SYSTEM object: a version word pair, then records of (code, length,
  // data); code 2 names the default topic.
  QByteArray system;
  if (read(QStringLiteral("/#SYSTEM"), system)) {
    qsizetype at = 4;
    // Goes on only while a whole 4-byte record header fits. A record with code 2, length 11 and
    // the data "index.html" plus a NUL yields "/index.html".
    while (at + 4 <= system.size()) {
      const quint16 code = readWord(system, at);
      const quint16 length = readWord(system, at + 2);
      at += 4;
      // A record running past the end stops the scan, and the fallbacks below take over.
      if (at + length > system.size()) break;
      if (code == 2 && length > 0) {
        QByteArray topic = system.mid(at, length);
        const qsizetype nul = topic.indexOf('\0');
        if (nul >= 0) topic.truncate(nul);
        if (!topic.isEmpty()) {
          QString path = QString::fromUtf8(topic);
          return path.startsWith('/') ? path : QLatin1Char('/') + path;
        }
      }
      at += length;
    }
  }
  QByteArray probe;
  // Without a named topic, the usual start pages are tried in this order before settling for the
  // first page found.
  for (const char* candidate : {"/index.html", "/index.htm", "/default.html", "/default.htm"})
    if (read(QString::fromLatin1(candidate), probe)) return QString::fromLatin1(candidate);
  QString first;
  if (file_)
    chm_enumerate(file_, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, findFirstPage, &first);
  return first;
}

QStringList ChmLibraryFile::paths() {
  QStringList all;
  if (file_) chm_enumerate(file_, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, collectPaths, &all);
  return all;
}

}  // namespace orvexui
