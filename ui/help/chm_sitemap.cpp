/*
 * Scans a sitemap's tags in one pass with a small state machine instead of building an HTML tree.
 * List tags move the depth, an opening sitemap object starts an entry, its param tags fill that
 * entry, and the closing tag stores it.
 */
#include "ui/help/chm_sitemap.h"

#include <QRegularExpression>

namespace orvexui {
namespace {

QString attribute(const QString& tag, const QString& name) {
  const QRegularExpression re(
      QStringLiteral("\\b%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(tag);
  if (!m.hasMatch()) return {};
  // Just one of the three quoting forms takes part in a match. Testing the start position, not the
  // text, lets an empty quoted value count as found.
  for (int i = 1; i <= 3; ++i)
    if (m.capturedStart(i) >= 0) return m.captured(i);
  return {};
}

QString unescaped(QString text) {
  text.replace(QLatin1String("&lt;"), QLatin1String("<"));
  text.replace(QLatin1String("&gt;"), QLatin1String(">"));
  text.replace(QLatin1String("&quot;"), QLatin1String("\""));
  text.replace(QLatin1String("&#39;"), QLatin1String("'"));
  // Has to come last: "&amp;lt;" must become "&lt;", and replacing the ampersand first would turn
  // it into "<".
  text.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return text;
}

}  // namespace

QList<SitemapEntry> readSitemap(const QString& html) {
  static const QRegularExpression tags(QStringLiteral("<\\s*(/?)\\s*(\\w+)([^>]*)>"));
  QList<SitemapEntry> entries;
  int depth = 0;
  bool inEntry = false;
  SitemapEntry entry;
  for (auto it = tags.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const bool closing = !m.captured(1).isEmpty();
    const QString name = m.captured(2).toLower();
    const QString rest = m.captured(3);
    if (name == QLatin1String("ul")) {
      // Clamped, so a surplus closing tag cannot push later entries below the outermost level.
      depth = closing ? std::max(0, depth - 1) : depth + 1;
    } else if (name == QLatin1String("object") && !closing &&
               attribute(rest, QStringLiteral("type"))
                       .compare(QLatin1String("text/sitemap"), Qt::CaseInsensitive) == 0) {
      inEntry = true;
      entry = SitemapEntry{};
      // The first list makes depth 1 and so level 0, and a list nested in it gives level 1. An
      // entry outside any list also gets 0.
      entry.level = std::max(0, depth - 1);
    } else if (name == QLatin1String("param") && inEntry) {
      const QString key = attribute(rest, QStringLiteral("name")).toLower();
      const QString value = unescaped(attribute(rest, QStringLiteral("value")));
      // The first name wins; later name params of the same object are ignored.
      if (key == QLatin1String("name") && entry.name.isEmpty()) entry.name = value;
      if (key == QLatin1String("local") && entry.page.isEmpty())
        entry.page = value.startsWith(QLatin1Char('/')) ? value : QLatin1Char('/') + value;
    } else if (name == QLatin1String("object") && closing && inEntry) {
      inEntry = false;
      // An entry that never got a name is dropped.
      if (!entry.name.isEmpty()) entries.append(entry);
    }
  }
  return entries;
}

}  // namespace orvexui
