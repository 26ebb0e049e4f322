#include "ui/aids/tooltips.h"

#include <QWidget>

#include "ui/runtime/runtime.h"

namespace orvexaids {

QString firstSentence(const HelpTopic& topic) {
  QString body = QString::fromStdString(topic.body);
  const qsizetype paragraphEnd = body.indexOf(QStringLiteral("\n\n"));
  if (paragraphEnd >= 0) body.truncate(paragraphEnd);
  body.replace(QLatin1Char('\n'), QLatin1Char(' '));
  body = body.simplified();
  if (body.isEmpty()) return QString::fromStdString(topic.title);
  // A sentence ends at a full stop, question or exclamation mark followed by a
  // space and a capital, a quote or a digit (or the paragraph's end); "0,001"
  // or "т. е." inside it do not end it. (A scan, not a regular expression:
  // the tooltips are made at start-up, and the expression engine costs the
  // program half a megabyte.)
  const auto startsSentence = [](QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'А' && c <= u'Я') || c == u'Ё' || c == u'«' ||
           (c >= u'0' && c <= u'9');
  };
  for (qsizetype i = 0; i < body.size(); ++i) {
    if (body[i] != u'.' && body[i] != u'!' && body[i] != u'?') continue;
    if (i + 1 == body.size()) return body;
    qsizetype next = i + 1;
    while (next < body.size() && body[next].isSpace()) ++next;
    if (next > i + 1 && next < body.size() && startsSentence(body[next])) return body.left(i + 1);
  }
  return body;
}

void applyTooltips(orvexui::Panel& panel, const std::function<unsigned(int control)>& contextOf,
                   const std::map<unsigned, HelpTopic>& topics) {
  for (auto& [id, control] : panel.controls) {
    if (!control.widget) continue;
    auto topic = topics.find(contextOf(id));
    if (topic == topics.end()) continue;
    control.widget->setToolTip(firstSentence(topic->second));
  }
}

}  // namespace orvexaids
