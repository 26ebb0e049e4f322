// The contents (.hhc) and index (.hhk) of a CHM file: HTML lists of
// <OBJECT type="text/sitemap"> entries, each with a name and the page it
// opens, nested by <UL>.
#ifndef ORVEX_UI_HELP_CHM_SITEMAP_H
#define ORVEX_UI_HELP_CHM_SITEMAP_H

#include <QList>
#include <QString>

namespace orvexui {

struct SitemapEntry {
  QString name;
  QString page;   // "/commands.html", with any #anchor; empty for a heading
  int level = 0;  // 0 for the outermost list
};

// The entries in document order; a text that holds no sitemap gives none.
QList<SitemapEntry> readSitemap(const QString& html);

}  // namespace orvexui

#endif
