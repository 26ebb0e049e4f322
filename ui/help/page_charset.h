// The text of a page from the manual, decoded in the character set the page
// declares: a byte-order mark, a <meta charset> or a Content-Type <meta> in
// an HTML page, an @charset rule in a style sheet; UTF-8 when it declares none
// or names a set this system does not know.
#ifndef ORVEX_UI_HELP_PAGE_CHARSET_H
#define ORVEX_UI_HELP_PAGE_CHARSET_H

#include <QByteArray>
#include <QString>

namespace orvexui {

// The declared set's name in lower case; empty when the page declares none.
QByteArray declaredCharset(const QByteArray& page);

QString decodePage(const QByteArray& page);

}  // namespace orvexui

#endif
