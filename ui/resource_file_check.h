// Qt's resource system trusts every offset inside a binary resource file, so
// a damaged "orvex.uir" would make it read outside the file. The loader checks
// the whole file with this before handing it to Qt.
#ifndef ORVEX_UI_RESOURCE_FILE_CHECK_H
#define ORVEX_UI_RESOURCE_FILE_CHECK_H

#include <QByteArray>
#include <string>

namespace orvexui {

// True when `data` is a whole Qt binary resource file: its header, and every
// tree node, name and data block reachable from the root, lie inside it and
// no node is reached twice. Otherwise false with the first problem in `why`.
bool checkResourceFile(const QByteArray& data, std::string& why);

}  // namespace orvexui

#endif
